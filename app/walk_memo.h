#pragma once

#include "app/input_bytes.h"
#include "app/pixel_bits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace screenlift {

// How many bits of `bits` are set. The baseline x86-64 has no instruction
// for it, and the library's call costs more than these steps.
constexpr unsigned bits_set(std::uint64_t bits) {
    bits -= (bits >> 1U) & 0x5555555555555555U;
    bits = (bits & 0x3333333333333333U) + ((bits >> 2U) & 0x3333333333333333U);
    bits = (bits + (bits >> 4U)) & 0x0F0F0F0F0F0F0F0FU;
    return static_cast<unsigned>((bits * 0x0101010101010101U) >> 56U);
}

// What a run list yields depends only on where it starts, and a walk along
// it passes every position of its parity up to where it ends. So a walk
// notes where its pixels stood at the positions it passes; a later row whose
// walk starts at, or comes to, such a position yields the rest of that
// earlier walk, which is copied from the pixels already decoded (inverted
// when its pixel value differs). Two walks of one parity share the
// positions from the later of their starts on, so the first position a walk
// shares with any earlier one is a row's start: only the positions where
// rows start are noted, and the steps between them cost nothing. Rows start
// within the first 65536 positions; beyond them each parity's positions are
// walked once.
class WalkMemo {
public:
    // For a picture of `rows` rows, whose row offset table `input` holds.
    WalkMemo(InputBytes& input, std::int64_t rows)
        : m_limit(std::min<std::int64_t>(kRowStartLimit, input.length())),
          m_words(static_cast<std::size_t>(m_limit / 64 + 1)), m_starts(m_words), m_ranks(m_words),
          m_next(2 * m_words) {
        m_ends.reserve(static_cast<std::size_t>(rows));
        // The starts of rows one after another mostly fall in one word of
        // the bitmap, which is held in a register until they leave it: the
        // word in memory would make each row wait on the store of the one
        // before.
        std::size_t held_index = 0;
        std::uint64_t held = 0;
        for (std::int64_t row = 0; row < rows; ++row) {
            const std::int64_t start = input.word_at(5 + 2 * row) + 1;
            if (start <= m_limit) {
                const auto index = static_cast<std::size_t>(start / 64);
                if (index != held_index) {
                    m_starts[held_index] |= held;
                    held_index = index;
                    held = 0;
                }
                held |= std::uint64_t{1} << (start % 64);
            }
        }
        m_starts[held_index] |= held;
        std::uint32_t rank = 0;
        for (std::size_t index = 0; index < m_words; ++index) {
            m_ranks[index] = rank;
            rank += bits_set(m_starts[index]);
        }
        m_notes.assign(rank, 0);
        for (std::size_t parity = 0; parity < 2; ++parity) {
            std::size_t next = m_words;
            for (std::size_t index = m_words; index-- > 0;) {
                if ((m_starts[index] & kParityBits[parity]) != 0) {
                    next = index;
                }
                m_next[parity * m_words + index] = static_cast<std::uint32_t>(next);
            }
        }
    }

    // A new walk: its number as its notes hold it.
    std::uint64_t begin_walk() {
        m_ends.push_back(0);
        return static_cast<std::uint64_t>(m_ends.size()) << kWalkShift;
    }
    void end_walk(std::int64_t next_pixel) {
        m_ends.back() = static_cast<std::uint32_t>(next_pixel);
    }
    // The last position noted: positions past it are walked without the memo.
    [[nodiscard]] std::int64_t limit() const { return m_limit; }

    // The first position from `position` on, of its parity, where a row
    // starts; past the limit for none.
    [[nodiscard]] std::int64_t next_start(std::int64_t position) const {
        if (position > m_limit) {
            return kNone;
        }
        const std::uint64_t parity = kParityBits[static_cast<std::size_t>(position & 1)];
        auto index = static_cast<std::size_t>(position / 64);
        std::uint64_t here = m_starts[index] & parity & (~std::uint64_t{0} << (position % 64));
        if (here == 0) {
            if (index + 1 >= m_words) {
                return kNone;
            }
            index = m_next[static_cast<std::size_t>(position & 1) * m_words + index + 1];
            if (index >= m_words) {
                return kNone;
            }
            here = m_starts[index] & parity;
        }
        return static_cast<std::int64_t>(64 * index) + std::countr_zero(here);
    }

    // The note at `position`, a row's start: 0 until a walk passes it, then
    // that walk's number from bit 33, its next pixel position there from
    // bit 1 and its pixel value there in bit 0. A walk is noted only while
    // its pixels are kept, so the next pixel is at most the limit + 1,
    // which bmp_read_limit bounds to well below 2^32.
    std::uint64_t& note_at(std::int64_t position) {
        const auto index = static_cast<std::size_t>(position / 64);
        const std::uint64_t before = m_starts[index] & ((std::uint64_t{1} << (position % 64)) - 1);
        return m_notes[m_ranks[index] + bits_set(before)];
    }

    // The note of a passage of walk `walk` (as begin_walk gave it) with pixel
    // value `value` and the next pixel at `next_pixel`.
    static std::uint64_t passage_note(std::uint64_t walk, std::uint8_t value,
                                      std::int64_t next_pixel) {
        return walk | (static_cast<std::uint64_t>(next_pixel) << 1U) | value;
    }

    // For a position whose `note` says an earlier walk passed it: copies the
    // pixels that walk yielded from there on to `next_pixel` on (as far as
    // `pixels` holds them), inverted when its value there differs from
    // `value`, and returns how many it yielded.
    std::int64_t copy_earlier_walk(std::uint64_t note, std::uint8_t value, std::int64_t next_pixel,
                                   PixelBits& pixels) const {
        const auto from = static_cast<std::int64_t>((note >> 1U) & kPixelMask);
        const std::int64_t count =
            static_cast<std::int64_t>(m_ends[(note >> kWalkShift) - 1]) - from;
        const CopyValues values =
            ((value ^ note) & 1U) != 0 ? CopyValues::Inverted : CopyValues::Same;
        // The earlier walk ended before this one began, so its pixels lie
        // wholly before the ones written here.
        pixels.copy_earlier(from, next_pixel, std::min(count, pixels.limit() - (next_pixel - 1)),
                            values);
        return count;
    }

private:
    static constexpr std::int64_t kRowStartLimit = 65536;
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    // The positions of each parity among the 64 of a word.
    static constexpr std::array<std::uint64_t, 2> kParityBits{0x5555555555555555U,
                                                              0xAAAAAAAAAAAAAAAAU};
    static constexpr unsigned kWalkShift = 33;
    static constexpr std::uint64_t kPixelMask = 0xFFFFFFFFU;

    std::int64_t m_limit;
    std::size_t m_words;
    // Bit p % 64 of word p / 64: whether a row starts at position p.
    std::vector<std::uint64_t> m_starts;
    // Per word: how many starts lie before it, so that each start has its
    // note's index; and per parity, the first word from it on that holds a
    // start of that parity (m_words for none).
    std::vector<std::uint32_t> m_ranks;
    std::vector<std::uint32_t> m_next;
    std::vector<std::uint64_t> m_notes; // per start, lowest position first
    // Per walk of this picture: the next pixel position after it. A walk ends
    // at most one run past the limit, or one earlier walk's count past it,
    // well below 2^32.
    std::vector<std::uint32_t> m_ends;
};

} // namespace screenlift
