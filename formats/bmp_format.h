#pragma once

// The BMP, stated once for the reader and the writers. Every field is
// little-endian, at a 0-based offset from the start of the file:
//
//    0  "BM"
//    2  the file's size (32 bits)
//   10  the offset of the first stored row (32 bits)
//   14  the info header's size (32 bits): 40 for a BITMAPINFOHEADER, more
//       for the later ones, 12 for the OS/2 header
//   18  the width (signed, 32 bits)
//   22  the height (signed, 32 bits; negative: the rows are stored top-down)
//   26  the colour planes (16 bits, 1)
//   28  the bits per pixel (16 bits): 1, 4, 8, 16, 24 or 32
//   30  the compression (32 bits): 0 none, 1 RLE8 (8 bits), 2 RLE4 (4 bits),
//       3 bit fields (16 or 32 bits)
//   34  the size of the rows (32 bits)
//   46  the number of palette entries used (32 bits, 0 for all)
//   54  with bit fields: the red, green and blue masks (32 bits each), in the
//       header when it is longer than 40 bytes and right after it when not;
//   66  and the alpha mask, in a header of 56 bytes or more
//
// The palette follows the info header (and the masks after a 40-byte one),
// 4 bytes an entry: blue, green, red, 0; only 1-, 4- and 8-bit BMPs have one.
// Each row is stored padded to a multiple of 4 bytes; the rows are stored
// bottom-up unless the height is negative. A pixel of 1, 4 or 8 bits is the
// index of its palette entry, the first pixel in the highest bits of its
// byte. One of 24 bits is its blue, green and red bytes; one of 16 or 32
// bits a little-endian word whose masks pick its channels (without bit
// fields 16 bits are 5 each of red, green, blue from the high end, and 32
// bits are blue, green, red and an unused byte).
//
// RLE8 and RLE4 rows are stored bottom-up as pairs of bytes: a count n > 0
// and a byte give n pixels of that byte's index (RLE4: of its high and low
// nibble in turn); 0 and then 0 ends a row, 0 1 ends the picture, 0 2 dx dy
// moves dx pixels right and dy rows up, leaving the pixels passed at index
// 0; 0 and n >= 3 are followed by n indices as they are (RLE4: in nibbles),
// padded to an even number of bytes.
//
// The run's BMPs are 1-bit, with the 40-byte header and a two-entry palette:
// 62 bytes before the rows.

#include <cstdint>

namespace screenlift {

constexpr std::int64_t kBmpFileHeaderBytes = 14;
constexpr std::int64_t kBmpInfoHeaderBytes = 40;
constexpr std::int64_t kBmpCoreHeaderBytes = 12;
constexpr std::int64_t kBmpPaletteEntryBytes = 4;
// The headers and palette of a 1-bit BMP with a 40-byte info header.
constexpr std::int64_t kOneBitBmpHeaderBytes =
    kBmpFileHeaderBytes + kBmpInfoHeaderBytes + 2 * kBmpPaletteEntryBytes;
static_assert(kOneBitBmpHeaderBytes == 62);

constexpr std::int64_t kBmpFileSizeField = 2;
constexpr std::int64_t kBmpPixelOffsetField = 10;
constexpr std::int64_t kBmpHeaderSizeField = 14;
constexpr std::int64_t kBmpWidthField = 18;
constexpr std::int64_t kBmpHeightField = 22;
constexpr std::int64_t kBmpPlanesField = 26;
constexpr std::int64_t kBmpBitsPerPixelField = 28;
constexpr std::int64_t kBmpCompressionField = 30;
constexpr std::int64_t kBmpImageSizeField = 34;
constexpr std::int64_t kBmpColoursUsedField = 46;
constexpr std::int64_t kBmpMasksField = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
constexpr std::int64_t kBmpMaskBytes = 12;            // red, green and blue
constexpr std::int64_t kBmpAlphaMaskHeaderBytes = 56; // the shortest header with an alpha mask
// Palette entry 0 and 1 of a BMP with a 40-byte info header.
constexpr std::int64_t kBmpPaletteField = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;

// Bytes per row of a 1-bit BMP: 4 for every started 32 pixels.
constexpr std::int64_t row_stride(std::int64_t width) {
    return 4 * ((width + 31) / 32);
}

// Bytes per stored row of an uncompressed BMP of `bits` bits a pixel.
constexpr std::int64_t row_stride(std::int64_t width, int bits) {
    return 4 * ((width * bits + 31) / 32);
}

} // namespace screenlift
