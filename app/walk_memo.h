#pragma once

#include "app/input_bytes.h"
#include "app/pixel_bits.h"

#include <cstdint>
#include <vector>

namespace screenlift {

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
    WalkMemo(InputBytes& input, std::int64_t rows);

    // A new walk: its number as its notes hold it.
    std::uint64_t begin_walk();
    // The end of the walk begun last: the position of the pixel after it.
    void end_walk(std::int64_t next_pixel);
    // The last position noted: positions past it are walked without the memo.
    [[nodiscard]] std::int64_t limit() const { return m_limit; }

    // The first position from `position` on, of its parity, where a row
    // starts; past the limit for none.
    [[nodiscard]] std::int64_t next_start(std::int64_t position) const;

    // The note at `position`, a row's start: 0 until a walk passes it, then
    // that walk's number from bit 33, its next pixel position there from
    // bit 1 and its pixel value there in bit 0. A walk is noted only while
    // its pixels are kept, so the next pixel is at most the pixel limit + 1,
    // which bmp_read_limit bounds to well below 2^32.
    std::uint64_t& note_at(std::int64_t position);

    // The note of a passage of walk `walk` (as begin_walk gave it) with pixel
    // value `value` and the next pixel at `next_pixel`.
    static std::uint64_t passage_note(std::uint64_t walk, std::uint8_t value,
                                      std::int64_t next_pixel);

    // For a position whose `note` says an earlier walk passed it: copies the
    // pixels that walk yielded from there on to `next_pixel` on (as far as
    // `pixels` holds them), inverted when its value there differs from
    // `value`, and returns how many it yielded.
    std::int64_t copy_earlier_walk(std::uint64_t note, std::uint8_t value, std::int64_t next_pixel,
                                   PixelBits& pixels) const;

private:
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
    // at most one run past the pixel limit, or one earlier walk's count past
    // it, well below 2^32.
    std::vector<std::uint32_t> m_ends;
};

} // namespace screenlift
