#include "tests/support/run_binary.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace screenlift::testing {
namespace {

constexpr uid_t kUnprivileged = 65534; // the usual "nobody"

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool drop_privileges() {
    if (geteuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setgid(kUnprivileged) == 0 && setuid(kUnprivileged) == 0 &&
           geteuid() == kUnprivileged;
}

// Waits for the child, killing it once the time is up (0: no limit).
int wait_for(pid_t child, int timeout_ms, bool& timed_out) {
    int status = 0;
    if (timeout_ms <= 0) {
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
        if (std::chrono::steady_clock::now() >= deadline) {
            timed_out = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

BinaryRun run_binary(const std::string& binary, const std::string& directory,
                     const std::vector<std::string>& args) {
    RunOptions options;
    options.args = args;
    return run_binary(binary, directory, options);
}

BinaryRun run_binary(const std::string& binary, const std::string& directory,
                     const RunOptions& options) {
    char out_name[] = "/tmp/screenlift-out-XXXXXX";
    char err_name[] = "/tmp/screenlift-err-XXXXXX";
    const int out_fd = options.output_path.empty()
                           ? mkstemp(out_name)
                           : open(options.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err_fd = mkstemp(err_name);
    BinaryRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        dup2(out_fd, STDOUT_FILENO);
        dup2(options.error_to_output ? out_fd : err_fd, STDERR_FILENO);
        if (chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        if (options.unprivileged && !drop_privileges()) {
            _exit(125);
        }
        std::vector<char*> argv;
        for (const auto& word : options.wrapper) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const auto& arg : options.args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    const int status = wait_for(child, options.timeout_ms, run.timed_out);
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    close(out_fd);
    close(err_fd);
    if (options.output_path.empty()) {
        run.out = slurp(out_name);
        unlink(out_name);
    }
    run.err = slurp(err_name);
    unlink(err_name);
    return run;
}

std::string describe(const BinaryRun& run) {
    return "exit status " + std::to_string(run.exit_status) + ", signal " +
           std::to_string(run.signal) + (run.timed_out ? ", killed after its time" : "") +
           "\n--- stdout ---\n" + run.out + "\n--- stderr ---\n" + run.err;
}

} // namespace screenlift::testing
