#pragma once

// The run's own command line: no arguments is the run in the current
// directory, `-C DIR` (or `-CDIR`) the run in DIR, as `cd DIR && screenlift`
// (a DIR it cannot change to is told with its name, exit 1, and nothing is
// touched); `--help` and `--version` answer and touch nothing; anything else
// is wrong use, since a run rewrites files in the directory.

#include <functional>
#include <span>
#include <string>

namespace screenlift {

// Where the command line takes effect: the directory each -C leads to (0,
// or the errno of why it cannot, as for cd) and the run in the one reached.
struct RunPlace {
    std::function<int(const std::string&)> change_directory;
    std::function<int()> run;
};

// `args` are the words after the program's name. Returns the exit status;
// wrong use ends through `fail_usage`.
int run_command(std::span<const std::string> args, const RunPlace& place);

// run_command in the process's working directory on the real host.
int run_command(std::span<const std::string> args);

} // namespace screenlift
