/*
 * Answers a lone --help or --version, or else gathers the -C directories, changes into them in
 * turn and starts the run there. No directory is followed until every word is read, so wrong use
 * leaves the working directory as it was. The host is made last because it works on ".", which
 * must by then be the directory reached.
 */
#include "cli/run_command.h"

#include "app/run_driver.h"
#include "platform/host.h"
#include "services/command_error.h"
#include "services/shown_name.h"

#include <cstdio>
#include <vector>

namespace screenlift {
namespace {

// What `--help` prints, and wrong use prints on standard error.
constexpr const char* kUsage =
    "usage: screenlift [-C DIR]\n"
    "       screenlift show [--ice] [--png OUT.png [--cell 9|8]] FILE\n"
    "       screenlift show [--ice] --xb OUT.XB FILE\n"
    "       screenlift show [--ice] [--cell 9|8] --sauce OUT.BIN FILE\n"
    "       screenlift pack PICTURE.BMP OUT.BIN\n"
    "       screenlift pack [--bare] SCREEN OUT.BIN\n"
    "Run with no arguments in a game directory. Writes the executables' text screens\n"
    "(1SCREEN0.BIN to 3SCREEN0.BIN, 4LOADING.BIN to 6LOADING.BIN) and PATCH.PAT, turns\n"
    "<e>MSC0001.BIN and <e>MSC0002.BIN into BMP files and <e>MSC0000.BIN and\n"
    "<e>MSC0003.BIN into bare text screens. -C DIR runs in DIR instead, as\n"
    "cd DIR && screenlift would.\n"
    "show draws a text screen in the terminal, or a text screen or a BMP as a PNG,\n"
    "or puts a text screen out as an XBin or binary text for a text-art editor\n"
    "(see screenlift show --help).\n"
    "pack puts an edited BMP back as a run-length picture, or a bare screen, an XBin\n"
    "or binary text as a text screen image or a bare screen (see screenlift pack\n"
    "--help). See screenlift(1).\n";

} // namespace

int run_command(std::span<const std::string> args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        print_standard_output(kUsage);
        // Standard output is checked before 0 is returned, so that an answer that could not be
        // written is not told as a success.
        finish_standard_output();
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        print_standard_output("screenlift " SCREENLIFT_VERSION "\n");
        finish_standard_output();
        return 0;
    }
    // Each -C is taken from where the one before it led, as with cd; all are
    // read before any is followed.
    std::vector<std::string> directories;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A -C with nothing after it fails this test and, being two characters long, the next one
        // too, so it ends in the usage. Otherwise the following word is taken whatever it looks
        // like: `-C -x` names the directory -x.
        if (args[i] == "-C" && i + 1 < args.size()) {
            directories.push_back(args[++i]);
        } else if (args[i].starts_with("-C") && args[i].size() > 2) {
            directories.push_back(args[i].substr(2));
        } else {
            fail_usage(kUsage);
        }
    }
    for (const std::string& directory : directories) {
        // Each change moves the process itself, so `-C a -C b` ends in a/b. A failure ends the
        // command before the run has touched a file.
        if (const int error = change_directory(directory); error != 0) {
            fail_command(shown_name(directory) + ": " + host_error_text(error));
        }
    }
    prepare_process();
    note_ending_signals();
    HostOs os(".");
    return run_program(os);
}

} // namespace screenlift
