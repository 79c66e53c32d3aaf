// Names as messages show them: printable text, UTF-8 included, as it is;
// every byte a terminal could obey as an escape.

#include "services/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace screenlift {
namespace {

struct Case {
    const char* name;
    std::string input;
    std::string shown;
};

class ShownNameTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShownNameTest, EscapesWhatATerminalWouldObey) {
    EXPECT_EQ(shown_name(GetParam().input), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownNameTest,
    ::testing::Values(
        // Kept as they are.
        Case{"Plain", "4MSC0001.BMP", "4MSC0001.BMP"}, Case{"Empty", "", ""},
        Case{"PrintableAscii", " !~/a b\\c", " !~/a b\\c"},
        Case{"TwoByteUtf8", "caf\xc3\xa9", "caf\xc3\xa9"},
        Case{"ThreeByteUtf8", "\xe2\x98\xba", "\xe2\x98\xba"},        // U+263A
        Case{"FourByteUtf8", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}, // U+1F600
        Case{"LastCodePoint", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        Case{"AfterTheC1Controls", "\xc2\xa0", "\xc2\xa0"}, // U+00A0
        // Control bytes: letters where C has them, else octal.
        Case{"Escape", "a\x1b]0;owned\x07z", "a\\033]0;owned\\az"},
        Case{"LettersOfC", "\x07\x08\x09\x0a\x0b\x0c\x0d", "\\a\\b\\t\\n\\v\\f\\r"},
        Case{"Nul", std::string("a\0b", 3), "a\\000b"}, Case{"Unit", "\x1f", "\\037"},
        Case{"Delete", "\x7f", "\\177"},
        // Bytes outside valid UTF-8, one escape each.
        Case{"LoneCsi",
             "\x9b"
             "2J",
             "\\x9b2J"},
        Case{"C1AsUtf8",
             "\xc2\x9b"
             "2J",
             "\\xc2\\x9b2J"},
        Case{"Latin1", "caf\xe9", "caf\\xe9"}, Case{"Overlong", "\xc0\xaf", "\\xc0\\xaf"},
        Case{"OverlongThree", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        Case{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        Case{"PastTheLast", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        Case{"CutShort", "\xe2\x98", "\\xe2\\x98"},
        Case{"LeadThenAscii",
             "\xc3"
             "A",
             "\\xc3A"},
        Case{"LeadByteFF", "\xff", "\\xff"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace screenlift
