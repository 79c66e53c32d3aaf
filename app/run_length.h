#pragma once

// Run-length bitmaps: 16-bit little-endian words. Offset 0 holds the height H,
// offset 2 the width W, offset 4 a table of H row offsets, each naming where
// that row's run list starts. A run list is a sequence of run lengths of
// alternating pixel values, 0 first, ended by a word whose high byte is 255.
// A run of length 0 writes nothing but still switches the value.

#include "app/run_state.h"

#include <cstdint>
#include <vector>

namespace screenlift {

constexpr std::int64_t kMaxRowPixels = 65535;

struct BitmapDimensions {
    std::int64_t height = 0;
    std::int64_t width = 0;
};

// H and W from the first four bytes on channel 1 (0 past the end).
BitmapDimensions read_bitmap_dimensions(RunState& state);

// The decode pass. Expands the rows into the scratch pixels, one byte of 0 or
// 1 per pixel, all rows back to back from position 1, with a
// "Decompressing row <r>" line per row; then closes channel 1. A scratch
// pixel file "TEMP.000" left by an earlier run is opened on channel 3 (never
// emptied), its bytes show where no decoded pixel lands, it is written over
// with the decoded pixels and left open for the caller to delete; when there
// is none, none is made and channel 3 stays closed.
//
// Only positions 1 to `read_limit`, the ones the pack pass reads, are kept:
// `scratch` comes back holding exactly them, the decoded pixels over what the
// scratch file held before (0 past its end). Pixels beyond are only counted,
// and once the decoded pixels pass the limit no later row can change what is
// kept, so their run lists are not walked.
//
// A run list that reaches the end of the file without an end-of-row word
// ends its row there. A row offset past the end reads as 0.
void decode_rows(RunState& state, std::int64_t height, std::int64_t read_limit,
                 std::vector<std::uint8_t>& scratch);

} // namespace screenlift
