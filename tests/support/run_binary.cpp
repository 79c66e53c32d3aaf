/*
 * Starts a program in a forked child with chosen descriptors, limits, user and directory, and
 * collects what becomes of it. run_binary prepares temporary files or a pipe and forks; the child
 * goes into start_tool and never comes back, while the parent waits in wait_for, decodes the
 * status and reads the files. start_binary shares the child's side but returns at once and leaves
 * the waiting to its caller. The small builder functions each return default RunOptions with a few
 * fields changed.
 */
#include "tests/support/run_binary.h"

#include "tests/support/privileges.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <utility>

#ifndef _WIN32
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

namespace screenlift::testing {

// The POSIX body; the Windows one is tests/support/windows_run_binary.cpp.
#ifndef _WIN32
namespace {

#ifdef SCREENLIFT_BINARY
constexpr const char* kToolBinary = SCREENLIFT_BINARY;
#else
constexpr const char* kToolBinary = "screenlift";
#endif

// Binary mode keeps CR LF as it was written. A file that cannot be opened reads as an empty
// string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Exit statuses of a child that failed before the tool started.
constexpr int kSetupFailed = 120;
constexpr int kExecFailed = 127;

// In the child: standard descriptors as `output` asks, the limit, the user,
// the directory, then the tool.
[[noreturn]] void start_tool(const std::filesystem::path& directory, const RunOptions& options,
                             int out_fd, int err_fd, int pipe_write) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    // Done before the switch, so that WithError and AllClosed can replace it. dup2 also drops
    // close-on-exec from the copy, which is how the pipe of start_binary survives into the tool.
    dup2(err_fd, STDERR_FILENO);
    switch (options.output) {
    case Output::ToFile:
        dup2(out_fd, STDOUT_FILENO);
        break;
    case Output::WithError:
        // Both descriptors share one open file and its offset, so the two streams land in the
        // order they were written; the separate error file stays empty.
        dup2(out_fd, STDOUT_FILENO);
        dup2(out_fd, STDERR_FILENO);
        break;
    case Output::FullMedium:
    case Output::Nothing: {
        const int device =
            open(options.output == Output::FullMedium ? "/dev/full" : "/dev/null", O_WRONLY);
        dup2(device, STDOUT_FILENO);
        close(device);
        break;
    }
    case Output::Closed:
        close(STDOUT_FILENO);
        break;
    case Output::AllClosed:
        // Then the first files the tool opens would get these numbers.
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        break;
    case Output::BrokenPipe:
    case Output::HeadOneByte:
        dup2(pipe_write, STDOUT_FILENO);
        close(pipe_write);
        break;
    }
    // The originals are closed once copied, so that the tool does not inherit stray descriptors.
    close(out_fd);
    close(err_fd);
    close(null_fd);
    // An ignored signal stays ignored across exec, so the test process's own setting could
    // otherwise reach the tool.
    std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    if (options.file_size_limit) {
        const auto bytes = static_cast<rlim_t>(*options.file_size_limit);
        // Soft and hard limit are set alike, so an ordinary process cannot raise it again. It
        // counts for the regular file behind standard output as well.
        const struct rlimit limit { bytes, bytes };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            // _exit rather than exit: the child holds a copy of the test process, whose exit
            // handlers and unflushed stdio buffers must not run or be written a second time.
            _exit(kSetupFailed);
        }
    }
    if (options.memory_limit) {
        const auto bytes = static_cast<rlim_t>(*options.memory_limit);
        const struct rlimit limit { bytes, bytes };
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(kSetupFailed);
        }
    }
    // Comes before chdir and exec, so the directory and the binary must be within reach of the
    // reduced user.
    if (options.user == User::Unprivileged && !drop_privileges()) {
        _exit(kSetupFailed);
    }
    if (chdir(directory.c_str()) != 0) {
        _exit(kSetupFailed);
    }
    // A relative path is looked up from `directory`, because chdir has already happened, and execv
    // does not search PATH.
    const std::string binary = options.binary.empty() ? kToolBinary : options.binary;
    // The array only points into `binary` and `options.args`, which must stay alive and unchanged
    // until execv; the closing null pointer marks its end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& arg : options.args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails, as it does not return on success.
    _exit(kExecFailed);
}

