#include "platform/windows/windows_os.h"

#include "platform/ending_requests.h"
#include "platform/host.h"
#include "platform/windows/host_parts.h"

#include <cerrno>
#include <utility>

namespace screenlift {
using namespace windows;
namespace {

// The numbers `pending_signal` gives, as on POSIX: Ctrl-C is SIGINT, closing
// the console is SIGHUP, the end of the session SIGTERM; Ctrl-Break has its
// own number in the Windows C library.
constexpr int kInterrupt = 2;
constexpr int kHangUp = 1;
constexpr int kTerminate = 15;
constexpr int kBreak = 21;

// How long the console waits for its close handler before it ends the
// process itself (about 5 s): the run stops well within it.
constexpr DWORD kCloseWaitMs = 4500;

// Set with the first request, so that waits can end at once.
HANDLE g_stop_event = nullptr;

// Where the handler finds the temporary that a second request removes. The
// gate's lock keeps the handler, a thread of its own, from reading it while
// the run creates, renames or removes the file.
struct TemporaryLock {
    TemporaryLock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section{};
};
TemporaryLock g_temporary_lock;
std::wstring g_temporary_path;

// The console's handler: the first request is noted for the run, which stops
// at its next file operation; a second one ends the process at once. When
// the console is closing, the system ends the process as soon as this
// returns, so the handler waits for the run to stop first.
BOOL WINAPI note_console_event(DWORD event) {
    int signal_number = 0;
    switch (event) {
    case CTRL_C_EVENT:
        signal_number = kInterrupt;
        break;
    case CTRL_BREAK_EVENT:
        signal_number = kBreak;
        break;
    case CTRL_CLOSE_EVENT:
        signal_number = kHangUp;
        break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        signal_number = kTerminate;
        break;
    default:
        return FALSE;
    }
    EndingRequests& requests = process_ending_requests();
    if (!requests.note(signal_number)) {
        put_back_input_mode();
        // Held until the process ends, so that the run touches no temporary.
        EnterCriticalSection(&g_temporary_lock.section);
        if (requests.temporary_held()) {
            DeleteFileW(g_temporary_path.c_str());
        }
        TerminateProcess(GetCurrentProcess(), kControlCExit);
    }
    if (g_stop_event != nullptr) {
        SetEvent(g_stop_event);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(kCloseWaitMs);
    }
    return TRUE;
}

} // namespace

namespace windows {

HANDLE stop_event() {
    return g_stop_event;
}

} // namespace windows

void WindowsOs::hold_back() {
    EnterCriticalSection(&g_temporary_lock.section);
}

void WindowsOs::let_in() {
    LeaveCriticalSection(&g_temporary_lock.section);
}

int WindowsOs::keep_name(const std::string& name) {
    std::wstring path;
    if (!path_of(name, path)) {
        return EILSEQ;
    }
    g_temporary_path = std::move(path);
    return 0;
}

OsResult WindowsOs::create_temporary(const std::string& name) {
    return process_ending_requests().create_temporary(*this, *this, name);
}

OsResult WindowsOs::rename_temporary(const std::string& from, const std::string& to) {
    return process_ending_requests().rename_temporary(*this, *this, from, to);
}

OsResult WindowsOs::remove_temporary(const std::string& name) {
    return process_ending_requests().remove_temporary(*this, *this, name);
}

int WindowsOs::pending_signal() {
    return process_ending_requests().pending();
}

void WindowsOs::end_by_signal(int /*signal_number*/) {
    // Every request to end ends as Ctrl-C does, so that the parent sees the
    // status it knows for it.
    ExitProcess(kControlCExit);
}

void note_ending_signals() {
    if (g_stop_event == nullptr) {
        g_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(note_console_event, TRUE);
}

} // namespace screenlift
