// The PNG reader on arbitrary bytes. Whatever the input, it either refuses
// it with a reason or gives every pixel of the picture exactly once, each
// stored row inside the picture (never past a row's end), in the order the
// format stores them; the whole-picture reading agrees with the rows.

#include "formats/png_reader.h"
#include "fuzz/harness.h"

#include <cstdint>
#include <span>
#include <vector>

namespace {

// Enough for every seed; a larger picture would only be slower to fuzz.
constexpr std::int64_t kMaxSide = 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    screenlift::MemorySource source(file);
    screenlift::PngReader reader(source, kMaxSide);
    const screenlift::PngPicture whole = screenlift::read_png(file, kMaxSide);
    if (!reader.ok()) {
        FUZZ_CHECK(!whole.ok() && whole.problem == reader.problem());
        return 0;
    }
    const screenlift::PngHeader& header = reader.header();
    FUZZ_CHECK(header.width >= 1 && header.width <= kMaxSide);
    FUZZ_CHECK(header.height >= 1 && header.height <= kMaxSide);
    std::vector<std::uint8_t> given(static_cast<std::size_t>(header.width * header.height));
    std::vector<screenlift::PixelColour> pixels(given.size());
    screenlift::PictureRow row;
    std::int64_t last_y = -1;
    while (reader.next_row(row)) {
        FUZZ_CHECK(row.y >= 0 && row.y < header.height);
        FUZZ_CHECK(row.x0 >= 0 && row.dx >= 1 && !row.pixels.empty());
        const auto count = static_cast<std::int64_t>(row.pixels.size());
        FUZZ_CHECK(row.x0 + (count - 1) * row.dx < header.width);
        // Without interlacing, whole rows from the top.
        FUZZ_CHECK(header.interlaced ||
                   (row.x0 == 0 && row.dx == 1 && count == header.width && row.y == last_y + 1));
        last_y = row.y;
        for (std::int64_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(row.y * header.width + row.x0 + i * row.dx);
            FUZZ_CHECK(given[at] == 0);
            given[at] = 1;
            pixels[at] = row.pixels[static_cast<std::size_t>(i)];
        }
    }
    FUZZ_CHECK(whole.problem == reader.problem());
    if (reader.ok()) {
        for (const std::uint8_t once : given) {
            FUZZ_CHECK(once == 1);
        }
        FUZZ_CHECK(whole.width == header.width && whole.height == header.height);
        FUZZ_CHECK(whole.pixels == pixels);
    } else {
        FUZZ_CHECK(whole.pixels.empty());
    }
    return 0;
}
