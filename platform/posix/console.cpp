/*
 * Carries the console side of the POSIX host: standard streams, clocks, environment variables and
 * a single-key wait. Writes to standard output and standard error go through one loop that
 * finishes short writes, and the callers differ in whether they pass its error on or drop it. A
 * process-wide flag, set through `note_output_closed`, makes the result-writing calls fail with
 * EBADF before they touch the descriptor. The key wait shares the saved terminal settings with a
 * signal handler, so the order in which it saves, changes and restores them matters.
 */
#include "platform/posix/posix_os.h"

#include "platform/host.h"
#include "platform/posix/host_parts.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace screenlift {
namespace {

// Whether standard output was closed when the process started.
bool g_output_closed = false;

// The terminal settings to put back if a signal ends the key wait.
struct termios g_saved_terminal {};
// Nonzero only while `g_saved_terminal` holds settings the handler should put back; set after the
// copy is filled.
volatile std::sig_atomic_t g_terminal_saved = 0;

extern "C" void restore_terminal_and_die(int signal_number) {
    if (g_terminal_saved != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    }
    // The signal being handled stays blocked inside its handler, so the raised one takes its
    // default action when the handler returns, and the parent sees a death by signal.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The signals that end the key wait at once, the terminal settings put back
// first: the noted ones and SIGQUIT, which would leave the terminal without
// echo too.
constexpr int kKeyWaitEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Every byte to a standard stream, over short writes and EINTR (value: the
// count); a write that takes nothing counts as a full medium.
OsResult write_fully(int handle, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            // The value is 0 on failure, even when earlier rounds wrote some bytes.
            return OsResult{0, errno};
        }
        if (put == 0) {
            return OsResult{0, ENOSPC};
        }
        done += static_cast<std::size_t>(put);
    }
    return OsResult{static_cast<std::int64_t>(done), 0};
}

void sleep_ms(int ms) {
    // 1500 ms becomes 1 s and 500000000 ns. An interrupted sleep leaves the remainder in `rest`,
    // so the next round sleeps only what is left.
    struct timespec rest {
        ms / 1000, static_cast<long>(ms % 1000) * 1000000L
    };
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

} // namespace

bool PosixOs::output_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool PosixOs::input_is_terminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

void PosixOs::write_console(std::span<const std::uint8_t> bytes) {
    // A closed or broken standard output: the bytes are dropped.
    write_fully(STDOUT_FILENO, bytes);
}

OsResult PosixOs::write_output(std::span<const std::uint8_t> bytes) {
    // The number of a closed descriptor can be given to a file opened later, where a write would
    // succeed, so the flag decides.
    if (g_output_closed) {
        return OsResult{0, EBADF};
    }
    return write_fully(STDOUT_FILENO, bytes);
}

void PosixOs::write_error(std::string_view text) {
    write_fully(STDERR_FILENO, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool PosixOs::error_is_output() {
    struct stat output {};
    struct stat error {};
    return ::fstat(STDOUT_FILENO, &output) == 0 && ::fstat(STDERR_FILENO, &error) == 0 &&
           output.st_dev == error.st_dev && output.st_ino == error.st_ino;
}

std::int64_t PosixOs::now_ms() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 345678901 ns give 12345.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string PosixOs::local_date() {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    char text[16] = {};
    // A year of five digits would give nine characters and so also ends in the zero date.
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y%m%d", &local) != 8) {
        return "00000000";
    }
    return text;
}

void PosixOs::wait_for_key(int pause_ms) {
    struct termios saved {};
    // Without a terminal on standard input there is neither a pause nor a wait.
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        return;
    }
    g_saved_terminal = saved;
    g_terminal_saved = 1;
    struct sigaction old_actions[std::size(kKeyWaitEndingSignals)]{};
    struct sigaction restore {};
    restore.sa_handler = restore_terminal_and_die;
    sigemptyset(&restore.sa_mask);
    // The handlers go in before echo is turned off, so an ending signal at any later point finds
    // them ready to restore it.
    for (std::size_t i = 0; i < std::size(kKeyWaitEndingSignals); ++i) {
        sigaction(kKeyWaitEndingSignals[i], &restore, &old_actions[i]);
    }

    struct termios quiet = saved;
    // ISIG is left as it was, so a Ctrl-C that raised SIGINT before still does.
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);

    sleep_ms(pause_ms);
    // Flushing after the pause also drops keys typed during it.
    tcflush(STDIN_FILENO, TCIFLUSH);
    unsigned char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }

    // Settings go back before the old handlers do; the reverse order would let a signal in between
    // leave the terminal without echo.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    g_terminal_saved = 0;
    for (std::size_t i = 0; i < std::size(kKeyWaitEndingSignals); ++i) {
        sigaction(kKeyWaitEndingSignals[i], &old_actions[i], nullptr);
    }
}

std::string host_error_text(int error) {
    return std::strerror(error);
}

bool standard_error_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void PosixOs::hold_own_console() {
    // A terminal's window does not close with the process.
}

std::optional<std::string> PosixOs::environment_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A variable set to nothing gives an empty string, not `nullopt`.
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

void write_standard_error(std::string_view text) {
    write_fully(STDERR_FILENO, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

int write_standard_output_text(std::string_view text) {
    if (g_output_closed) {
        return EBADF;
    }
    return write_fully(STDOUT_FILENO,
                       {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})
        .error;
}

int close_standard_output() {
    // Closing can report a delayed write error, which is returned. EBADF means it was closed
    // already, and EINTR is not taken as lost output.
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) {
        return errno;
    }
    return 0;
}

namespace posix {

void note_output_closed() {
    g_output_closed = true;
}

} // namespace posix

} // namespace screenlift
