// The BMP files the tool writes, read back by a standard decoder (netpbm's
// bmptopnm): with a proper header template every picture must come out as
// exactly the pixels its runs describe, in the episode's colour on black.

#include "tests/support/fixtures.h"
#include "tests/support/netpbm.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace screenlift::testing {
namespace {

using Grid = std::vector<std::vector<std::uint8_t>>; // [row][column], 0 or 1

// The episode's colour as 0xRRGGBB.
std::uint32_t episode_colour(int episode) {
    if (episode == 5) {
        return 0xA80000;
    }
    if (episode == 6) {
        return 0xA800A8;
    }
    return 0x545454;
}

Grid grid_of(std::size_t width, std::size_t height,
             const std::function<bool(std::size_t, std::size_t)>& set) {
    Grid grid(height, std::vector<std::uint8_t>(width, 0));
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            grid[y][x] = set(x, y) ? 1 : 0;
        }
    }
    return grid;
}

// The runs of one row: values 0, 1, 0, ... from the first, so a row that
// starts with 1 starts with a run of 0. Now and then a run is split by a
// zero-length pair (a, 0, b), which the decoder must treat as one run.
std::vector<std::uint16_t> runs_of(const std::vector<std::uint8_t>& row, std::size_t seed) {
    std::vector<std::uint16_t> runs;
    std::uint8_t value = 0;
    std::size_t x = 0;
    while (x < row.size()) {
        std::size_t length = 0;
        while (x + length < row.size() && row[x + length] == value) {
            ++length;
        }
        if (length >= 4 && (seed + x) % 3 == 0) {
            runs.push_back(static_cast<std::uint16_t>(length / 2));
            runs.push_back(0);
            runs.push_back(static_cast<std::uint16_t>(length - length / 2));
        } else {
            runs.push_back(static_cast<std::uint16_t>(length));
        }
        x += length;
        value = value == 0 ? 1 : 0;
    }
    return runs;
}

Bytes encode(const Grid& grid, std::size_t width) {
    std::vector<std::vector<std::uint16_t>> rows;
    for (std::size_t y = 0; y < grid.size(); ++y) {
        rows.push_back(runs_of(grid[y], y));
    }
    return run_length_picture(static_cast<std::uint16_t>(width), rows);
}

struct Picture {
    int episode;
    int index;
    std::size_t width;
    Grid grid;

    [[nodiscard]] std::string stem() const {
        return std::to_string(episode) + "MSC000" + std::to_string(index);
    }
};

// One picture for each bitmap screen of the three episodes: widths that are
// and are not multiples of 8 and of 32, runs of one pixel and runs longer
// than 255, rows that start with either value.
std::vector<Picture> pictures() {
    std::vector<Picture> out;
    out.push_back({4, 1, 5, Grid{{0, 0, 1, 1, 1}, {1, 1, 1, 1, 1}}});
    out.push_back({4, 2, 33, grid_of(33, 7, [](std::size_t x, std::size_t y) {
                       return (x + 2 * y) % 5 < 2 || x == 32;
                   })});
    out.push_back({5, 1, 32, grid_of(32, 4, [](std::size_t x, std::size_t y) {
                       return ((x / 4) + y) % 2 == 1;
                   })});
    out.push_back({5, 2, 320, grid_of(320, 200, [](std::size_t x, std::size_t y) {
                       const auto dx = static_cast<long>(x) - 160L;
                       const auto dy = static_cast<long>(y) - 100L;
                       const bool ring =
                           dx * dx + dy * dy < 80L * 80L && dx * dx + dy * dy > 60L * 60L;
                       const bool frame = x < 3 || x > 316 || y == 0 || y == 199;
                       const bool full_row = y >= 20 && y < 24;
                       const bool dots = y > 180 && x % 2 == 0;
                       return ring || frame || full_row || dots;
                   })});
    out.push_back({6, 1, 1, Grid{{1}, {0}, {1}}});
    out.push_back({6, 2, 100,
                   grid_of(100, 50, [](std::size_t x, std::size_t y) { return (x * y) % 7 < 3; })});
    return out;
}

TEST(RealDecoder, ReadsEveryBitmapAsItsPicture) {
    TempDir dir;
    dir.write("HEADER.000", bmp_template());
    const std::vector<Picture> all = pictures();
    for (const Picture& picture : all) {
        dir.write(picture.stem() + ".BIN", encode(picture.grid, picture.width));
    }

    const BinaryRun run = run_binary(dir.path());
    ASSERT_EQ(run.exit_status, 0) << describe(run);

    for (const Picture& picture : all) {
        SCOPED_TRACE(picture.stem() + ".BMP, " + std::to_string(picture.width) + " x " +
                     std::to_string(picture.grid.size()));
        const RgbPicture decoded =
            decode_with_netpbm(BMPTOPNM, (dir / (picture.stem() + ".BMP")).string());
        ASSERT_EQ(decoded.error, "");
        ASSERT_EQ(decoded.width, picture.width);
        ASSERT_EQ(decoded.height, picture.grid.size());
        const std::uint32_t foreground = episode_colour(picture.episode);
        int wrong = 0;
        for (std::size_t y = 0; y < decoded.height; ++y) {
            for (std::size_t x = 0; x < decoded.width; ++x) {
                const std::uint32_t expected = picture.grid[y][x] != 0 ? foreground : 0;
                if (decoded.at(x, y) != expected && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel at column " << x + 1 << ", row " << y + 1 << ": "
                                  << std::hex << decoded.at(x, y) << " decoded, " << expected
                                  << " expected";
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels decoded wrongly";
    }
}

} // namespace
} // namespace screenlift::testing
