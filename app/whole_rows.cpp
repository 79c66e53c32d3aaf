#include "app/whole_rows.h"

#include "app/pixel_bits.h"
#include "formats/bmp_reader.h"
#include "formats/run_length_format.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

namespace screenlift {
namespace {

constexpr std::int64_t kOffsets = 65536; // every offset a 16-bit row offset word can name
constexpr std::uint64_t kHighBit = std::uint64_t{1} << 63U;

// The little-endian word at `at`.
std::uint64_t word_at(const std::uint8_t* at) {
    return at[0] | (std::uint64_t{at[1]} << 8U);
}

// A row's pixels as the places where its value changes: bit 63 - i % 64 of
// word i / 64 is set when an odd number of runs end at pixel i (counted from
// 0), so that the pixel there is the parity of the bits up to it. Each run
// touches one bit of one word, whatever its length, and the word being
// filled is held in a register: the walk has no store that the next run
// waits on.
//
// The run list at `offset` of the file (`length` bytes, the end mark after
// them) goes into `changes`, all 0 before. Returns how many words the walk
// read, or -1 unless the list ends with an end-of-row word inside the file
// after exactly `width` pixels.
std::int64_t decode_list(const std::uint8_t* file, std::int64_t length, std::int64_t offset,
                         std::uint64_t width, std::uint64_t* changes) {
    if (offset + 1 >= length) {
        return -1;
    }
    const std::uint8_t* at = file + offset;
    std::uint64_t pixels = 0;
    std::uint64_t index = 0;
    std::uint64_t held = 0;
    for (;;) {
        const std::uint64_t word = word_at(at);
        at += 2;
        if (is_end_of_row(static_cast<std::uint32_t>(word))) {
            break;
        }
        pixels += word;
        if (pixels > width) {
            return -1;
        }
        // Stored every time, so that leaving a word needs no test: a word is
        // only ever stored in full or in part of what it ends up holding.
        changes[index] = held;
        const std::uint64_t to = pixels / 64;
        held = to == index ? held : 0;
        held ^= kHighBit >> (pixels % 64);
        index = to;
    }
    changes[index] = held;
    const std::int64_t end = at - file; // just past the end-of-row word
    if (end > length || pixels != width) {
        return -1;
    }
    return (end - offset) / 2;
}

// The row of `changes` as a BMP holds it, `stride` bytes (a multiple of 4)
// at `out`; the words it takes are all 0 again after it.
void put_row(std::uint64_t* changes, std::int64_t stride, std::uint8_t* out) {
    std::uint64_t before = 0; // all 1 when the pixel before the word is 1
    const auto next_word = [&] {
        std::uint64_t bits = *changes;
        *changes++ = 0;
        // Each bit becomes the parity of itself and the bits above it.
        bits ^= bits >> 1U;
        bits ^= bits >> 2U;
        bits ^= bits >> 4U;
        bits ^= bits >> 8U;
        bits ^= bits >> 16U;
        bits ^= bits >> 32U;
        bits ^= before;
        before = 0 - (bits & 1U);
        return bits;
    };
    std::int64_t byte = 0;
    for (; byte + 8 <= stride; byte += 8) {
        put_big_endian(next_word(), out + byte);
    }
    if (byte < stride) {
        std::uint8_t last[8];
        put_big_endian(next_word(), last);
        std::memcpy(out + byte, last, 4);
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

// Starts on a 64-byte line, so that its loops lie the same way in the
// processor's lines whatever code comes before it: where they lay moved
// the pictures' time by 3 to 5%.
__attribute__((aligned(64))) bool decode_whole_rows(std::span<const std::uint8_t> file,
                                                    std::int64_t height, std::int64_t width,
                                                    std::span<std::uint8_t> rows) {
    // A row is counted in 16 bits, as the file counts them.
    assert(whole_rows_possible(height, width) && height < kOffsets);
    assert(rows.size() == static_cast<std::size_t>(height * row_stride(width)));
    [[maybe_unused]] const std::uint8_t* const end_mark = file.data() + file.size();
    assert(std::all_of(end_mark, end_mark + kWholeRowsEndMark,
                       [](std::uint8_t byte) { return byte == 255; }));
    const auto length = static_cast<std::int64_t>(file.size());
    if (length < 4 + 2 * height) {
        return false;
    }
    const std::int64_t stride = row_stride(width);
    const auto row_width = static_cast<std::uint64_t>(width);
    std::vector<std::uint64_t> changes(row_width / 64 + 1);
    // Per offset: whether a row named it yet, and then which row (counted
    // from 0), whose BMP row every later one copies. Only offsets that rows
    // name are ever set or read, and the even ones (where lists lie in a
    // file made word by word) come first, so that a picture's rows touch
    // half the pages they would in offset order.
    std::vector<std::uint64_t> named(kOffsets / 64);
    const auto first_row = std::make_unique_for_overwrite<std::uint16_t[]>(kOffsets);
    // Lists that do not overlap hold fewer words than the file; each walk
    // stops at the end mark, so however they overlap, no more than half as
    // many again are read before the picture is given up.
    std::int64_t words = length;
    for (std::int64_t row = 0; row < height; ++row) {
        const std::int64_t offset = static_cast<std::int64_t>(word_at(file.data() + 4 + 2 * row));
        std::uint8_t* out = rows.data() + (height - 1 - row) * stride;
        const auto slot = static_cast<std::size_t>(offset % 2 * (kOffsets / 2) + offset / 2);
        std::uint64_t& seen = named[slot / 64];
        const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
        if ((seen & bit) != 0) {
            copy_row(rows.data() + (height - 1 - first_row[slot]) * stride, out, stride);
            continue;
        }
        const std::int64_t read =
            decode_list(file.data(), length, offset, row_width, changes.data());
        words -= read;
        if (read < 0 || words < 0) {
            return false;
        }
        put_row(changes.data(), stride, out);
        // The word of a change at the width itself, past the row's pixels
        // when W is a multiple of 64.
        changes.back() = 0;
        seen |= bit;
        first_row[slot] = static_cast<std::uint16_t>(row);
    }
    return true;
}

} // namespace screenlift
