/*
 * Turns the bytes of a 1-bit BMP into a top-down array of palette indices. read_bmp works through
 * the file from the front, and its checks come before the reads that depend on them, because the
 * little-endian readers below index the span without testing bounds. A check that fails returns at
 * once with a phrase saying what was found, built by refused and often cut_short; nothing here
 * throws on malformed input by design. Pixels are allocated after the size, palette and row checks
 * have passed.
 */
#include "services/bmp_reader.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace screenlift {
namespace {

constexpr std::int64_t kFileHeaderBytes = 14;
constexpr std::int64_t kInfoHeaderBytes = 40;
constexpr std::int64_t kCoreHeaderBytes = 12;
constexpr std::int64_t kPaletteEntryBytes = 4;

// Field offsets from the start of the file.
constexpr std::int64_t kPixelOffsetField = 10;
constexpr std::int64_t kHeaderSizeField = 14;
constexpr std::int64_t kWidthField = 18;
constexpr std::int64_t kHeightField = 22;
constexpr std::int64_t kPlanesField = 26;
constexpr std::int64_t kBitsPerPixelField = 28;
constexpr std::int64_t kCompressionField = 30;
constexpr std::int64_t kColoursUsedField = 46;

// The caller must already have shown that offset + 3 lies inside the file. The lowest byte comes
// first, so 28 00 00 00 (hex) gives 40.
std::uint32_t u32_at(std::span<const std::uint8_t> file, std::int64_t offset) {
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint32_t>(file[at]) | static_cast<std::uint32_t>(file[at + 1]) << 8U |
           static_cast<std::uint32_t>(file[at + 2]) << 16U |
           static_cast<std::uint32_t>(file[at + 3]) << 24U;
}

std::uint16_t u16_at(std::span<const std::uint8_t> file, std::int64_t offset) {
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8U);
}

// Takes the same 32 bits as two's complement: FF FF FF FF (hex) gives -1. That is how the negative
// height of a top-down file arrives.
std::int32_t i32_at(std::span<const std::uint8_t> file, std::int64_t offset) {
    return static_cast<std::int32_t>(u32_at(file, offset));
}

std::string compression_name(std::uint32_t method) {
    switch (method) {
    case 1:
        return "RLE8";
    case 2:
        return "RLE4";
    case 3:
        return "bit fields";
    case 4:
        return "JPEG";
    case 5:
        return "PNG";
    case 6:
        return "alpha bit fields";
    default:
        return "method " + std::to_string(method);
    }
}

BmpReading refused(std::string problem) {
    return BmpReading{BmpPicture{}, std::move(problem)};
}

// `end` is one past the last byte needed, which is also the smallest file size that would have
// passed.
std::string cut_short(std::string_view what, std::int64_t end, std::size_t size) {
    return "a BMP cut short: " + std::string(what) + " ends at byte " + std::to_string(end) +
           ", the file has " + std::to_string(size) + " bytes";
}

} // namespace

