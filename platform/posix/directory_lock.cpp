#include "platform/ending_requests.h"
#include "platform/posix/host_parts.h"
#include "platform/posix/posix_os.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/file.h>

namespace screenlift {

OsResult PosixOs::lock_directory(LockWait wait) {
    if (m_directory < 0) {
        return OsResult{0, m_directory_error};
    }
    if (wait == LockWait::No) {
        return ::flock(m_directory, LOCK_EX | LOCK_NB) != 0 ? OsResult{0, errno} : OsResult{};
    }
    // A signal while waiting is how the user gives up (EINTR). One that came
    // just before a blocking flock would only be noted, and the wait would go
    // on for ever; so the ending signals stay blocked except inside ppoll,
    // which lets them in atomically, and the lock is tried every 50 ms.
    const sigset_t ending = posix::ending_signal_set();
    sigset_t before{};
    sigprocmask(SIG_BLOCK, &ending, &before);
    OsResult result;
    for (;;) {
        if (process_ending_requests().pending() != 0) {
            result = OsResult{0, EINTR};
            break;
        }
        if (::flock(m_directory, LOCK_EX | LOCK_NB) == 0) {
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            result = OsResult{0, errno};
            break;
        }
        struct timespec pause {
            0, 50000000 // 50 ms
        };
        ::ppoll(nullptr, 0, &pause, &before);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

void PosixOs::unlock_directory() {
    if (m_directory >= 0) {
        ::flock(m_directory, LOCK_UN);
    }
}

} // namespace screenlift
