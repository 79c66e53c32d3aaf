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
        {{}, "IN and OUT are needed"},
        {{"IN"}, "IN and OUT are needed"},
        {{"--bare", "IN"}, "IN and OUT are needed"},
        {{"IN", "OUT", "MORE"}, "only IN and OUT are taken"},
        {{"--bare", "--bare", "IN", "OUT"}, "--bare given twice"},
        {{"--force", "IN", "OUT"}, "unknown option --force"},
        {{"--force", "--help"}, "unknown option --force"},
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
