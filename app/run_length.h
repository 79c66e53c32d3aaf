#pragma once

// The decode pass of a run-length picture (formats/run_length_format.h) into
// scratch pixels, for any input.
//
// Its plain form reads every run word of every row in turn and writes every
// pixel: reference_scratch in tests/support/reference_decoder.h. The
// differential test tests/app/bitmap_differential_test.cpp holds the two
// together on generated pictures made to meet every shortcut below, and
// fuzz/fuzz_bitmap.cpp on any input. What this form adds keeps its cost
// linear in the size of the file however the run lists overlap: a memo of
// the walks (app/walk_memo.h), so that a row whose list joins an earlier
// row's copies what that walk gave, and stretches of zero-length runs past
// the noted positions taken in one step.

#include "app/input_bytes.h"
#include "app/pixel_bits.h"
#include "app/run_state.h"

#include <cstdint>

namespace screenlift {

struct BitmapDimensions {
    std::int64_t height = 0;
    std::int64_t width = 0;
};

// H and W from the first four bytes on channel 1 (0 past the end).
BitmapDimensions read_bitmap_dimensions(RunState& state);

// The pixels of a decode pass: all rows back to back from position 1.
struct DecodedRows {
    PixelBits pixels;         // positions 1 to the limit asked for
    std::int64_t decoded = 0; // how many of them the rows reached
};

// The decode pass over the `height` rows of the run-length bitmap open on
// channel 1, with a "Decompressing row <r>" line per row. Returns positions 1
// to `limit` of the decoded pixels, 0 where no decoded pixel lands: exactly
// what expanding every run of every row in order gives, for inputs of any
// size. The rows reach every position up to `decoded` and none after it.
// Pixels beyond the limit are not kept. A run list that reaches the end of
// the file without an end-of-row word ends its row there; a row offset past
// the end reads as 0. Raises "Overflow" for a run list that reaches past
// 32-bit positions. Channel 1 stays open.
DecodedRows decode_rows(RunState& state, std::int64_t height, std::int64_t limit);

} // namespace screenlift
