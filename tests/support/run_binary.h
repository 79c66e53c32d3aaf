#pragma once

// Runs the built tool as a child process in a directory, with standard output
// redirected to a file, and hands back what it did.

#include <string>
#include <vector>

namespace screenlift::testing {

struct BinaryRun {
    int exit_status = -1;   // -1 when the child did not exit normally
    int signal = 0;         // the signal that ended it, if any
    bool timed_out = false; // killed after RunOptions::timeout_ms
    std::string out;        // every byte written to standard output
    std::string err;        // standard error
};

struct RunOptions {
    std::vector<std::string> args;
    // The child is killed (SIGKILL) when it has not ended after this long;
    // 0 waits for ever.
    int timeout_ms = 0;
    // As root, the child runs as the usual unprivileged user "nobody" (it
    // exits 125 when that fails).
    bool unprivileged = false;
    // Standard output goes to this file instead of being captured (for
    // example /dev/full).
    std::string output_path;
    // Standard error is the same open file as standard output.
    bool error_to_output = false;
    // A command the tool runs under, such as strace and its options.
    std::vector<std::string> wrapper;
};

// `binary` is run with `args` in `directory`; standard input is /dev/null.
BinaryRun run_binary(const std::string& binary, const std::string& directory,
                     const std::vector<std::string>& args = {});
BinaryRun run_binary(const std::string& binary, const std::string& directory,
                     const RunOptions& options);

// What a failed expectation should print about a run.
std::string describe(const BinaryRun& run);

} // namespace screenlift::testing
