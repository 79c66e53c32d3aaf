#pragma once

// The scratch pixels of one picture, a bit each: positions 1 to `limit`,
// all 0 to begin with. Position p is bit 63 - (p - 1) % 64 of word
// (p - 1) / 64, so that any 64 pixels in a row read as one word with the
// first pixel in the high bit, which is how a BMP row holds them. The words
// run one past the last position, so that such a read never leaves them.
// The members write and read without bounds checks; their preconditions are
// asserted, so that the test builds, which keep assertions, check them.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

namespace screenlift {

// How copy_earlier takes its pixels: as they are, or each 0 as a 1 and each
// 1 as a 0.
enum class CopyValues { Same, Inverted };

class PixelBits {
public:
    explicit PixelBits(std::int64_t limit)
        : m_limit(limit), m_words(static_cast<std::size_t>(limit / 64 + 2)) {}

    [[nodiscard]] std::int64_t limit() const { return m_limit; }

    [[nodiscard]] bool at(std::int64_t position) const {
        assert(position >= 1 && position <= m_limit);
        const std::int64_t index = position - 1;
        return ((m_words[word_of(index)] >> (63 - (index & 63))) & 1U) != 0;
    }

    // Positions `first` to `end` - 1 become 1. They must lie within the
    // limit.
    void set_ones(std::int64_t first, std::int64_t end) {
        assert(first >= 1 && first <= end && end <= m_limit + 1);
        if (first == end) {
            return;
        }
        const std::int64_t begin = first - 1;
        const std::int64_t last = end - 2;
        const std::size_t head = word_of(begin);
        const std::size_t tail = word_of(last);
        const std::uint64_t from_first = kAll >> (begin & 63);
        const std::uint64_t to_last = kAll << (63 - (last & 63));
        if (head == tail) {
            m_words[head] |= from_first & to_last;
            return;
        }
        m_words[head] |= from_first;
        std::fill(m_words.begin() + static_cast<std::ptrdiff_t>(head) + 1,
                  m_words.begin() + static_cast<std::ptrdiff_t>(tail), kAll);
        m_words[tail] |= to_last;
    }

    // The `count` pixels from position `from` on, as `values` says, become
    // those from position `to` on, which are all 0 so far. The source lies
    // wholly before the target (from + count <= to), and the target within
    // the limit.
    void copy_earlier(std::int64_t from, std::int64_t to, std::int64_t count, CopyValues values) {
        const std::uint64_t flip = values == CopyValues::Inverted ? kAll : 0;
        std::int64_t source = from - 1;
        std::int64_t target = to - 1;
        if (count <= 0) {
            return;
        }
        assert(from >= 1 && from + count <= to && to + count - 1 <= m_limit);
        // Up to the target's next word, then whole words, then what is left.
        if ((target & 63) != 0) {
            const std::int64_t take = std::min<std::int64_t>(count, 64 - (target & 63));
            put_bits(target, sixty_four_from(source) ^ flip, take);
            source += take;
            target += take;
            count -= take;
        }
        for (; count >= 64; count -= 64) {
            m_words[word_of(target)] = sixty_four_from(source) ^ flip;
            source += 64;
            target += 64;
        }
        if (count > 0) {
            put_bits(target, sixty_four_from(source) ^ flip, count);
        }
    }

    // The 64 pixels from 0-based index `index` on, the first in the high bit
    // (0 for those past the limit).
    [[nodiscard]] std::uint64_t sixty_four_from(std::int64_t index) const {
        assert(index >= 0 && index < m_limit);
        const std::size_t word = word_of(index);
        const auto shift = static_cast<unsigned>(index & 63);
        // Two steps for the second word, so that a shift of 0 takes none of it.
        return (m_words[word] << shift) | ((m_words[word + 1] >> 1U) >> (63U - shift));
    }

private:
    static constexpr std::uint64_t kAll = ~std::uint64_t{0};

    // The first `count` (1 to 64) of `bits`, high bit first, from 0-based
    // index `index` on, within one word; those pixels are 0 so far.
    void put_bits(std::int64_t index, std::uint64_t bits, std::int64_t count) {
        m_words[word_of(index)] |= (bits & (kAll << (64 - count))) >> (index & 63);
    }

    static std::size_t word_of(std::int64_t index) { return static_cast<std::size_t>(index >> 6); }

    std::int64_t m_limit;
    std::vector<std::uint64_t> m_words;
};

// The eight bytes of `bits` at `out`, the high byte first: 64 pixels as a BMP
// row holds them.
inline void put_big_endian(std::uint64_t bits, std::uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        bits = __builtin_bswap64(bits);
    }
    std::memcpy(out, &bits, sizeof bits);
}

} // namespace screenlift
