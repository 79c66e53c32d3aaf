#include "app/whole_rows.h"

#include "app/pixel_bits.h"
#include "services/bmp_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace screenlift {
namespace {

constexpr std::int64_t kOffsets = 65536;    // every offset a 16-bit row offset word can name
constexpr std::uint32_t kEndOfRow = 0xFF00; // the least word whose high byte is 255

// A row's pixels as the places where its value changes: bit 63 - i % 64 of
// word i / 64 is set when an odd number of runs end at pixel i (counted from
// 0), so that the pixel there is the parity of the bits up to it. Each run
// touches one bit of one word, whatever its length, and the word being
// filled is held in a register: the walk has no store that the next run
// waits on.
class RowChanges {
public:
    explicit RowChanges(std::uint64_t width) : m_words(width / 64 + 1) {}

    // A run ends at pixel `pixel` (at most the width).
    void change_at(std::uint64_t pixel) {
        const std::uint64_t index = pixel / 64;
        // Stored every time, so that leaving a word needs no test: a word is
        // only ever stored in full or in part of what it ends up holding.
        m_words[m_index] = m_held;
        m_held = index == m_index ? m_held : 0;
        m_held ^= kHighBit >> (pixel % 64);
        m_index = index;
    }

    // The row as a BMP holds it, `stride` bytes (a multiple of 4) at `out`;
    // the changes are all cleared for the next row.
    void put_row(std::uint8_t* out, std::int64_t stride) {
        m_words[m_index] = m_held;
        m_index = 0;
        m_held = 0;
        std::uint64_t before = 0; // all 1 when the pixel before the word is 1
        std::int64_t byte = 0;
        std::uint64_t* word = m_words.data();
        const auto next_word = [&] {
            std::uint64_t bits = *word;
            *word++ = 0;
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
        for (; byte + 8 <= stride; byte += 8) {
            put_big_endian(next_word(), out + byte);
        }
        if (byte < stride) {
            std::uint8_t last[8];
            put_big_endian(next_word(), last);
            std::memcpy(out + byte, last, 4);
        }
        // The word of a change at the width itself, past the row's pixels.
        m_words.back() = 0;
    }

private:
    static constexpr std::uint64_t kHighBit = std::uint64_t{1} << 63U;

    std::vector<std::uint64_t> m_words; // all 0 between rows
    std::uint64_t m_index = 0;
    std::uint64_t m_held = 0;
};

// The run list at `offset` of `file` into `changes` (all clear before);
// `words` is what is left of the walk's allowance and shrinks by the words
// read. Returns whether the list ends with an end-of-row word inside the
// file after exactly `width` pixels, within the allowance.
bool decode_list(std::span<const std::uint8_t> file, std::int64_t offset, std::uint64_t width,
                 RowChanges& changes, std::int64_t& words) {
    const std::uint8_t* const bytes = file.data();
    const auto length = static_cast<std::int64_t>(file.size());
    // A word is read at `offset` while both its bytes lie in the file and the
    // allowance lasts.
    const std::int64_t stop = std::min(length - 1, offset + 2 * words);
    const std::int64_t first = offset;
    std::uint64_t pixels = 0;
    bool whole = false;
    while (offset < stop) {
        const auto word = static_cast<std::uint32_t>(bytes[offset] | (bytes[offset + 1] << 8U));
        offset += 2;
        if (word >= kEndOfRow) {
            whole = pixels == width;
            break;
        }
        pixels += word;
        if (pixels > width) {
            break;
        }
        changes.change_at(pixels);
    }
    words -= (offset - first) / 2;
    return whole;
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
    const auto row_width = static_cast<std::uint64_t>(width);
    RowChanges changes(row_width);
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
        if (!decode_list(file, offset, row_width, changes, words)) {
            return false;
        }
        changes.put_row(out, stride);
        seen |= bit;
        first_row[static_cast<std::size_t>(offset)] = static_cast<std::uint16_t>(row);
    }
    return true;
}

} // namespace screenlift
