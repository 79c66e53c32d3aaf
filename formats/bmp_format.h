#pragma once

// The 1-bit uncompressed BMP, stated once for the reader and the writers.
// Every field is little-endian, at a 0-based offset from the start of the
// file:
//
//    0  "BM"
//    2  the file's size (32 bits)
//   10  the offset of the first stored row (32 bits)
//   14  the info header's size (32 bits): 40 for a BITMAPINFOHEADER, more
//       for the later ones, 12 for the OS/2 header
//   18  the width (signed, 32 bits)
//   22  the height (signed, 32 bits; negative: the rows are stored top-down)
//   26  the colour planes (16 bits, 1)
//   28  the bits per pixel (16 bits)
//   30  the compression (32 bits, 0 for none)
//   34  the size of the rows (32 bits)
//   46  the number of palette entries used (32 bits, 0 for all)
//
// The palette follows the info header, 4 bytes an entry: blue, green, red,
// 0. Each row is stored padded to a multiple of 4 bytes, the first pixel in
// the highest bit of its byte, each pixel the index of its palette entry;
// the rows are stored bottom-up unless the height is negative. The run's
// BMPs have the 40-byte header and a two-entry palette: 62 bytes before the
// rows.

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
// Palette entry 0 and 1 of a BMP with a 40-byte info header.
constexpr std::int64_t kBmpPaletteField = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;

// Bytes per row of a 1-bit BMP: 4 for every started 32 pixels.
constexpr std::int64_t row_stride(std::int64_t width) {
    return 4 * ((width + 31) / 32);
}

} // namespace screenlift
