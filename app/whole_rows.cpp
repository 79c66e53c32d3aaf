#include "app/whole_rows.h"

#include "app/pixel_bits.h"
#include "services/bmp_reader.h"

#include <cstring>
#include <memory>
#include <vector>

namespace screenlift {
namespace {

constexpr std::int64_t kOffsets = 65536; // every offset a 16-bit row offset word can name

// The pixels of the run list at `offset` of `file`, from position 1 of
// `pixels` (all 0 before); `words` is what is left of the walk's allowance
// and shrinks by the words read. Returns whether the list ends with an
// end-of-row word inside the file after exactly `width` pixels, within the
// allowance.
bool decode_list(std::span<const std::uint8_t> file, std::int64_t offset, std::int64_t width,
                 PixelBits& pixels, std::int64_t& words) {
    const std::uint8_t* const bytes = file.data();
    const auto length = static_cast<std::int64_t>(file.size());
    const std::int64_t end = width + 1; // the position after the row
    std::int64_t next = 1;
    // The value is 1 before the first run and switches before each, so the
    // runs alternate 0s and 1s, the 0s first; the pixels start as 0.
    for (bool ones = false;; ones = !ones) {
        if (offset + 1 >= length || --words < 0) {
            return false;
        }
        const std::uint8_t high = bytes[offset + 1];
        if (high == 255) {
            return next == end;
        }
        const std::int64_t run = bytes[offset] + 256 * std::int64_t{high};
        offset += 2;
        if (next + run > end) {
            return false;
        }
        if (ones) {
            pixels.set_ones(next, next + run);
        }
        next += run;
    }
}

// `stride` bytes (a multiple of 4) from `from` to `to`.
void copy_row(const std::uint8_t* from, std::uint8_t* to, std::int64_t stride) {
    std::int64_t byte = 0;
    for (; byte + 8 <= stride; byte += 8) {
        std::memcpy(to + byte, from + byte, 8);
    }
    if (byte < stride) {
        std::memcpy(to + byte, from + byte, 4);
    }
}

} // namespace

bool pack_whole_rows(std::span<const std::uint8_t> file, std::int64_t height, std::int64_t width,
                     std::span<std::uint8_t> rows) {
    const auto length = static_cast<std::int64_t>(file.size());
    if (length < 4 + 2 * height) {
        return false;
    }
    const std::int64_t stride = row_stride(width);
    PixelBits pixels(width);
    // Per offset: whether a row named it yet, and then which row (counted
    // from 0), whose BMP row every later one copies. Only offsets that rows
    // name are ever set or read.
    std::vector<std::uint64_t> named(kOffsets / 64);
    const auto first_row = std::make_unique_for_overwrite<std::uint16_t[]>(kOffsets);
    // Lists that do not overlap hold fewer words than the file.
    std::int64_t words = length;
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* entry = file.data() + 4 + 2 * row;
        const std::int64_t offset = entry[0] + 256 * std::int64_t{entry[1]};
        std::uint8_t* out = rows.data() + (height - 1 - row) * stride;
        std::uint64_t& seen = named[static_cast<std::size_t>(offset / 64)];
        const std::uint64_t bit = std::uint64_t{1} << (offset % 64);
        if ((seen & bit) != 0) {
            copy_row(rows.data() +
                         (height - 1 - first_row[static_cast<std::size_t>(offset)]) * stride,
                     out, stride);
            continue;
        }
        pixels.clear();
        if (!decode_list(file, offset, width, pixels, words)) {
            return false;
        }
        std::int64_t byte = 0;
        for (; byte + 8 <= stride; byte += 8) {
            put_big_endian(pixels.sixty_four_from(8 * byte), out + byte);
        }
        if (byte < stride) {
            std::uint8_t last[8];
            put_big_endian(pixels.sixty_four_from(8 * byte), last);
            std::memcpy(out + byte, last, 4);
        }
        seen |= bit;
        first_row[static_cast<std::size_t>(offset)] = static_cast<std::uint16_t>(row);
    }
    return true;
}

} // namespace screenlift
