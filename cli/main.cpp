// screenlift: run in a game directory, it lifts the text screens out of the
// six executables, converts the run-length bitmaps into BMP files and strips
// the text screen images left there, all under fixed names. The first word
// may name a command beside the run instead.

#include "cli/run_command.h"
#include "pack/pack_command.h"
#include "platform/host.h"
#include "services/command_error.h"
#include "show/show_command.h"

#include <span>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    screenlift::prepare_standard_streams();
    const std::vector<std::string> words = screenlift::program_arguments(argc, argv);
    const std::span<const std::string> args(words);
    try {
        if (!args.empty() && (args[0] == "pack" || args[0] == "show")) {
            const int status = args[0] == "pack" ? screenlift::pack_command(args.subspan(1))
                                                 : screenlift::show_command(args.subspan(1));
            screenlift::finish_standard_output();
            return status;
        }
        return screenlift::run_command(args);
    } catch (const screenlift::CommandError& error) {
        screenlift::write_standard_error(screenlift::command_report(error));
        return screenlift::command_exit_status(error);
    }
}
