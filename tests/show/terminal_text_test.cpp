// The terminal form of a screen, read back cell by cell.

#include "look/code_page_437.h"
#include "show/terminal_text.h"
#include "tests/support/terminal_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace screenlift {
namespace {

using testing::read_terminal_text;
using testing::ShownCell;

using ScreenBytes = std::array<std::uint8_t, kScreenBytes>;

// Every character 0-255 in turn, with random attributes.
ScreenBytes random_screen(unsigned seed) {
    // The seed alone decides the screen, so a failing seed named in the trace brings the same
    // attributes back.
    std::mt19937 random(seed);
    ScreenBytes screen{};
    for (std::size_t cell = 0; cell < kScreenBytes / 2; ++cell) {
        // The cast wraps every 256 cells: cell 255 holds character 255 and cell 256 holds
        // character 0 again.
        screen[cell * 2] = static_cast<std::uint8_t>(cell);
        screen[cell * 2 + 1] = static_cast<std::uint8_t>(random());
    }
    return screen;
}

// Packs a palette entry as 0xRRGGBB: red 255, green 255 and blue 85 give 0xFFFF55.
testing::Colour colour_of(std::uint8_t index) {
    const Rgb& rgb = kVgaColours.at(index);
    return static_cast<testing::Colour>(rgb.red << 16 | rgb.green << 8 | rgb.blue);
}

TEST(TerminalText, EveryCellShowsItsCharacterAndColours) {
    for (const Bit7 bit7 : {Bit7::Blink, Bit7::BrightBackground}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::to_string(seed) + (bit7 == Bit7::Blink ? " blink" : " bright"));
            const ScreenBytes screen = random_screen(seed);
            const std::string text = terminal_text(screen, bit7);
            const auto shown = read_terminal_text(text);
            // A failure here ends the test before the loops index rows that were not read.
            ASSERT_EQ(shown.error, "");
            ASSERT_EQ(shown.lines.size(), kScreenRows);
            for (std::size_t row = 0; row < kScreenRows; ++row) {
                ASSERT_EQ(shown.lines[row].size(), kScreenColumns) << "row " << row;
                for (std::size_t column = 0; column < kScreenColumns; ++column) {
                    const std::size_t at = (row * kScreenColumns + column) * 2;
                    const std::uint8_t attribute = screen[at + 1];
                    const bool bright = bit7 == Bit7::BrightBackground;
                    // The shift binds before the mask. Attribute 0x9E gives 9: blink mode keeps
                    // the low three bits, colour 1, while bright mode keeps all four, colour 9.
                    const auto background =
                        static_cast<std::uint8_t>(attribute >> 4 & (bright ? 0x0F : 0x07));
                    const ShownCell expected{kCodePage437[screen[at]], colour_of(attribute & 0x0F),
                                             colour_of(background), !bright && attribute >= 0x80};
                    ASSERT_EQ(shown.lines[row][column], expected)
                        << "row " << row << " column " << column;
                }
            }
        }
    }
}

TEST(TerminalText, EachLineEndsWithAResetAndALineFeed) {
    const ScreenBytes screen = random_screen(9);
    const std::string text = terminal_text(screen, Bit7::Blink);
    std::size_t line_start = 0;
    for (std::size_t row = 0; row < kScreenRows; ++row) {
        const std::size_t end = text.find('\n', line_start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(text.substr(end - 4, 5), "\x1b[0m\n") << "row " << row;
        line_start = end + 1;
    }
    // Nothing may follow the last row's line feed.
    EXPECT_EQ(line_start, text.size());
}

TEST(TerminalText, TheExactFormOfALine) {
    // Cells not set below stay character 0 with attribute 0, which must come out as black-on-black
    // spaces.
    ScreenBytes screen{};
    screen[0] = 'A';
    screen[1] = 0x9E; // blinking yellow on blue
    // 0x1B is also the escape byte; sent raw it would start a control sequence, so the arrow
    // U+2190 is expected.
    screen[2] = 0x1B;
    screen[3] = 0x9E;
    screen[4] = 'b';
    screen[5] = 0x07;
    const std::string text = terminal_text(screen, Bit7::Blink);
    const std::string first_line = text.substr(0, text.find('\n') + 1);
    // The first two cells share an attribute, so one colour sequence serves both. Each sequence
    // opens with 0, which clears the blink before the third cell. The 77 spaces are the 80 columns
    // less the three cells set.
    EXPECT_EQ(first_line, "\x1b[0;5;38;2;255;255;85;48;2;0;0;170mA\u2190"
                          "\x1b[0;38;2;170;170;170;48;2;0;0;0mb"
                          "\x1b[0;38;2;0;0;0;48;2;0;0;0m" +
                              std::string(77, ' ') + "\x1b[0m\n");
    // With bit 7 as brightness, 0x9E loses the 5 for blink and its background becomes colour 9.
    const std::string bright = "\x1b[0;38;2;255;255;85;48;2;85;85;255mA";
    EXPECT_EQ(terminal_text(screen, Bit7::BrightBackground).substr(0, bright.size()), bright);
}

} // namespace
} // namespace screenlift
