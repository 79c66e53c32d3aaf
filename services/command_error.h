#pragma once

// How the commands beside the run (`pack`, `show`) fail: one raise point,
// carried to the one report in the dispatch. Unlike the run's numbered
// errors these are plain messages for a person at a shell: what went wrong
// and with which file, printed as one line on standard error.

#include <string>
#include <string_view>
#include <utility>

namespace screenlift {

constexpr int kExitCommandFailure = 1;
constexpr int kExitUsage = 2;

enum class CommandFailure {
    Error, // the command could not do its work: exit 1, "screenlift: <message>"
    Usage, // the command was used wrongly: exit 2, the usage as it is
};

class CommandError {
public:
    CommandError(CommandFailure failure, std::string message)
        : m_failure(failure), m_message(std::move(message)) {}

    [[nodiscard]] CommandFailure failure() const { return m_failure; }
    [[nodiscard]] const std::string& message() const { return m_message; }

private:
    CommandFailure m_failure;
    std::string m_message;
};

// Ends the command with `message`, which names the file it concerns first
// ("OUT.BIN: ..."); the report adds "screenlift: " and the line end.
[[noreturn]] void fail_command(std::string message);

// Ends the command for wrong use; `usage` is printed as it is.
[[noreturn]] void fail_usage(std::string usage);

// Writes a command's text (its usage, its version) to standard output; a
// failed write ends the command with "write error: " and the system's words.
void print_standard_output(std::string_view text);

// Closes standard output at the end of a command that succeeded; a failure
// the system tells only then ends it as a failed write does.
void finish_standard_output();

// What goes to standard error for the failure.
std::string command_report(const CommandError& error);

// The exit status for the failure: 1 for an error, 2 for wrong use.
int command_exit_status(const CommandError& error);

} // namespace screenlift
