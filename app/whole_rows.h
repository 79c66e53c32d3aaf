#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace screenlift {

// decode_whole_rows reads this many bytes after the file, which must each be
// 255: an end-of-row word that stops a walk at the end of the file without
// a test for it at every word.
constexpr std::size_t kWholeRowsEndMark = 2;

// Whether decode_whole_rows can take a picture of this size at all: at least
// one row, and a width of a whole number of 32 pixels, so that a BMP row
// holds one picture row with no padding bits.
constexpr bool whole_rows_possible(std::int64_t height, std::int64_t width) {
    return height > 0 && width > 0 && width % 32 == 0;
}

// The decode pass and the BMP rows at once, for the pictures that games hold:
// every row's runs add up to exactly W, so every row starts at (r - 1) x W
// and each BMP row is its own row's pixels, whatever the rows before it
// hold. Each distinct run list is then decoded once, and every later row
// that names it copies the BMP row it gave. `file` is the whole run-length
// bitmap (with the end mark after it), whose first four bytes give `height`
// and `width` (for which whole_rows_possible holds); `rows` takes its
// H x S bytes of BMP rows, bottom-up. Returns false for any other picture,
// with `rows` in no particular state: a row that falls short of W or runs
// past it, a run list that reaches the end of the file without an
// end-of-row word, a row offset table that does not fit the file, or run
// lists that overlap so much that the walks read more words than the file
// has bytes (so that trying costs at most about one and a half walks of
// the file; the general passes take such pictures and stay linear). When
// it returns true, `rows` holds exactly what decode_rows and put_bmp_rows give.
// The preconditions on `file`, `height`, `width` and `rows` are asserted.
bool decode_whole_rows(std::span<const std::uint8_t> file, std::int64_t height, std::int64_t width,
                       std::span<std::uint8_t> rows);

} // namespace screenlift
