#pragma once

// The conversion of a run-length picture into a BMP, written plainly from the
// rules and not from the tool's code: every run word read one at a time,
// every pixel kept, positions 1-based and 0 past the end of a file. Tests and
// fuzzers compare the tool's files with it.

#include "tests/support/bytes.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace screenlift::testing {

constexpr std::int64_t kLargestBmpBytes = 65535;
constexpr std::int64_t kUnlimitedWords = std::numeric_limits<std::int64_t>::max();

// Bytes per BMP row: 4 for every started 32 pixels.
std::int64_t row_stride(std::int64_t width);
// The scratch pixels the pack pass reads: up to the last byte of the last row.
std::int64_t pack_read_limit(std::int64_t height, std::int64_t width);

// The scratch pixels at positions 1 to `limit` after the decode pass: what
// an older scratch file held (`stale`, 0 past its end), overwritten by every
// decoded pixel. Nothing when the rows take more than `word_budget` run words.
std::optional<Bytes> reference_scratch(const Bytes& picture, std::int64_t limit, const Bytes& stale,
                                       std::int64_t word_budget = kUnlimitedWords);

struct ReferenceBitmap {
    Bytes bmp;
    std::string console; // the row lines, decode pass then pack pass
    // False when the word budget ran out: only the header is known.
    bool rows_known = true;
};

// The BMP of `picture` for `episode` with `header_file` as HEADER.000 (empty
// when absent) and `stale` as an older TEMP.000 (empty when absent); nothing
// when its size does not fit 16 bits.
std::optional<ReferenceBitmap> reference_bitmap(const Bytes& picture, int episode,
                                                const Bytes& header_file, const Bytes& stale,
                                                std::int64_t word_budget = kUnlimitedWords);

} // namespace screenlift::testing
