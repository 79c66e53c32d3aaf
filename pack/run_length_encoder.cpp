#include "pack/run_length_encoder.h"

#include <string_view>
#include <unordered_map>

namespace screenlift {
namespace {

constexpr std::int64_t kDimensionBytes = 4;

void put_word(std::vector<std::uint8_t>& out, std::int64_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void set_word(std::vector<std::uint8_t>& out, std::int64_t offset, std::int64_t value) {
    out[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);
    out[static_cast<std::size_t>(offset + 1)] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// A run of `length` pixels; a zero-length run between the parts of a longer
// one switches the value away and back.
void put_run(std::vector<std::uint8_t>& out, std::int64_t length) {
    while (length > kLargestRun) {
        put_word(out, kLargestRun);
        put_word(out, 0);
        length -= kLargestRun;
    }
    put_word(out, length);
}

void put_run_list(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> row) {
    std::uint8_t value = 0;
    std::int64_t length = 0;
    for (const std::uint8_t pixel : row) {
        const std::uint8_t bit = pixel != 0 ? 1 : 0;
        if (bit != value) {
            put_run(out, length);
            value = bit;
            length = 0;
        }
        ++length;
    }
    if (length > 0) {
        put_run(out, length);
    }
    put_word(out, kEndOfRow);
}

RunLengthPicture refused(std::string problem) {
    return RunLengthPicture{{}, std::move(problem)};
}

} // namespace

RunLengthPicture encode_run_length(std::int64_t width, std::int64_t height,
                                   std::span<const std::uint8_t> pixels) {
    if (width > kMaxWordValue) {
        return refused("a picture " + std::to_string(width) +
                       " pixels wide; a run-length picture's width is a 16-bit word, so at "
                       "most 65535");
    }
    if (height > kMaxWordValue) {
        return refused("a picture of " + std::to_string(height) +
                       " rows; a run-length picture's height is a 16-bit word, so at most "
                       "65535");
    }

    if (width < 0 || height < 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return refused("a picture whose pixels do not fill its " + std::to_string(width) + " by " +
                       std::to_string(height) + " pixels");
    }

    RunLengthPicture picture;
    std::vector<std::uint8_t>& out = picture.bytes;
    put_word(out, height);
    put_word(out, width);
    out.resize(static_cast<std::size_t>(kDimensionBytes + 2 * height), 0);

    // The rows already packed, by their pixels, with their lists' offsets.
    std::unordered_map<std::string_view, std::int64_t> lists;
    const auto row_bytes = static_cast<std::size_t>(width);
    for (std::int64_t r = 0; r < height; ++r) {
        const auto row = pixels.subspan(static_cast<std::size_t>(r) * row_bytes, row_bytes);
        const std::string_view key(reinterpret_cast<const char*>(row.data()), row.size());
        auto [found, added] = lists.try_emplace(key, static_cast<std::int64_t>(out.size()));
        if (added) {
            if (found->second > kMaxWordValue) {
                return refused("row " + std::to_string(r + 1) + " (counted from 1 at the top)" +
                               ": its run list would start at offset " +
                               std::to_string(found->second) +
                               "; the row offsets are 16-bit words, so every run list must "
                               "start below 65536 (fewer different rows, or simpler ones, "
                               "fit)");
            }
            put_run_list(out, row);
        }
        set_word(out, kDimensionBytes + 2 * r, found->second);
    }
    return picture;
}

} // namespace screenlift
