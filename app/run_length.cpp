#include "app/run_length.h"

#include "app/input_bytes.h"
#include "app/walk_memo.h"
#include "services/run_length_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace screenlift {
namespace {

// One row's walk along its run list from `word` (1-based), whose passage
// there its caller has noted when `word` is noted at all, the pixel value
// starting at 1 and switching before each run; pixels go to `next_pixel` on
// and are kept as far as `pixels` holds them. Returns the next pixel
// position after the row. The walk stops at an end-of-row word, at the end
// of the file, once the kept pixels are passed, or where an earlier walk
// takes over.
std::int64_t walk_row(InputBytes& input, WalkMemo& memo, std::uint64_t walk, std::int64_t word,
                      std::int64_t next_pixel, PixelBits& pixels) {
    const std::int64_t limit = pixels.limit();
    const std::int64_t length = input.length();
    std::uint8_t value = 1;
    // Through the noted positions, which lie in the first block: the bytes
    // are read in place.
    const std::int64_t noted = memo.limit();
    const std::uint8_t* bytes = input.first_bytes() - 1; // indexed by position
    // The next position where a row starts, the only kind that is noted
    // (the walk's own start is noted by its caller).
    std::int64_t check = memo.next_start(word + 2);
    // A step: at a row's start an earlier walk passed, that walk's pixels
    // end this one (-2); otherwise the passage is noted there, and the run
    // read, -1 for an end-of-row word.
    std::int64_t taken_over = 0;
    const auto passage = [&](std::uint8_t pixel_value) __attribute__((always_inline))
                             ->std::int64_t {
        if (word == check) {
            std::uint64_t& note = memo.note_at(word);
            if (note != 0) {
                taken_over = memo.copy_earlier_walk(note, pixel_value, next_pixel, pixels);
                return -2;
            }
            note = WalkMemo::passage_note(walk, pixel_value, next_pixel);
            check = memo.next_start(word + 2);
        }
        const std::int64_t run =
            bytes[word] + 256 * std::int64_t{bytes[word + 1]}; // 0 past the end
        if (is_end_of_row(static_cast<std::uint32_t>(run))) {
            return -1;
        }
        word += 2;
        return run;
    };
    // The value is 1 before the first run and switches before each, so the
    // runs alternate 0s and 1s; two at a time they need no value kept.
    for (;;) {
        if (word > noted || next_pixel > limit) {
            break;
        }
        const std::int64_t zeros = passage(1);
        if (zeros < 0) {
            return next_pixel + (zeros == -2 ? taken_over : 0);
        }
        next_pixel += zeros;
        if (word > noted || next_pixel > limit) {
            value = 0;
            break;
        }
        const std::int64_t ones = passage(0);
        if (ones < 0) {
            return next_pixel + (ones == -2 ? taken_over : 0);
        }
        // The pixels start as 0, so only the runs of 1 are written.
        pixels.set_ones(next_pixel, std::min(next_pixel + ones, limit + 1));
        next_pixel += ones;
    }
    while (word <= length && next_pixel <= limit) {
        const auto [low, high] = input.pair_at(word);
        const std::int64_t run = low + 256 * std::int64_t{high};
        if (is_end_of_row(static_cast<std::uint32_t>(run))) {
            break;
        }
        if (run == 0) {
            // A stretch of zero-length runs only flips the value. (A last
            // zero byte whose high byte lies past the end is one such run
            // too.)
            const std::int64_t end = input.next_nonzero(word);
            const std::int64_t runs = std::max<std::int64_t>(1, (end - word) / 2);
            value = static_cast<std::uint8_t>(value ^ (runs & 1));
            word += 2 * runs;
            continue;
        }
        word += 2;
        value = static_cast<std::uint8_t>(value ^ 1);
        if (value != 0) {
            pixels.set_ones(next_pixel, std::min(next_pixel + run, limit + 1));
        }
        next_pixel += run;
    }
    return next_pixel;
}

} // namespace

BitmapDimensions read_bitmap_dimensions(RunState& state) {
    std::array<std::uint8_t, 4> words{};
    state.channels.read_at(kInputChannel, 1, words);
    return BitmapDimensions{words[0] + 256 * std::int64_t{words[1]},
                            words[2] + 256 * std::int64_t{words[3]}};
}

// The pixels of all rows follow each other, so a row starts where the one
// before it ended. Once they pass the limit no later row can change what is
// kept, so the run lists of later rows are not walked; only their lines are
// printed.
DecodedRows decode_rows(RunState& state, std::int64_t height, std::int64_t limit) {
    Console& console = state.console;
    DecodedRows out{PixelBits(limit), 0};
    InputBytes input(state.channels);
    // When the whole file fits the first block, nothing between one row's
    // line and the next can fail or be seen once the first row has read it,
    // so the lines go out together after the rows.
    const bool lines_after = input.fits_first_block();
    // Made before the first row's walk, where it would be made anyway, so
    // that nothing in the rows' walks can fail.
    std::optional<WalkMemo> memo;
    if (height > 0 && limit > 0) {
        memo.emplace(input, height);
    }
    std::int64_t next_pixel = 1;  // position of the next pixel, never reset
    std::int64_t table_entry = 5; // position of the next row offset word
    for (std::int64_t row = 1; row <= height; ++row) {
        if (next_pixel <= limit) {
            const std::int64_t word = input.word_at(table_entry) + 1;
            // A row that starts where an earlier walk passed repeats the rest
            // of it (the value is 1 at a row's start) and notes nothing, so
            // it needs no walk of its own. Otherwise its walk's first passage
            // is noted here.
            std::uint64_t* start = word <= memo->limit() ? &memo->note_at(word) : nullptr;
            if (start != nullptr && *start != 0) {
                next_pixel += memo->copy_earlier_walk(*start, 1, next_pixel, out.pixels);
            } else {
                const std::uint64_t walk = memo->begin_walk();
                if (start != nullptr) {
                    *start = WalkMemo::passage_note(walk, 1, next_pixel);
                }
                next_pixel = walk_row(input, *memo, walk, word, next_pixel, out.pixels);
                memo->end_walk(next_pixel);
            }
        }
        table_entry += 2;
        if (!lines_after) {
            console.print_progress("Decompressing row", row);
        }
    }
    if (lines_after) {
        console.print_progress_lines("Decompressing row", 1, height);
    }
    out.decoded = std::min(next_pixel - 1, limit);
    return out;
}

} // namespace screenlift
