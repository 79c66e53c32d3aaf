#pragma once

// The program's commands as the command line starts them: the run, `show`
// and `pack`, each reading its words, answering --help, telling wrong use
// with its usage, and then working on the real host in the current
// directory, set up the same way for all three.

#include "platform/os.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace screenlift {

// Where a command does its work once its words are read. The process's
// place is the real host in the working directory, set up as every command
// needs; the web page's is its folder in memory.
struct CommandPlace {
    // Makes `directory` the one the run works in, as cd does: 0, or the errno.
    std::function<int(const std::string&)> change_directory;
    // Does the work on the host, with what the host needs around it.
    std::function<int(const std::function<int(Os&)>&)> on_host;
    // Closes and checks standard output at the end of `show`, `pack` and an
    // answer to --help or --version that succeeded, ending the command when
    // that fails; none where standard output outlives the command.
    std::function<void()> finish_output;
    // Whether standard error reaches a person at a terminal, for whom the
    // run ends with a summary; none is made where this is not given.
    std::function<bool()> error_is_terminal;
    // Writes a failure's report to standard error; none: the process's.
    std::function<void(std::string_view)> report;
    // The last thing the program does, after everything it says: the
    // process's holds a console made for it alone open until a key is
    // pressed (Os::hold_own_console), so that a window opened by a
    // double-click or a drop does not close before it is read.
    std::function<void()> at_end;
};

// The process's place.
const CommandPlace& process_place();

// Each takes the words after the program's name (and after the command's
// own word) and returns the exit status. Wrong use ends through
// `fail_usage` with the problem and the command's usage, touching nothing;
// a failure of `show` or `pack` through `fail_command`.
int run_command(std::span<const std::string> args, const CommandPlace& place = process_place());
int show_command(std::span<const std::string> args, const CommandPlace& place = process_place());
int pack_command(std::span<const std::string> args, const CommandPlace& place = process_place());

// The command the first word names (`show`, `pack`), else the run, with the
// words after it.
int command_line(std::span<const std::string> args, const CommandPlace& place = process_place());

// The whole program, as main runs it: the command line, a failure's report,
// then the place's end. Returns the exit status.
int program(std::span<const std::string> args, const CommandPlace& place = process_place());

} // namespace screenlift