// Waits for the child, killing it once the time is up (0: no limit).
int wait_for(pid_t child, int timeout_ms, bool& timed_out) {
    int status = 0;
    if (timeout_ms <= 0) {
        // A signal handled by the test process can interrupt waitpid; the child is still running
        // then, so the wait is repeated.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            return status;
        }
        // The deadline is looked at only after a poll found the child still running, so a child
        // that has already ended is not reported as timed out, however late the poll.
        if (std::chrono::steady_clock::now() >= deadline) {
            timed_out = true;
            kill(child, SIGKILL);
            // The killed child still has to be reaped, which also fetches the status that shows
            // SIGKILL.
            waitpid(child, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace
#endif

RunOptions with_args(std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    return options;
}

RunOptions with_output(Output output) {
    RunOptions options;
    options.output = output;
    return options;
}

RunOptions with_file_size_limit(std::uint64_t bytes) {
    RunOptions options;
    options.file_size_limit = bytes;
    return options;
}

RunOptions with_memory_limit(std::uint64_t bytes) {
    RunOptions options;
    options.memory_limit = bytes;
    return options;
}

RunOptions as_user(User user) {
    RunOptions options;
    options.user = user;
    return options;
}

RunOptions with_timeout(int timeout_ms) {
    RunOptions options;
    options.timeout_ms = timeout_ms;
    return options;
}

RunOptions other_program(std::string binary, std::vector<std::string> args) {
    RunOptions options;
    options.binary = std::move(binary);
    options.args = std::move(args);
    options.list_files = false;
    return options;
}

#ifndef _WIN32
StartedBinary start_binary(const std::filesystem::path& directory, std::vector<std::string> args) {
    int pipe_fds[2] = {-1, -1};
    StartedBinary started;
    // On failure both fields stay -1, which callers can test for.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return started;
    }
    RunOptions options = with_args(std::move(args));
    options.output = Output::Nothing;
    started.pid = fork();
    if (started.pid == 0) {
        close(pipe_fds[0]);
        // The descriptor for standard output is only a filler here, since Output::Nothing opens
        // its own device; -1 stands for the unused pipe.
        start_tool(directory, options, open("/dev/null", O_WRONLY), pipe_fds[1], -1);
    }
    // While the parent held a write end, a reader of error_pipe would never see the end of the
    // stream.
    close(pipe_fds[1]);
    started.error_pipe = pipe_fds[0];
    return started;
}

BinaryRun run_binary(const std::filesystem::path& directory, const RunOptions& options) {
    // mkstemp writes the final name into the array, so it must be writable. With files instead of
    // pipes, a large output cannot block the child while the parent waits for it.
    char out_name[] = "/tmp/screenlift-out-XXXXXX";
    char err_name[] = "/tmp/screenlift-err-XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    int pipe_fds[2] = {-1, -1};
    const bool piped =
        options.output == Output::BrokenPipe || options.output == Output::HeadOneByte;
    BinaryRun run;
    if (piped && pipe(pipe_fds) != 0) {
        return run;
    }
    if (options.output == Output::BrokenPipe) {
        close(pipe_fds[0]); // no reader from the start: every write fails
        pipe_fds[0] = -1;
    }
    if (options.user == User::Unprivileged) {
        give_away(directory);
    }
    const pid_t child = fork();
    if (child == 0) {
        // A read end left open in the child would count as a reader, and the tool's writes would
        // not fail after the parent closed its own.
        if (pipe_fds[0] >= 0) {
            close(pipe_fds[0]);
        }
        start_tool(directory, options, out_fd, err_fd, pipe_fds[1]);
    }
    // Without this, the read below would hang when the child ends without writing; now it returns
    // 0 and the note goes into `err`.
    if (piped) {
        close(pipe_fds[1]);
    }
    if (options.output == Output::HeadOneByte) {
        // One byte is read, then the reader is gone.
        char byte = 0;
        if (read(pipe_fds[0], &byte, 1) != 1) {
            run.err = "no byte came through the pipe\n";
        }
        close(pipe_fds[0]);
    }
    const int status = wait_for(child, options.timeout_ms, run.timed_out);
    // A child ended by a signal has no exit status, so exit_status keeps its -1.
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    close(out_fd);
    close(err_fd);
    // Read by name only after the child has been reaped, so all it wrote is there.
    run.out = slurp(out_name);
    // Appended, to keep the note about the pipe from above.
    run.err += slurp(err_name);
    unlink(out_name);
    unlink(err_name);
    if (options.list_files) {
        run.files = snapshot(directory);
    }
    return run;
}
#endif

std::string describe(const BinaryRun& run) {
    return "exit status " + std::to_string(run.exit_status) + ", signal " +
           std::to_string(run.signal) + (run.timed_out ? ", killed after its time" : "") +
           "\n--- stdout ---\n" + run.out + "\n--- stderr ---\n" + run.err;
}

} // namespace screenlift::testing
