#pragma once

// XBin, the text-art editors' file of a text screen with its own palette and
// font. Its layout, all numbers little-endian:
//
//   offset  bytes  field
//        0      5  "XBIN" 1Ah
//        5      2  width in cells
//        7      2  height in cells
//        9      1  font height in dots (1 to 32; 16 for the VGA's font)
//       10      1  flags: bit 0 a palette follows, bit 1 a font follows,
//                  bit 2 the cells are compressed, bit 3 the non-blink mode
//                  (attribute bit 7 a bright background), bit 4 a font of
//                  512 characters (attribute bit 3 picks the half)
//       11     48  the palette, when flagged: 16 colours of red, green and
//                  blue, each 0 to 63
//      ...    256  the font, when flagged: 256 (or 512) glyphs of font-height
//     x height     bytes, top row first, the leftmost dot the high bit
//      ...         the cells, row by row, each a character and an attribute
//
// Compressed cells come as runs, each a byte whose top two bits give its
// kind and whose low six bits its count less one (1 to 64 cells):
//   00 raw:       count cells, each its character and its attribute
//   01 character: one character, then the count cells' attributes
//   10 attribute: one attribute, then the count cells' characters
//   11 repeated:  one character and one attribute, for all count cells
// The writer never lets a run cross a row; the reader takes one that does.

#include "formats/text_screen_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace screenlift {

constexpr std::string_view kXbinId = "XBIN\x1A";
constexpr std::size_t kXbinHeaderBytes = 11;
constexpr std::size_t kXbinWidthOffset = 5;
constexpr std::size_t kXbinHeightOffset = 7;
constexpr std::size_t kXbinFontHeightOffset = 9;
constexpr std::size_t kXbinFlagsOffset = 10;

constexpr std::uint8_t kXbinPalette = 0x01;
constexpr std::uint8_t kXbinFont = 0x02;
constexpr std::uint8_t kXbinCompressed = 0x04;
constexpr std::uint8_t kXbinNonBlink = 0x08;
constexpr std::uint8_t kXbin512Characters = 0x10;

constexpr std::size_t kXbinPaletteBytes = 48;
constexpr std::size_t kXbinGlyphHeight = 16; // what this tool writes
constexpr std::size_t kXbinFontBytes = 256 * kXbinGlyphHeight;

// Run kinds, as the top two bits of a run's first byte.
constexpr std::uint8_t kXbinRawRun = 0x00;
constexpr std::uint8_t kXbinCharacterRun = 0x40;
constexpr std::uint8_t kXbinAttributeRun = 0x80;
constexpr std::uint8_t kXbinRepeatedRun = 0xC0;
constexpr std::size_t kXbinLongestRun = 64;

// The only size of screen this tool reads or writes is the text screen's
// (formats/text_screen_format.h).

// The palette and the 8x16 font an XBin carries.
struct XbinLook {
    std::array<std::uint8_t, kXbinPaletteBytes> palette{};
    std::array<std::uint8_t, kXbinFontBytes> font{};
};

// What attribute bit 7 means to a reader of the file.
enum class XbinBit7 { Blink, NonBlink };

// An 80x25 XBin of `screen` (4000 bytes: character, attribute, row by row)
// with `look`'s palette and font (font height 16) and, for
// XbinBit7::NonBlink, the non-blink flag. The cells are compressed, each row
// in the fewest bytes its runs allow, when that is shorter than the 4000
// raw bytes; otherwise they are raw. The compressed flag says which.
std::vector<std::uint8_t> write_xbin(Screen screen, const XbinLook& look, XbinBit7 bit7);

// Whether the bytes start with "XBIN" 1Ah.
bool has_xbin_signature(std::span<const std::uint8_t> file);

// What the 11-byte header at the start of `file` alone says against reading
// it: no signature, another size than 80x25, a font of 512 characters; empty
// when it says none of these (or is cut short).
std::string xbin_header_problem(std::span<const std::uint8_t> file);

struct XbinReading {
    ScreenBytes screen{};
    // Empty when the file was read; otherwise what the file is and what was
    // expected, as a phrase to follow the file's name ("an XBin of 80x50
    // cells; expected 80x25").
    std::string problem;
    bool palette_given = false;
    std::array<std::uint8_t, kXbinPaletteBytes> palette{};
    bool font_given = false;
    std::size_t font_height = 0;
    std::vector<std::uint8_t> font; // 256 glyphs of font_height bytes, when given

    [[nodiscard]] bool ok() const { return problem.empty(); }
};

// Reads an XBin of 80x25 cells, raw or compressed, with or without palette
// and font, and with or without a SAUCE record after it (found as
// find_trailing_sauce finds one; the XBin then lies in the bytes before it).
// Bytes after the cells are not looked at. Refused, with a problem and no
// cells: no signature, another size, a font of 512 characters, a file cut
// short of its header, palette, font or cells, and compressed cells that run
// past the file's end or past the 2000 cells of the screen.
XbinReading read_xbin(std::span<const std::uint8_t> file);

// Which parts of a file's look, where it has them, are not `look`'s: the
// cells mean the same, but the file's own colours or glyphs differ from
// those the screen was made for.
struct XbinLookDifference {
    bool palette = false;
    bool font = false;
};
XbinLookDifference compare_look(const XbinReading& reading, const XbinLook& look);

} // namespace screenlift
