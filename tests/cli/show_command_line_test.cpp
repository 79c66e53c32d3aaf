// The command line of `show`: what each form asks for, and each wrong use.

#include "cli/show_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace screenlift {
namespace {

// Checks how the words after `show` turn into options or into a problem text. Two tables drive the
// tests: Forms compares each field of the parsed result, WrongUse the exact wording of the
// complaint. Both send their rows through this helper, which parses and touches no file, so the
// names in the rows need not exist. The words are views of string literals; a row built from a
// temporary string would leave them dangling.
ShowCommandLine read(std::vector<std::string_view> words) {
    return read_show_command_line(words);
}

TEST(ShowCommandLine, Forms) {
    struct Case {
        std::vector<std::string_view> words;
        std::string file;
        std::string png;
        int cell_width;
        Bit7 bit7;
        // Rows are filled by position, so one that ends at bit7 expects no XBin, no SAUCE file and
        // no force, while one that sets sauce must spell out an empty xb first.
        std::string xb{};
        std::string sauce{};
        bool force = false;
    };
    // Without --cell a row expects 9. After "--" an option's name is a file: {"--", "--ice"} gives
    // the file "--ice" and leaves bit7 at Blink.
    const Case cases[] = {
        {{"--force", "--png", "o.png", "A.BIN"}, "A.BIN", "o.png", 9, Bit7::Blink, "", "", true},
        {{"A.BIN", "--xb=o.xb", "--force"}, "A.BIN", "", 9, Bit7::Blink, "o.xb", "", true},
        {{"A.BIN"}, "A.BIN", "", 9, Bit7::Blink},
        {{"--ice", "A.BIN"}, "A.BIN", "", 9, Bit7::BrightBackground},
        {{"A.BIN", "--ice"}, "A.BIN", "", 9, Bit7::BrightBackground},
        {{"--png", "o.png", "A.BIN"}, "A.BIN", "o.png", 9, Bit7::Blink},
        {{"--png=o.png", "--cell", "8", "A.BIN"}, "A.BIN", "o.png", 8, Bit7::Blink},
        {{"--cell=9", "--ice", "--png", "o.png", "A.BMP"},
         "A.BMP",
         "o.png",
         9,
         Bit7::BrightBackground},
        {{"--", "--ice"}, "--ice", "", 9, Bit7::Blink},
        {{"-"}, "-", "", 9, Bit7::Blink},
        {{"--xb", "o.xb", "--ice", "A.BIN"}, "A.BIN", "", 9, Bit7::BrightBackground, "o.xb"},
        {{"A.BIN", "--xb=o.xb"}, "A.BIN", "", 9, Bit7::Blink, "o.xb"},
        {{"--sauce", "o.bin", "A.BIN"}, "A.BIN", "", 9, Bit7::Blink, "", "o.bin"},
        {{"--cell", "8", "--sauce=o.bin", "--ice", "A.BIN"},
         "A.BIN",
         "",
         8,
         Bit7::BrightBackground,
         "",
         "o.bin"},
    };
    for (const Case& c : cases) {
        const ShowCommandLine line = read(c.words);
        const ShowOptions& options = line.options;
        // front() needs at least one word, so an empty command line can stand only in WrongUse.
        SCOPED_TRACE(std::string(c.words.front()) + " ...");
        EXPECT_EQ(line.problem, "");
        EXPECT_FALSE(line.help);
        EXPECT_EQ(options.file, c.file);
        EXPECT_EQ(options.png, c.png);
        EXPECT_EQ(options.xb, c.xb);
        EXPECT_EQ(options.sauce, c.sauce);
        EXPECT_EQ(options.cell_width, c.cell_width);
        EXPECT_EQ(options.bit7, c.bit7);
        EXPECT_EQ(options.overwrite.force, c.force);
    }
    // Kept out of the table because its loop expects help to be false for every row. The first
    // call also shows that help needs no FILE.
    EXPECT_TRUE(read({"--help"}).help);
    EXPECT_TRUE(read({"-h", "A.BIN"}).help);
}

TEST(ShowCommandLine, WrongUse) {
    // Rows about a bad --cell value also carry --png, so that the missing export is not a second
    // fault. "--cell=" passes an empty value, hence the message that ends in a space.
    const std::pair<std::vector<std::string_view>, std::string_view> cases[] = {
        {{}, "no FILE given"},
        {{"--ice"}, "no FILE given"},
        {{"A.BIN", "B.BIN"}, "more than one FILE"},
        {{"--blink", "A.BIN"}, "unknown option --blink"},
        {{"-x", "A.BIN"}, "unknown option -x"},
        {{"--png"}, "--png needs a value"},
        {{"--png=", "A.BIN"}, "--png needs a file name"},
        {{"--png", "o.png", "--cell", "7", "A.BIN"}, "--cell takes 9 or 8, not 7"},
        {{"--png", "o.png", "--cell=", "A.BIN"}, "--cell takes 9 or 8, not "},
        {{"--png", "o.png", "A.BIN", "--cell"}, "--cell needs a value"},
        {{"--cell", "8", "A.BIN"}, "--cell needs --png or --sauce"},
        {{"--xb", "o.xb", "--cell", "8", "A.BIN"}, "--cell needs --png or --sauce"},
        {{"--png", "o.png", "--xb", "o.xb", "A.BIN"}, "--png and --xb exclude each other"},
        {{"--sauce=o.bin", "--png", "o.png", "A.BIN"}, "--sauce and --png exclude each other"},
        {{"--xb", "o.xb", "--sauce", "o.bin", "A.BIN"}, "--xb and --sauce exclude each other"},
        {{"--xb=", "A.BIN"}, "--xb needs a file name"},
        {{"A.BIN", "--sauce"}, "--sauce needs a value"},
        {{"--xb", "a.xb", "--xb", "b.xb", "A.BIN"}, "--xb given twice"},
        {{"--force", "--sauce", "o.bin", "--force", "A.BIN"}, "--force given twice"},
        {{"--force", "A.BIN"}, "--force needs --png, --xb or --sauce"},
        {{"--png", "a.png", "--png", "b.png", "A.BIN"}, "--png given twice"},
        {{"--ice", "--ice", "A.BIN"}, "--ice given twice"},
        {{"--pngx", "A.BIN"}, "unknown option --pngx"},
    };
    for (const auto& [words, problem] : cases) {
        EXPECT_EQ(read(words).problem, problem);
    }
}

} // namespace
} // namespace screenlift
