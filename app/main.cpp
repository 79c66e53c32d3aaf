// screenlift: run in a game directory, it lifts the text screens out of the
// six executables, converts the run-length bitmaps into BMP files and strips
// the text screen images left there, all under fixed names.

#include "app/run_driver.h"
#include "platform/posix_os.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: screenlift\n"
    "Run with no arguments in a game directory. Writes the executables' text screens\n"
    "(1SCREEN0.BIN to 3SCREEN0.BIN, 4LOADING.BIN to 6LOADING.BIN) and PATCH.PAT, turns\n"
    "<e>MSC0001.BIN and <e>MSC0002.BIN into BMP files and <e>MSC0000.BIN and\n"
    "<e>MSC0003.BIN into bare text screens. See screenlift(1).\n";

} // namespace

int main(int argc, char** argv) {
    // The tool takes no arguments; anything else is most likely a mistake, and
    // a run would rewrite files in the current directory, so it only answers.
    if (argc > 1) {
        if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::puts("screenlift " SCREENLIFT_VERSION);
            return 0;
        }
        std::fputs(kUsage, stderr);
        return 2;
    }
    screenlift::prepare_process();
    screenlift::PosixOs os(".");
    return screenlift::run_program(os);
}
