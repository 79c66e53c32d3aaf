// screenlift: run in a game directory, it lifts the text screens out of the
// six executables, converts the run-length bitmaps into BMP files and strips
// the text screen images left there, all under fixed names. The first word
// may name a command beside the run instead.

#include "cli/commands.h"
#include "platform/host.h"

#include <span>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    screenlift::prepare_standard_streams();
    const std::vector<std::string> words = screenlift::program_arguments(argc, argv);
    return screenlift::program(std::span<const std::string>(words));
}
