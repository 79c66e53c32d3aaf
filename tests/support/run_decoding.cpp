/*
 * Offers two independent readings of a packed picture: decode_with_the_run drives the run's own
 * decoder over an in-memory host, while run_list_sums walks the row table and run lists itself and
 * shares only the end-of-row test with it.
 */
#include "tests/support/run_decoding.h"

#include "app/run_length.h"
#include "app/run_state.h"
#include "formats/run_length_format.h"
#include "platform/memory/memory_os.h"
#include "tests/support/bytes.h"

namespace screenlift::testing {

DecodedPicture decode_with_the_run(const Bytes& picture) {
    MemoryOs os;
    os.put_file("PICTURE.BIN", picture);
    Channels channels(os);
    Console console(os);
    RunState state{channels, console};
    // Has to come before the reads below, which get the picture only through the channels in
    // `state`.
    channels.open_binary("PICTURE.BIN", kInputChannel);
    const BitmapDimensions size = read_bitmap_dimensions(state);
    DecodedPicture decoded;
    decoded.width = size.width;
    decoded.height = size.height;
    const std::int64_t count = size.height * size.width;
    const PixelBits pixels = decode_rows(state, size.height, count).pixels;
    // Positions in the decoded bits are 1-based, while `pixels` is filled from index 0.
    for (std::int64_t position = 1; position <= count; ++position) {
        decoded.pixels.push_back(pixels.at(position) ? 1 : 0);
    }
    channels.close_all_channels();
    return decoded;
}

std::optional<std::vector<std::int64_t>> run_list_sums(const Bytes& picture) {
    // Both bytes must be inside the file: in 5 bytes, offset 3 is the last that gives a word.
    const auto word = [&](std::size_t offset) -> std::optional<std::int64_t> {
        if (offset + 1 >= picture.size()) {
            return std::nullopt;
        }
        return picture[offset] + 256 * picture[offset + 1];
    };
    const auto height = word(0);
    if (!height.has_value()) {
        return std::nullopt;
    }
    // A height of 0 returns this empty list, not nullopt.
    std::vector<std::int64_t> sums;
    for (std::int64_t row = 0; row < *height; ++row) {
        const auto start = word(4 + 2 * static_cast<std::size_t>(row));
        if (!start.has_value()) {
            return std::nullopt;
        }
        std::int64_t sum = 0;
        // Ends at an end mark or, failing that, when `at` runs off the file. Runs 3 and 2 before
        // the mark give 5; a mark at once gives 0.
        for (auto at = static_cast<std::size_t>(*start);; at += 2) {
            const auto run = word(at);
            if (!run.has_value()) {
                return std::nullopt;
            }
            if (is_end_of_row(static_cast<std::uint32_t>(*run))) {
                break;
            }
            sum += *run;
        }
        sums.push_back(sum);
    }
    return sums;
}

} // namespace screenlift::testing
