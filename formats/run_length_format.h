#pragma once

// The run-length picture, read by the run and written by `pack`. It is made
// of 16-bit little-endian words (low byte first); an offset counts bytes
// from 0 at the start of the file:
//
//   offset 0          height H, the number of rows
//   offset 2          width W, the pixels of a row
//   offset 4          the row offset table: H words, row r's (r from 0) at
//                     4 + 2r, each the offset of that row's run list
//   anywhere after    the run lists, in any order; rows may name the same one
//
// A run list is read word by word from its offset. A word whose high byte is
// 255 (any word from kEndOfRow up, whatever its low byte) ends the row; any
// other word n is a run of n pixels. The pixel value switches before every
// run and is 1 before the first, so a row's runs are of 0, 1, 0, ... and a
// row that starts with a 1 starts with a run of length 0, which writes no
// pixel. In a well-formed picture every row's runs add up to W; nothing in
// the file says whether they do.

#include <cstdint>

namespace screenlift {

// The least word that ends a row, and the one a writer puts there.
constexpr std::uint16_t kEndOfRow = 0xFF00;

// The longest run one word can hold; a longer one is written as several
// runs with runs of length 0 between them.
constexpr std::uint16_t kLargestRun = kEndOfRow - 1;

// Whether a run list's word ends the row.
constexpr bool is_end_of_row(std::uint32_t word) {
    return word >= kEndOfRow;
}

} // namespace screenlift
