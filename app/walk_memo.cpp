/*
 * Lets a row whose run list joins one walked before copy pixels instead of walking again. The
 * constructor marks the row starts in a bitmap and makes one note per distinct start. A walk then
 * runs from begin_walk to end_walk, asking next_start where to look and note_at for the note
 * there; copy_earlier_walk turns a filled note back into pixels.
 */
#include "app/walk_memo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace screenlift {
namespace {

constexpr std::int64_t kRowStartLimit = 65536;
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
// The positions of each parity among the 64 of a word.
constexpr std::array<std::uint64_t, 2> kParityBits{0x5555555555555555U, 0xAAAAAAAAAAAAAAAAU};
// Bit 0 holds the pixel value and bits 1 to 32 the next pixel, so walk numbers begin at bit 33.
constexpr unsigned kWalkShift = 33;
constexpr std::uint64_t kPixelMask = 0xFFFFFFFFU;

} // namespace

// The extra word gives position m_limit itself a bit: a limit of 65536 needs word 1024, hence 1025
// words.
WalkMemo::WalkMemo(InputBytes& input, std::int64_t rows)
    : m_limit(std::min<std::int64_t>(kRowStartLimit, input.length())),
      m_words(static_cast<std::size_t>(m_limit / 64 + 1)), m_starts(m_words), m_ranks(m_words),
      m_next(2 * m_words) {
    m_ends.reserve(static_cast<std::size_t>(rows));
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::int64_t start = input.word_at(5 + 2 * row) + 1;
        if (start <= m_limit) {
            m_starts[static_cast<std::size_t>(start / 64)] |= std::uint64_t{1} << (start % 64);
        }
    }
    std::uint32_t rank = 0;
    for (std::size_t index = 0; index < m_words; ++index) {
        m_ranks[index] = rank;
        rank += static_cast<std::uint32_t>(std::popcount(m_starts[index]));
    }
    m_notes.assign(rank, 0);
    // Scanning from the last word down lets each entry name the nearest word at or after it with a
    // start of that parity.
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

// The size is taken after the push, so the first walk is number 1 and no passage note equals 0,
// the mark of an unvisited start.
std::uint64_t WalkMemo::begin_walk() {
    m_ends.push_back(0);
    return static_cast<std::uint64_t>(m_ends.size()) << kWalkShift;
}

void WalkMemo::end_walk(std::int64_t next_pixel) {
    m_ends.back() = static_cast<std::uint32_t>(next_pixel);
}

std::int64_t WalkMemo::next_start(std::int64_t position) const {
    if (position > m_limit) {
        return kNone;
    }
    const std::uint64_t parity = kParityBits[static_cast<std::size_t>(position & 1)];
    auto index = static_cast<std::size_t>(position / 64);
    // Drops starts before the position: for 70, bits 0 to 5 of word 1 are cleared.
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

// The position must be a marked start. With starts at 5, 9 and 70, position 70 has rank 2 and gets
// m_notes[2].
std::uint64_t& WalkMemo::note_at(std::int64_t position) {
    const auto index = static_cast<std::size_t>(position / 64);
    const std::uint64_t before = m_starts[index] & ((std::uint64_t{1} << (position % 64)) - 1);
    return m_notes[m_ranks[index] + static_cast<std::uint32_t>(std::popcount(before))];
}

std::uint64_t WalkMemo::passage_note(std::uint64_t walk, std::uint8_t value,
                                     std::int64_t next_pixel) {
    return walk | (static_cast<std::uint64_t>(next_pixel) << 1U) | value;
}

std::int64_t WalkMemo::copy_earlier_walk(std::uint64_t note, std::uint8_t value,
                                         std::int64_t next_pixel, PixelBits& pixels) const {
    const auto from = static_cast<std::int64_t>((note >> 1U) & kPixelMask);
    // Walk numbers start at 1, hence the index less one.
    const std::int64_t count = static_cast<std::int64_t>(m_ends[(note >> kWalkShift) - 1]) - from;
    const CopyValues values = ((value ^ note) & 1U) != 0 ? CopyValues::Inverted : CopyValues::Same;
    // The earlier walk ended before this one began, so its pixels lie
    // wholly before the ones written here.
    pixels.copy_earlier(from, next_pixel, std::min(count, pixels.limit() - (next_pixel - 1)),
                        values);
    // The full count, even when fewer pixels were copied, so that the caller's position passes the
    // limit and later rows are not walked.
    return count;
}

} // namespace screenlift
