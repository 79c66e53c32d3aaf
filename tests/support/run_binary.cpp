#include "tests/support/run_binary.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace screenlift::testing {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

BinaryRun run_binary(const std::string& binary, const std::string& directory,
                     const std::vector<std::string>& args) {
    char out_name[] = "/tmp/screenlift-out-XXXXXX";
    char err_name[] = "/tmp/screenlift-err-XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    BinaryRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        if (chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    close(out_fd);
    close(err_fd);
    run.out = slurp(out_name);
    run.err = slurp(err_name);
    unlink(out_name);
    unlink(err_name);
    return run;
}

std::string describe(const BinaryRun& run) {
    return "exit status " + std::to_string(run.exit_status) + ", signal " +
           std::to_string(run.signal) + "\n--- stdout ---\n" + run.out + "\n--- stderr ---\n" +
           run.err;
}

} // namespace screenlift::testing
