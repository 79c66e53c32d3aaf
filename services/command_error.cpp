/*
 * Raises command failures as CommandError and turns a caught one into its text and exit status.
 * The failure kind picks both: usage text passes unchanged, while an error message goes through
 * tool_line.
 */
#include "services/command_error.h"

#include "services/tool_line.h"

#include <utility>

namespace screenlift {

void fail_command(std::string message) {
    throw CommandError(CommandFailure::Error, std::move(message));
}

void fail_usage(std::string usage) {
    throw CommandError(CommandFailure::Usage, std::move(usage));
}

std::string command_report(const CommandError& error) {
    if (error.failure() == CommandFailure::Usage) {
        return error.message();
    }
    return tool_line(error.message());
}

int command_exit_status(const CommandError& error) {
    return error.failure() == CommandFailure::Usage ? kExitUsage : kExitCommandFailure;
}

} // namespace screenlift
