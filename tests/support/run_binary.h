#pragma once

// Runs the built tool as a child process in a directory, with standard output
// redirected to a file, and hands back what it did.

#include <string>
#include <vector>

namespace screenlift::testing {

struct BinaryRun {
    int exit_status = -1; // -1 when the child did not exit normally
    int signal = 0;       // the signal that ended it, if any
    std::string out;      // every byte written to standard output
    std::string err;      // standard error
};

// `binary` is run with `args` in `directory`; standard input is /dev/null.
BinaryRun run_binary(const std::string& binary, const std::string& directory,
                     const std::vector<std::string>& args = {});

// What a failed expectation should print about a run.
std::string describe(const BinaryRun& run);

} // namespace screenlift::testing
