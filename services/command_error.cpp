/*
 * Raises command failures as CommandError exceptions and turns a caught one into its report text
 * and exit status. Both output functions end in fail_command when the host reports an error, so a
 * failed write or close carries exit status 1.
 */
#include "services/command_error.h"

#include "platform/host.h"
#include "services/tool_line.h"

#include <utility>

namespace screenlift {

void fail_command(std::string message) {
    throw CommandError(CommandFailure::Error, std::move(message));
}

void fail_usage(std::string usage) {
    throw CommandError(CommandFailure::Usage, std::move(usage));
}

void print_standard_output(std::string_view text) {
    // Zero means the text was written; any other value is an error number, which host_error_text
    // puts into words.
    if (const int error = write_standard_output_text(text); error != 0) {
        fail_command("write error: " + host_error_text(error));
    }
}

void finish_standard_output() {
    if (const int error = close_standard_output(); error != 0) {
        fail_command("write error: " + host_error_text(error));
    }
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