bool has_bmp_signature(std::span<const std::uint8_t> file) {
    return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

BmpReading read_bmp(std::span<const std::uint8_t> file, std::int64_t max_side) {
    const auto size = static_cast<std::int64_t>(file.size());
    if (!has_bmp_signature(file)) {
        return refused("not a BMP (it does not start with \"BM\"); expected a 1-bit BMP");
    }
    // The signature check proves two bytes; 18 are needed to read the header size at bytes 14 to
    // 17, and they cover the pixel offset at 10 to 13 too.
    if (size < kFileHeaderBytes + 4) {
        return refused(cut_short("the file header", kFileHeaderBytes + 4, file.size()));
    }
    // Held in 64 bits, so a header size near 4 GiB cannot wrap when 14 is added and slip past the
    // size check.
    const std::int64_t header_bytes = u32_at(file, kHeaderSizeField);
    if (header_bytes == kCoreHeaderBytes) {
        return refused("a BMP with the 12-byte OS/2 header; expected a BITMAPINFOHEADER "
                       "(40 bytes) or a later header");
    }
    if (header_bytes < kInfoHeaderBytes) {
        return refused("a BMP whose info header is " + std::to_string(header_bytes) +
                       " bytes; expected a BITMAPINFOHEADER (40 bytes) or a later header");
    }
    const std::int64_t palette_offset = kFileHeaderBytes + header_bytes;
    // Once this passes, the file has at least 14 + 40 = 54 bytes, which covers the fixed fields
    // read below, the last of them ending at byte 49.
    if (palette_offset > size) {
        return refused(cut_short("its " + std::to_string(header_bytes) + "-byte info header",
                                 palette_offset, file.size()));
    }

    const std::int64_t width = i32_at(file, kWidthField);
    const std::int64_t signed_height = i32_at(file, kHeightField);
    // The height is widened before its sign is dropped, since -2147483648 has no positive
    // counterpart in 32 bits.
    const std::int64_t height = std::abs(signed_height);
    const std::uint16_t planes = u16_at(file, kPlanesField);
    const std::uint16_t bits = u16_at(file, kBitsPerPixelField);
    const std::uint32_t compression = u32_at(file, kCompressionField);
    if (bits != 1) {
        return refused("a " + std::to_string(bits) + "-bit BMP; expected a 1-bit BMP");
    }
    if (compression != 0) {
        return refused("a compressed BMP (" + compression_name(compression) +
                       "); expected an uncompressed 1-bit BMP");
    }
    if (planes != 1) {
        return refused("a BMP with " + std::to_string(planes) + " colour planes; expected 1");
    }
    if (width < 0) {
        return refused("a BMP of width " + std::to_string(width) + "; expected 0 or more");
    }
    // A caller can lower the limit but not raise it. With both sides at most 2^20, a stride is at
    // most 2^17 bytes and the rows at most 2^37, so the sums below stay well inside 64 bits.
    max_side = std::min(max_side, kMaxBmpSide);
    if (width > max_side || height > max_side) {
        BmpReading too_large =
            refused("a BMP of " + std::to_string(width) + " by " + std::to_string(height) +
                    " pixels; expected at most " + std::to_string(max_side) + " each way");
        too_large.picture.width = width;
        too_large.picture.height = height;
        return too_large;
    }

    // A 1-bit palette holds two entries; a smaller count is taken as given,
    // a larger one only names entries no pixel can use.
    const std::uint32_t colours_used = u32_at(file, kColoursUsedField);
    // A count of 0 means the full palette in this format, so it gives two entries just as 2 does.
    const std::int64_t entries = colours_used == 1 ? 1 : 2;
    const std::int64_t palette_end = palette_offset + entries * kPaletteEntryBytes;
    if (palette_end > size) {
        return refused(cut_short("its palette", palette_end, file.size()));
    }

    const std::int64_t pixel_offset = u32_at(file, kPixelOffsetField);
    if (pixel_offset > size) {
        return refused("a BMP whose pixel data would start at byte " +
                       std::to_string(pixel_offset) + ", past its end (" + std::to_string(size) +
                       " bytes)");
    }
    const std::int64_t stride = row_stride(width);
    // For width 33, height 2 and pixel offset 62, the stride is 8 and the rows end at 62 + 16 =
    // 78. A zero width or height needs no row bytes and gives an empty picture without a problem.
    const std::int64_t pixels_end = pixel_offset + stride * height;
    if (pixels_end > size) {
        return refused(cut_short("its " + std::to_string(height) + " rows of " +
                                     std::to_string(stride) + " bytes from byte " +
                                     std::to_string(pixel_offset),
                                 pixels_end, file.size()));
    }

    BmpReading reading;
    BmpPicture& picture = reading.picture;
    picture.width = width;
    picture.height = height;
    for (std::int64_t i = 0; i < entries; ++i) {
        const auto entry = static_cast<std::size_t>(palette_offset + i * kPaletteEntryBytes);
        // Entries are stored blue, green, red and a fourth byte that is skipped, hence the
        // reversed order.
        picture.palette[static_cast<std::size_t>(i)] =
            BmpColour{file[entry + 2], file[entry + 1], file[entry]};
    }
    picture.pixels.resize(static_cast<std::size_t>(width * height));
    const bool bottom_up = signed_height > 0;
    auto out = picture.pixels.begin();
    for (std::int64_t y = 0; y < height; ++y) {
        // With height 3 stored bottom-up, output row 0 comes from stored row 2 and output row 2
        // from stored row 0.
        const std::int64_t stored_row = bottom_up ? height - 1 - y : y;
        const auto row = file.subspan(static_cast<std::size_t>(pixel_offset + stored_row * stride));
        for (std::int64_t x = 0; x < width; ++x) {
            // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by
            // 5. Padding at the end of a row is left unread.
            const auto byte = row[static_cast<std::size_t>(x / 8)];
            *out++ = static_cast<std::uint8_t>((byte >> (7 - x % 8)) & 1U);
        }
    }
    return reading;
}

} // namespace screenlift
