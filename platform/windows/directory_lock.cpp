#include "platform/windows/windows_os.h"

#include "platform/ending_requests.h"
#include "platform/windows/host_parts.h"

#include <cstdio>
#include <set>

namespace screenlift {
using namespace windows;
namespace {

// The directories this process holds locks on. A mutex is owned by a
// thread, which takes it again at once; a second host in the same process
// must be refused as a second run is, as flock refuses a second open file.
std::set<std::wstring>& locks_held_here() {
    static std::set<std::wstring> held;
    return held;
}

std::string name_of_mutex(const FileIdentity& directory) {
    char text[80] = {};
    std::snprintf(text, sizeof text, "screenlift-run-%016llx-%016llx",
                  static_cast<unsigned long long>(directory.volume),
                  static_cast<unsigned long long>(directory.index));
    return text;
}

} // namespace

OsResult WindowsOs::lock_directory(LockWait wait) {
    if (m_directory == nullptr) {
        return OsResult{0, m_directory_error};
    }
    if (m_lock != nullptr) {
        return OsResult{};
    }
    // A directory handle takes no byte-range lock, so the lock is a mutex
    // named after the directory's identity, in every session of the machine
    // where the system lets one be made there.
    const FileIdentity directory = identity_of(as_handle(m_directory));
    if (!directory.ok()) {
        return OsResult{0, directory.error};
    }
    std::wstring name;
    to_wide(name_of_mutex(directory), name);
    if (locks_held_here().count(name) != 0) {
        if (wait == LockWait::No) {
            return OsResult{0, EWOULDBLOCK};
        }
        // Only a request to end the process can end this wait: the holder
        // is this very thread.
        if (stop_event() != nullptr) {
            WaitForSingleObject(stop_event(), INFINITE);
        }
        return OsResult{0, EINTR};
    }
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
    if (mutex == nullptr) {
        mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    }
    if (mutex == nullptr) {
        return last_failure();
    }
    DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_TIMEOUT && wait == LockWait::Yes) {
        // A request to end the process is how the user gives up (EINTR).
        const HANDLE events[] = {mutex, stop_event()};
        waited =
            process_ending_requests().pending() != 0
                ? WAIT_OBJECT_0 + 1
                : WaitForMultipleObjects(stop_event() != nullptr ? 2 : 1, events, FALSE, INFINITE);
        if (waited == WAIT_OBJECT_0 + 1) {
            CloseHandle(mutex);
            return OsResult{0, EINTR};
        }
    }
    // One that a run left behind by ending without letting go of it is
    // taken over (WAIT_ABANDONED): its run is over.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        m_lock = mutex;
        m_lock_name = name;
        locks_held_here().insert(name);
        return OsResult{};
    }
    const OsResult result = waited == WAIT_TIMEOUT ? OsResult{0, EWOULDBLOCK} : last_failure();
    CloseHandle(mutex);
    return result;
}

void WindowsOs::unlock_directory() {
    if (m_lock != nullptr) {
        ReleaseMutex(as_handle(m_lock));
        CloseHandle(as_handle(m_lock));
        m_lock = nullptr;
        locks_held_here().erase(m_lock_name);
    }
}

} // namespace screenlift
