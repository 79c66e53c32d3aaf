#include "cli/commands.h"

#include "app/run_driver.h"
#include "cli/pack_command_line.h"
#include "cli/run_command_line.h"
#include "cli/show_command_line.h"
#include "cli/usage.h"
#include "pack/pack_command.h"
#include "platform/host.h"
#include "services/command_error.h"
#include "services/shown_name.h"
#include "services/whole_file.h"
#include "show/show_command.h"

#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

namespace screenlift {
namespace {

// What every command does around its work, once the command line has been
// read and before any file is touched: the process prepared, the requests to
// end it noted instead of ending it at once, so that Ctrl-C stops a command
// where it leaves no temporary file behind, and the real host on the current
// directory. A request noted while the command worked ends the process by it
// once the work is done.
int on_host(const std::function<int(Os&)>& work) {
    prepare_process();
    note_ending_signals();
    HostOs os(".");
    const int status = work(os);
    stop_if_signalled(os);
    return status;
}

} // namespace

int run_command(std::span<const std::string> args) {
    const RunCommandLine line = read_run_command_line(args);
    if (line.help) {
        std::fputs(run_usage().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::puts("screenlift " SCREENLIFT_VERSION);
        return 0;
    }
    if (line.wrong) {
        fail_usage(run_usage());
    }
    // All are read before any is followed; each is taken from where the one
    // before it led.
    for (const std::string& directory : line.directories) {
        if (const int error = change_directory(directory); error != 0) {
            fail_command(shown_name(directory) + ": " + host_error_text(error));
        }
    }
    return on_host([](Os& os) { return run_program(os); });
}

int show_command(std::span<const std::string> args) {
    const std::vector<std::string_view> words(args.begin(), args.end());
    const ShowCommandLine line = read_show_command_line(words);
    if (line.help) {
        std::fputs(show_usage().c_str(), stdout);
        return 0;
    }
    if (!line.problem.empty()) {
        fail_usage("screenlift show: " + shown_name(line.problem) + "\n" + show_usage());
    }
    return on_host([&](Os& os) {
        run_show(os, line.options);
        return 0;
    });
}

int pack_command(std::span<const std::string> args) {
    const PackCommandLine line = read_pack_command_line(args);
    if (line.help) {
        std::fputs(pack_usage().c_str(), stdout);
        return 0;
    }
    if (!line.problem.empty()) {
        fail_usage("screenlift pack: " + line.problem + "\n" + pack_usage());
    }
    return on_host([&](Os& os) {
        try {
            pack_file(os, line.input, line.output, line.form);
        } catch (const CommandError& error) {
            // Wrong use that shows only in IN's content is told as the
            // command line's is, with the usage.
            if (error.failure() == CommandFailure::Usage) {
                fail_usage(error.message() + pack_usage());
            }
            throw;
        }
        return 0;
    });
}

} // namespace screenlift
