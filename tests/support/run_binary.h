#pragma once

// Runs the built tool as a child process in a directory and hands back what
// it did: its status, its console and the files it left, so that an
// end-to-end case is one line in a table.

#include "tests/support/bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace screenlift::testing {

// Where standard output goes.
enum class Output {
    ToFile,      // a file, read back afterwards
    Closed,      // closed, as `>&-`
    AllClosed,   // standard input, output and error all closed
    BrokenPipe,  // a pipe whose reader has gone before the start
    HeadOneByte, // a pipe whose reader takes one byte and goes, as `| head -c 1`
    FullMedium,  // /dev/full, where every write fails as on a full disk
    Nothing,     // /dev/null
    WithError,   // a file, read back, that standard error goes to as well (`2>&1`)
};

enum class User {
    Current,
    // As root, an ordinary user (kUnprivilegedUser); otherwise the current
    // one, whom permissions bind already.
    Unprivileged,
};

struct RunOptions {
    std::vector<std::string> args;
    Output output = Output::ToFile;
    std::optional<std::uint64_t> file_size_limit; // RLIMIT_FSIZE, in bytes
    std::optional<std::uint64_t> memory_limit;    // RLIMIT_AS, in bytes
    User user = User::Current;
    std::string binary;     // empty: the tool built with the tests
    bool list_files = true; // false: BinaryRun::files stays empty
    // The child is killed (SIGKILL) when it has not ended after this long;
    // 0 waits for ever.
    int timeout_ms = 0;
};

struct BinaryRun {
    int exit_status = -1;   // -1 when the child did not exit normally
    int signal = 0;         // the signal that ended it, if any
    bool timed_out = false; // killed after RunOptions::timeout_ms
    std::string out;        // standard output (Output::ToFile only)
    std::string err;        // standard error
    Files files;            // the directory afterwards, when listed
};

// Options that differ from the defaults in one respect.
RunOptions with_args(std::vector<std::string> args);
RunOptions with_output(Output output);
RunOptions with_file_size_limit(std::uint64_t bytes);
RunOptions with_memory_limit(std::uint64_t bytes);
RunOptions as_user(User user);
RunOptions with_timeout(int timeout_ms);
// Another program than the tool: `binary` with `args`, the directory not listed.
RunOptions other_program(std::string binary, std::vector<std::string> args);

// Standard input is /dev/null; SIGPIPE and SIGXFSZ are left at their defaults,
// so the tool must ignore them itself.
BinaryRun run_binary(const std::filesystem::path& directory, const RunOptions& options = {});

#ifndef _WIN32
// The tool started in `directory` with `args` and left running, for the tests
// that act on it while it runs (a signal, a second run beside it): standard
// input and output on /dev/null, standard error a pipe whose read end is
// `error_pipe` (close-on-exec, so no other child keeps it open). The caller
// reads the pipe, closes it and waits for the process.
struct StartedBinary {
    int pid = -1;
    int error_pipe = -1;
};
StartedBinary start_binary(const std::filesystem::path& directory,
                           std::vector<std::string> args = {});
#endif

// What a failed expectation should print about a run.
std::string describe(const BinaryRun& run);

} // namespace screenlift::testing
