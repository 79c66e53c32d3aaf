// The command line of `pack`: the names and the form each use asks for, and
// each wrong use.

#include "cli/pack_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace screenlift {
namespace {

TEST(PackCommandLine, Forms) {
    struct Case {
        std::vector<std::string> words;
        bool help;
        std::string input;
        std::string output;
        ScreenForm form;
    };
    const Case cases[] = {
        {{"IN", "OUT"}, false, "IN", "OUT", ScreenForm::Image},
        {{"--bare", "IN", "OUT"}, false, "IN", "OUT", ScreenForm::Bare},
        {{"IN", "OUT", "--bare"}, false, "IN", "OUT", ScreenForm::Bare},
        {{"IN", "--bare", "OUT"}, false, "IN", "OUT", ScreenForm::Bare},
        {{"--", "-in", "-out"}, false, "-in", "-out", ScreenForm::Image},
        {{"--bare", "--", "--bare", "-"}, false, "--bare", "-", ScreenForm::Bare},
        {{"-", "OUT"}, false, "-", "OUT", ScreenForm::Image},
        {{"--help"}, true, "", "", ScreenForm::Image},
        {{"IN", "-h"}, true, "", "", ScreenForm::Image},
        // Help answers whatever else is wrong after it, not before it.
        {{"--help", "--force"}, true, "", "", ScreenForm::Image},
        // Without OUT, the file the run lifts FILE's name from, beside FILE,
        // in that file's form: any extension or none, any case.
        {{"4MSC0001.BMP"}, false, "4MSC0001.BMP", "4MSC0001.BIN", ScreenForm::Image},
        {{"--force", "g/6msc0002.png"},
         false,
         "g/6msc0002.png",
         "g/6MSC0002.BIN",
         ScreenForm::Image},
        {{"4SCREEN0.XB"}, false, "4SCREEN0.XB", "4MSC0000.BIN", ScreenForm::Image},
        {{"5Screen3"}, false, "5Screen3", "5MSC0003.BIN", ScreenForm::Image},
        {{"2SCREEN0.BIN"}, false, "2SCREEN0.BIN", "2SCREEN0.BIN", ScreenForm::Bare},
        {{"6LOADING.xb"}, false, "6LOADING.xb", "6LOADING.BIN", ScreenForm::Bare},
        {{"--bare", "3SCREEN0.XB"}, false, "3SCREEN0.XB", "3SCREEN0.BIN", ScreenForm::Bare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front() + " ...");
        const PackCommandLine line = read_pack_command_line(c.words);
        EXPECT_EQ(line.problem, "");
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.input, c.input);
        EXPECT_EQ(line.output, c.output);
        EXPECT_EQ(line.form, c.form);
    }
}

TEST(PackCommandLine, WrongUse) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "FILE is needed"},
        {{"--bare"}, "FILE is needed"},
        {{"IN", "OUT", "MORE"}, "only FILE and OUT are taken"},
        {{"--bare", "--bare", "IN", "OUT"}, "--bare given twice"},
        {{"--force", "IN", "--force", "OUT"}, "--force given twice"},
        {{"--forc", "--help"}, "unknown option --forc"},
        // OUT is left out only for the names the run writes.
        {{"IN"},
         "OUT is needed for IN (only the name of a file the run writes tells where it "
         "goes back)"},
        {{"dir/4MSC0003.BMP"},
         "OUT is needed for dir/4MSC0003.BMP (only the name of a file "
         "the run writes tells where it goes back)"},
        {{"7SCREEN0.BIN"},
         "OUT is needed for 7SCREEN0.BIN (only the name of a file the run "
         "writes tells where it goes back)"},
        {{"--bare", "4SCREEN3.XB"},
         "--bare, but 4SCREEN3.XB goes back to 4MSC0003.BIN, a text screen image"},
        {{"-x", "IN", "OUT"}, "unknown option -x"},
        // The option as it is shown, terminal controls escaped.
        {{"-\x1b[2J", "IN", "OUT"}, "unknown option -\\033[2J"},
    };
    for (const auto& [words, problem] : cases) {
        SCOPED_TRACE(problem);
        const PackCommandLine line = read_pack_command_line(words);
        EXPECT_EQ(line.problem, problem);
        EXPECT_FALSE(line.help);
    }
}

} // namespace
} // namespace screenlift
