#pragma once

// Pictures back into run-length pictures (formats/run_length_format.h): the
// form the run reads, written the other way.

#include "formats/run_length_format.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Which limit of the format a picture of `width` x `height` pixels passes
// before any row is looked at (H or W past 65535), as a phrase to follow the
// input's name; empty when neither does.
std::string run_length_size_problem(std::int64_t width, std::int64_t height);

// Packs a picture row by row, so that memory holds the packed picture (at
// most 64 KiB and one run list), never its pixels. Every row's runs add up
// to the width. A row that starts with value 1 starts with a run of 0; a run
// longer than 65279 is split by a run of 0 between its parts. Rows with the
// same pixels share one run list; the lists follow the table in the order
// their rows first appear.
class RunLengthEncoder {
public:
    // Requires a width and height that run_length_size_problem takes.
    RunLengthEncoder(std::int64_t width, std::int64_t height);

    // Adds the next row, the top one first: the pixels packed 8 to a byte,
    // the first in the highest bit, at least (width + 7) / 8 bytes; bits
    // after the last pixel are ignored. Returns false, with the problem set
    // (the row and the offset), when the row's list would start past offset
    // 65535; no more rows may then be added.
    bool add_row(std::span<const std::uint8_t> bits);
    // The picture, once all `height` rows are added or a row was refused.
    RunLengthPicture finish();

private:
    // Hashes run lists looked up by a view, stored as strings.
    struct ListHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view list) const {
            return std::hash<std::string_view>{}(list);
        }
    };

    std::int64_t m_width;
    std::int64_t m_rows_added = 0;
    RunLengthPicture m_picture;
    std::vector<std::uint8_t> m_list; // the run list of the row being added
    // Each list packed so far, by its bytes, with its offset: two rows have
    // the same pixels exactly when they have the same list.
    std::unordered_map<std::string, std::int64_t, ListHash, std::equal_to<>> m_offsets;
};

// The same for pixels held one byte each, the top row first (any value but
// 0 counts as 1). When H or W passes 65535, or a run list would start past
// offset 65535, the result has a problem and no bytes.
RunLengthPicture encode_run_length(std::int64_t width, std::int64_t height,
                                   std::span<const std::uint8_t> pixels);

} // namespace screenlift
