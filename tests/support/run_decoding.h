#pragma once

// Run-length pictures read back by the run's own decoder, for the tests and
// the fuzzer that pack pictures: what the run makes of the bytes, and whether
// they are well formed, so that the run takes each row where it starts.

#include "tests/support/bytes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace screenlift::testing {

struct DecodedPicture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    Bytes pixels; // height x width, the top row first, as the run decodes them
};

// The run's decode pass over `picture`, held in memory.
DecodedPicture decode_with_the_run(const Bytes& picture);

// The number of pixels each row's run list adds up to, read word by word
// from the row offset table; nothing when a row's list does not end inside
// the file.
std::optional<std::vector<std::int64_t>> run_list_sums(const Bytes& picture);

} // namespace screenlift::testing
