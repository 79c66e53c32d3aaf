#include "show/terminal_text.h"

#include "look/code_page_437.h"

namespace screenlift {

static void append_decimal(std::string& out, unsigned value) {
    if (value >= 10) {
        append_decimal(out, value / 10);
    }
    out += static_cast<char>('0' + value % 10);
}

static void append_colour(std::string& out, const char* which, const Rgb& colour) {
    out += which;
    append_decimal(out, colour.red);
    out += ';';
    append_decimal(out, colour.green);
    out += ';';
    append_decimal(out, colour.blue);
}

// One sequence sets everything a cell needs, starting from a reset so that a
// blink does not outlive the cell that asked for it.
static void append_sgr(std::string& out, const CellColours& colours) {
    out += "\x1b[0";
    if (colours.blinks) {
        out += ";5";
    }
    append_colour(out, ";38;2;", kVgaColours[colours.foreground]);
    append_colour(out, ";48;2;", kVgaColours[colours.background]);
    out += 'm';
}

std::string terminal_text(Screen screen, Bit7 bit7) {
    std::string out;
    // About one sequence for every eight cells on a drawn screen.
    out.reserve(screen.size() * 4);
    for (std::size_t row = 0; row < kScreenRows; ++row) {
        // Each line sets its colours afresh, so that any line can be shown on
        // its own (by `head`, `grep` or a pager).
        int last_attribute = -1;
        for (std::size_t column = 0; column < kScreenColumns; ++column) {
            const std::size_t at = (row * kScreenColumns + column) * 2;
            const std::uint8_t attribute = screen[at + 1];
            const CellColours colours = cell_colours(attribute, bit7);
            const int shown = colours.foreground | colours.background << 4 | colours.blinks << 8;
            if (shown != last_attribute) {
                append_sgr(out, colours);
                last_attribute = shown;
            }
            append_utf8(out, screen[at]);
        }
        out += "\x1b[0m\n";
    }
    return out;
}

} // namespace screenlift
