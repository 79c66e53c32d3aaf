// set_cell FILE.XB ROW COLUMN CHARACTER ATTRIBUTE: sets one cell of an 80x25
// XBin, ROW and COLUMN counted from 0 at the top left, CHARACTER and
// ATTRIBUTE as numbers (0x prefix for hexadecimal). The demo's stand-in for a
// text-art editor: like one, it reads the whole file and saves it anew, with
// the palette, font and non-blink flag it had and without a SAUCE record.

#include "formats/xbin_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The number in `text`, or -1 when it is none or above `largest`.
long number_of(const char* text, long largest) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 0);
    return end == text || *end != '\0' || value < 0 || value > largest ? -1 : value;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: set_cell FILE.XB ROW COLUMN CHARACTER ATTRIBUTE\n", stderr);
        return 2;
    }
    const std::string name = argv[1];
    constexpr auto kLastRow = static_cast<long>(screenlift::kScreenRows) - 1;
    constexpr auto kLastColumn = static_cast<long>(screenlift::kScreenColumns) - 1;
    const long row = number_of(argv[2], kLastRow);
    const long column = number_of(argv[3], kLastColumn);
    const long character = number_of(argv[4], 255);
    const long attribute = number_of(argv[5], 255);
    if (row < 0 || column < 0 || character < 0 || attribute < 0) {
        std::fprintf(stderr,
                     "set_cell: ROW is 0 to %ld, COLUMN 0 to %ld, CHARACTER and ATTRIBUTE 0 to "
                     "255\n",
                     kLastRow, kLastColumn);
        return 2;
    }
    std::ifstream in(name, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "set_cell: %s: cannot read it\n", name.c_str());
        return 1;
    }
    screenlift::XbinReading reading = screenlift::read_xbin(file);
    if (!reading.ok()) {
        std::fprintf(stderr, "set_cell: %s: %s\n", name.c_str(), reading.problem.c_str());
        return 1;
    }
    if (!reading.palette_given || !reading.font_given ||
        reading.font_height != screenlift::kXbinGlyphHeight) {
        std::fprintf(stderr, "set_cell: %s: an XBin without a palette and an 8x16 font\n",
                     name.c_str());
        return 1;
    }
    const auto cell = static_cast<std::size_t>(row) * screenlift::kScreenColumns +
                      static_cast<std::size_t>(column);
    reading.screen[2 * cell] = static_cast<std::uint8_t>(character);
    reading.screen[2 * cell + 1] = static_cast<std::uint8_t>(attribute);
    screenlift::XbinLook look;
    look.palette = reading.palette;
    std::copy(reading.font.begin(), reading.font.end(), look.font.begin());
    const bool non_blink = (file[screenlift::kXbinFlagsOffset] & screenlift::kXbinNonBlink) != 0;
    const std::vector<std::uint8_t> saved = screenlift::write_xbin(
        reading.screen, look,
        non_blink ? screenlift::XbinBit7::NonBlink : screenlift::XbinBit7::Blink);
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(saved.data()),
              static_cast<std::streamsize>(saved.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "set_cell: %s: cannot write it\n", name.c_str());
        return 1;
    }
    return 0;
}
