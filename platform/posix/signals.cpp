#include "platform/posix/host_parts.h"
#include "platform/posix/posix_os.h"

#include "platform/host.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace screenlift {
namespace {

// Where the handler finds the temporary that a second ending signal
// removes, relative to its directory's handle; written only while the
// ending signals are blocked. A name that would not fit could not be opened
// either (PATH_MAX is 4096).
char g_temporary_name[4096] = {};
int g_temporary_directory = -1;

// The signal mask from before the gate held the ending signals back, put
// back when it lets them in; the gate is never entered twice.
sigset_t g_mask_before{};

// unlinkat is safe in a signal handler; nothing else here needs care.
extern "C" void note_ending_signal(int signal_number) {
    EndingRequests& requests = process_ending_requests();
    if (requests.note(signal_number)) {
        return;
    }
    if (requests.temporary_held()) {
        ::unlinkat(g_temporary_directory, g_temporary_name, 0);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

namespace posix {

sigset_t ending_signal_set() {
    sigset_t ending{};
    sigemptyset(&ending);
    for (const int signal_number : kEndingSignals) {
        sigaddset(&ending, signal_number);
    }
    return ending;
}

} // namespace posix

void PosixOs::hold_back() {
    const sigset_t ending = posix::ending_signal_set();
    sigprocmask(SIG_BLOCK, &ending, &g_mask_before);
}

void PosixOs::let_in() {
    sigprocmask(SIG_SETMASK, &g_mask_before, nullptr);
}

int PosixOs::keep_name(const std::string& name) {
    if (name.size() >= sizeof g_temporary_name) {
        return ENAMETOOLONG;
    }
    name.copy(g_temporary_name, name.size());
    g_temporary_name[name.size()] = '\0';
    g_temporary_directory = m_directory;
    return 0;
}

OsResult PosixOs::create_temporary(const std::string& name) {
    return process_ending_requests().create_temporary(*this, *this, name);
}

OsResult PosixOs::rename_temporary(const std::string& from, const std::string& to) {
    return process_ending_requests().rename_temporary(*this, *this, from, to);
}

OsResult PosixOs::remove_temporary(const std::string& name) {
    return process_ending_requests().remove_temporary(*this, *this, name);
}

int PosixOs::pending_signal() {
    return process_ending_requests().pending();
}

void PosixOs::end_by_signal(int signal_number) {
    std::signal(signal_number, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal_number);
    _exit(128 + signal_number); // only if the signal did not end the process
}

void note_ending_signals() {
    // A signal that was ignored when the process started (as under nohup,
    // or for a background job) stays ignored. No SA_RESTART: a wait for the
    // directory lock is to end at the signal.
    struct sigaction note {};
    note.sa_handler = note_ending_signal;
    sigemptyset(&note.sa_mask);
    for (const int signal_number : posix::kEndingSignals) {
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(signal_number, &note, nullptr);
        }
    }
}

} // namespace screenlift
