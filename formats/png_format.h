#pragma once

// PNG, stated once for the reader. Every number is big-endian.
//
// The file is the 8-byte signature 89 "PNG" 0D 0A 1A 0A, then chunks to the
// end chunk. A chunk is its data's length (32 bits, at most 2^31 - 1), its
// type (four ASCII letters; an upper-case first letter marks a chunk a
// reader must understand), the data, and a CRC-32 of the type and the data.
//
// IHDR, first, 13 bytes:
//    0  width (32 bits, 1 to 2^31 - 1)
//    4  height (32 bits, 1 to 2^31 - 1)
//    8  bit depth: bits per sample, or per palette index
//    9  colour type, with the depths it takes:
//         0 grey               1, 2, 4, 8, 16
//         2 red, green, blue   8, 16
//         3 palette index      1, 2, 4, 8
//         4 grey, alpha        8, 16
//         6 red, green, blue, alpha  8, 16
//   10  compression (0: deflate in a zlib stream)
//   11  filter method (0: a filter type byte before each row)
//   12  interlace (0: none, 1: Adam7)
// PLTE, at most one, before the first IDAT: 3 bytes an entry (red, green,
// blue), 1 to 256 entries and no more than the bit depth can index; needed
// for type 3, allowed for 2 and 6, not allowed for 0 and 4.
// tRNS, at most one, after PLTE and before the first IDAT: for type 0 the
// one grey sample that is transparent (16 bits), for type 2 the one colour
// (three 16-bit samples), for type 3 an alpha byte for each of the first
// entries of the palette (the others opaque); not allowed for 4 and 6.
// IDAT, one or more in a row: together one zlib stream of the rows. Each row
// is a filter type byte and the row's pixels packed, the first in the
// highest bits of a byte, a row starting on a byte. The filters take each
// byte with the byte a pixel to the left (a), above (b) and both (c), 0
// where there is none: 0 none, 1 + a, 2 + b, 3 + floor((a + b) / 2),
// 4 + whichever of a, b, c is nearest a + b - c (ties in that order).
// IEND, last, empty.
//
// An Adam7 picture is stored as seven smaller pictures, the passes, one
// after the other, each filtered on its own; a pass of no pixels has no
// rows. Pass p holds the pixels from (x0, y0) every dx columns and dy rows.

#include <array>
#include <cstdint>

namespace screenlift {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::int64_t kPngChunkHeadBytes = 8; // the length and the type
constexpr std::int64_t kPngCrcBytes = 4;
constexpr std::uint32_t kPngMaxLength = 0x7FFFFFFF;
constexpr std::int64_t kPngHeaderBytes = 13;

enum class PngColourType : std::uint8_t {
    Grey = 0,
    Rgb = 2,
    Palette = 3,
    GreyAlpha = 4,
    RgbAlpha = 6,
};

struct Adam7Pass {
    std::int64_t x0;
    std::int64_t y0;
    std::int64_t dx;
    std::int64_t dy;
};

constexpr std::array<Adam7Pass, 7> kAdam7 = {{
    {0, 0, 8, 8},
    {4, 0, 8, 8},
    {0, 4, 4, 8},
    {2, 0, 4, 4},
    {0, 2, 2, 4},
    {1, 0, 2, 2},
    {0, 1, 1, 2},
}};

} // namespace screenlift
