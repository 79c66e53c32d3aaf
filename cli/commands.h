#pragma once

// The program's commands as the command line starts them: the run, `show`
// and `pack`, each reading its words, answering --help, telling wrong use
// with its usage, and then working on the real host in the current
// directory, set up the same way for all three.

#include <span>
#include <string>

namespace screenlift {

// Each takes the words after the program's name (and after the command's
// own word) and returns the exit status. Wrong use ends through
// `fail_usage` with the problem and the command's usage, touching nothing;
// a failure of `show` or `pack` through `fail_command`.
int run_command(std::span<const std::string> args);
int show_command(std::span<const std::string> args);
int pack_command(std::span<const std::string> args);

} // namespace screenlift
