#include "app/run_length.h"

#include "app/input_bytes.h"
#include "app/walk_memo.h"
#include "formats/run_length_format.h"

#include <algorithm>
#include <array>
#include <optional>

namespace screenlift {
namespace {

// One row's walk along its run list from position `word`, the pixel value
// starting at 1 and switching before each run; its pixels go to `next_pixel`
// on and are kept as far as `pixels` holds them. Returns the position of the
// pixel after the row. The walk stops at an end-of-row word, at the end of
// the file (a word cut short by it reads its missing byte as 0), once the
// kept pixels are passed, or where an earlier walk takes over.
std::int64_t walk_row(InputBytes& input, WalkMemo& memo, std::int64_t word, std::int64_t next_pixel,
                      PixelBits& pixels) {
    const std::uint64_t walk = memo.begin_walk();
    const std::int64_t limit = pixels.limit();
    std::uint8_t value = 1;
    std::int64_t check = memo.next_start(word); // the next row start this walk comes to
    while (word <= input.length() && next_pixel <= limit) {
        if (word == check) {
            std::uint64_t& note = memo.note_at(word);
            if (note != 0) {
                next_pixel += memo.copy_earlier_walk(note, value, next_pixel, pixels);
                break;
            }
            note = WalkMemo::passage_note(walk, value, next_pixel);
            check = memo.next_start(word + 2);
        }
        const std::uint32_t run = input.word_at(word);
        if (is_end_of_row(run)) {
            break;
        }
        if (run == 0 && word > memo.limit()) {
            // No row starts past the noted positions, so a stretch of
            // zero-length runs there, which only flips the value, is passed
            // in one step.
            const std::int64_t end = input.next_nonzero(word);
            const std::int64_t runs = std::max<std::int64_t>(1, (end - word) / 2);
            value = static_cast<std::uint8_t>(value ^ (runs & 1));
            word += 2 * runs;
            continue;
        }
        word += 2;
        value = static_cast<std::uint8_t>(value ^ 1);
        // The pixels start as 0, so only the runs of 1 are written.
        if (value != 0) {
            pixels.set_ones(next_pixel, std::min(next_pixel + run, limit + 1));
        }
        next_pixel += run;
    }
    memo.end_walk(next_pixel);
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
    DecodedRows out{PixelBits(limit), 0};
    InputBytes input(state.channels);
    // Made before the first row's line, as the first row would read the row
    // offset table anyway.
    std::optional<WalkMemo> memo;
    if (height > 0 && limit > 0) {
        memo.emplace(input, height);
    }
    std::int64_t next_pixel = 1; // never reset between rows
    for (std::int64_t row = 1; row <= height; ++row) {
        if (next_pixel <= limit) {
            const std::int64_t word = input.word_at(5 + 2 * (row - 1)) + 1;
            next_pixel = walk_row(input, *memo, word, next_pixel, out.pixels);
        }
        state.console.print_progress("Decompressing row", row);
    }
    out.decoded = std::min(next_pixel - 1, limit);
    return out;
}

} // namespace screenlift
