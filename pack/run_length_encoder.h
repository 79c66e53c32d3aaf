#pragma once

// Pictures back into run-length pictures (services/run_length_format.h): the
// form the run reads, written the other way.

#include "services/run_length_format.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace screenlift {

// H, W and the row offsets are 16-bit words.
constexpr std::int64_t kMaxWordValue = 65535;

struct RunLengthPicture {
    std::vector<std::uint8_t> bytes;
    // Empty when the picture was packed; otherwise which limit of the format
    // it passes and where, as a phrase to follow the input's name.
    std::string problem;

    [[nodiscard]] bool ok() const { return problem.empty(); }
};

// Packs `width` x `height` pixels, the top row first, each 0 or 1 (any other
// value counts as 1), into a well-formed run-length picture: every row's runs
// add up to `width`. A row that starts with value 1 starts with a run of 0;
// a run longer than 65279 is split by a run of 0 between its parts. Rows
// with the same pixels share one run list; the lists follow the table in the
// order their rows first appear. When H or W passes 65535, or a run list
// would start past offset 65535, the result has a problem and no bytes.
RunLengthPicture encode_run_length(std::int64_t width, std::int64_t height,
                                   std::span<const std::uint8_t> pixels);

} // namespace screenlift
