#include "cli/commands.h"

#include "app/run_driver.h"
#include "app/run_names.h"
#include "cli/pack_command_line.h"
#include "cli/run_command_line.h"
#include "cli/show_command_line.h"
#include "cli/usage.h"
#include "pack/pack_command.h"
#include "platform/host.h"
#include "platform/host_text.h"
#include "platform/memory/read_through_os.h"
#include "services/command_error.h"
#include "services/shown_name.h"
#include "services/whole_file.h"
#include "show/show_command.h"

#include <cerrno>
#include <functional>
#include <memory>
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
// The process's host, made by the command's work and kept to the end of the
// program, where it holds a console made for the process alone; so the end
// opens nothing more after the work, where an ending request would no longer
// be acted on.
std::unique_ptr<HostOs>& process_host() {
    static std::unique_ptr<HostOs> host;
    return host;
}

int on_host(const std::function<int(Os&)>& work) {
    prepare_process();
    note_ending_signals();
    std::unique_ptr<HostOs>& os = process_host();
    if (!os) {
        os = std::make_unique<HostOs>(".");
    }
    const int status = work(*os);
    stop_if_signalled(*os);
    return status;
}

// The end of the process: also after wrong use, when no command worked.
void hold_own_console() {
    std::unique_ptr<HostOs>& os = process_host();
    if (!os) {
        os = std::make_unique<HostOs>(".");
    }
    os->hold_own_console();
}

// Whether OUT is named as one of the game's executables, which a command
// never replaces unless forced, whatever they hold.
bool names_run_executable(const std::string& out) {
    const std::size_t slash = out.find_last_of(kDirectorySeparators);
    return is_run_executable(slash == std::string::npos ? out : out.substr(slash + 1));
}

// The end of a command that succeeded, where its standard output is closed
// and checked, in a place that has one of its own.
void finish(const CommandPlace& place) {
    if (place.finish_output) {
        place.finish_output();
    }
}

// What --help and --version answer, checked to the end as every command's
// standard output is.
int answer(std::string_view text, const CommandPlace& place) {
    print_standard_output(text);
    finish(place);
    return 0;
}

} // namespace

const CommandPlace& process_place() {
    static const CommandPlace process{.change_directory = change_directory,
                                      .on_host = on_host,
                                      .finish_output = finish_standard_output,
                                      .error_is_terminal = standard_error_is_terminal,
                                      .report = write_standard_error,
                                      .at_end = hold_own_console};
    return process;
}

int run_command(std::span<const std::string> args, const CommandPlace& place) {
    const RunCommandLine line = read_run_command_line(args);
    if (line.help) {
        return answer(run_usage(), place);
    }
    if (line.version) {
        return answer("screenlift " SCREENLIFT_VERSION "\n", place);
    }
    if (!line.problem.empty()) {
        fail_usage("screenlift: " + line.problem + "\n" + run_usage());
    }
    // All are read before any is followed; each is taken from where the one
    // before it led.
    for (std::size_t i = 0; i < line.directories.size(); ++i) {
        const std::string& directory = line.directories[i];
        if (names_a_stream(directory)) {
            fail_command(shown_name(directory) +
                         ": a name with a colon past the drive letter, which Windows takes for a "
                         "stream of a file; expected the name of a directory");
        }
        const int error = place.change_directory(directory);
        if (error == 0) {
            continue;
        }
        // DIR as a word of its own may be a slip of a command, or a file
        // dropped on the program.
        if (line.operand && i + 1 == line.directories.size()) {
            if (error == ENOENT && looks_like_command(directory)) {
                fail_usage("screenlift: " + unknown_command_text(directory) + "\n" + run_usage());
            }
            if (error == ENOTDIR) {
                fail_command(shown_name(directory) +
                             ": not a directory (a file is shown by show FILE, packed by pack "
                             "FILE)");
            }
        }
        // ENODEV: the host's answer for a name that stands for a device.
        fail_command(shown_name(directory) + ": " +
                     (error == ENODEV ? "a device, not a directory" : host_error_text(error)));
    }
    RunTelling telling;
    if (!line.directories.empty()) {
        telling.directory = shown_name(joined_directory(line.directories));
    }
    if (line.dry_run) {
        // Every change kept in memory, the real directory only read.
        telling.account = RunAccount::DryRun;
        return place.on_host([&](Os& os) {
            ReadThroughOs dry(os);
            const int status = run_program(dry, nullptr, telling);
            if (place.finish_output) {
                place.finish_output(); // the list is the result
            }
            return status;
        });
    }
    if (place.error_is_terminal && place.error_is_terminal()) {
        telling.account = RunAccount::Summary;
    }
    return place.on_host([&](Os& os) { return run_program(os, nullptr, telling); });
}

int show_command(std::span<const std::string> args, const CommandPlace& place) {
    const std::vector<std::string_view> words(args.begin(), args.end());
    ShowCommandLine line = read_show_command_line(words);
    if (line.help) {
        return answer(show_usage(), place);
    }
    if (!line.problem.empty()) {
        fail_usage("screenlift show: " + shown_name(line.problem) + "\n" + show_usage());
    }
    const ShowOptions& options = line.options;
    const std::string& out = !options.png.empty()  ? options.png
                             : !options.xb.empty() ? options.xb
                                                   : options.sauce;
    line.options.overwrite.kept_name = !out.empty() && names_run_executable(out);
    const int status = place.on_host([&](Os& os) {
        run_show(os, line.options);
        return 0;
    });
    finish(place);
    return status;
}

int pack_command(std::span<const std::string> args, const CommandPlace& place) {
    const PackCommandLine line = read_pack_command_line(args);
    if (line.help) {
        return answer(pack_usage(), place);
    }
    if (!line.problem.empty()) {
        fail_usage("screenlift pack: " + line.problem + "\n" + pack_usage());
    }
    const int status = place.on_host([&](Os& os) {
        try {
            pack_file(os, line.input, line.output, line.form,
                      {.force = line.force, .kept_name = names_run_executable(line.output)},
                      line.named);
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
    finish(place);
    return status;
}

int command_line(std::span<const std::string> args, const CommandPlace& place) {
    if (!args.empty() && args[0] == "pack") {
        return pack_command(args.subspan(1), place);
    }
    if (!args.empty() && args[0] == "show") {
        return show_command(args.subspan(1), place);
    }
    return run_command(args, place);
}

int program(std::span<const std::string> args, const CommandPlace& place) {
    int status = 0;
    try {
        status = command_line(args, place);
    } catch (const CommandError& error) {
        const std::string report = command_report(error);
        if (place.report) {
            place.report(report);
        } else {
            write_standard_error(report);
        }
        status = command_exit_status(error);
    }
    if (place.at_end) {
        place.at_end();
    }
    return status;
}

} // namespace screenlift
