// The BMP files the tool writes, read back by a standard decoder (netpbm's
// bmptopnm): with a proper header template every picture must come out as
// exactly the pixels its runs describe, in the episode's colour on black.

#include "tests/support/fixtures.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace screenlift::testing {
namespace {

using Grid = std::vector<std::vector<std::uint8_t>>; // [row][column], 0 or 1

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
    return out << "(" << colour.red << ", " << colour.green << ", " << colour.blue << ")";
}

Rgb episode_colour(int episode) {
    if (episode == 5) {
        return {168, 0, 0};
    }
    if (episode == 6) {
        return {168, 0, 168};
    }
    return {84, 84, 84};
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
                       const auto dx = static_cast<long>(x) - 160;
                       const auto dy = static_cast<long>(y) - 100;
                       const bool ring = dx * dx + dy * dy < 80 * 80 && dx * dx + dy * dy > 60 * 60;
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

// Whether a program of that name is on PATH.
bool on_path(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

struct Pnm {
    char kind = 0; // '4' bitmap, '5' greymap, '6' pixmap
    std::size_t width = 0;
    std::size_t height = 0;
    int maxval = 1;
    Bytes raster;
};

// A raw netpbm image as bmptopnm writes it: magic, width, height, maxval
// (not for a bitmap), one whitespace byte, then the raster.
std::optional<Pnm> parse_pnm(const Bytes& bytes, std::string& error) {
    std::size_t at = 0;
    auto skip_space = [&] {
        while (at < bytes.size() && (std::isspace(bytes[at]) != 0 || bytes[at] == '#')) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') {
                    ++at;
                }
            } else {
                ++at;
            }
        }
    };
    auto number = [&]() -> std::optional<std::size_t> {
        skip_space();
        std::size_t value = 0;
        const std::size_t start = at;
        while (at < bytes.size() && std::isdigit(bytes[at]) != 0) {
            value = value * 10 + (bytes[at] - '0');
            ++at;
        }
        return at == start ? std::nullopt : std::optional<std::size_t>(value);
    };
    if (bytes.size() < 2 || bytes[0] != 'P' ||
        (bytes[1] != '4' && bytes[1] != '5' && bytes[1] != '6')) {
        error = "not a raw PBM, PGM or PPM image";
        return std::nullopt;
    }
    Pnm pnm;
    pnm.kind = static_cast<char>(bytes[1]);
    at = 2;
    const auto width = number();
    const auto height = number();
    const auto maxval = pnm.kind == '4' ? std::optional<std::size_t>(1) : number();
    if (!width || !height || !maxval || *maxval == 0 || *maxval > 255 || at >= bytes.size()) {
        error = "bad image header";
        return std::nullopt;
    }
    ++at; // the one whitespace byte before the raster
    pnm.width = *width;
    pnm.height = *height;
    pnm.maxval = static_cast<int>(*maxval);
    pnm.raster.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    const std::size_t row_bytes =
        pnm.kind == '4' ? (pnm.width + 7) / 8 : (pnm.kind == '5' ? pnm.width : 3 * pnm.width);
    if (pnm.raster.size() != row_bytes * pnm.height) {
        error = "raster of " + std::to_string(pnm.raster.size()) + " bytes, expected " +
                std::to_string(row_bytes * pnm.height);
        return std::nullopt;
    }
    return pnm;
}

int scaled(int sample, int maxval) {
    return (sample * 255 + maxval / 2) / maxval;
}

Rgb pixel_of(const Pnm& pnm, std::size_t x, std::size_t y) {
    if (pnm.kind == '4') {
        const std::uint8_t byte = pnm.raster[y * ((pnm.width + 7) / 8) + x / 8];
        const bool black = (byte & (0x80U >> (x % 8))) != 0;
        return black ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    }
    if (pnm.kind == '5') {
        const int grey = scaled(pnm.raster[y * pnm.width + x], pnm.maxval);
        return {grey, grey, grey};
    }
    const std::size_t at = 3 * (y * pnm.width + x);
    return {scaled(pnm.raster[at], pnm.maxval), scaled(pnm.raster[at + 1], pnm.maxval),
            scaled(pnm.raster[at + 2], pnm.maxval)};
}

TEST(RealDecoder, ReadsEveryBitmapAsItsPicture) {
    ASSERT_TRUE(on_path("bmptopnm"))
        << "bmptopnm is not on PATH: this test needs the Debian package netpbm";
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
        const std::string bmp = (dir / (picture.stem() + ".BMP")).string();
        const std::string pnm_name = (dir / (picture.stem() + ".PNM")).string();
        const std::string err_name = (dir / (picture.stem() + ".ERR")).string();
        const int status = std::system(
            ("bmptopnm '" + bmp + "' >'" + pnm_name + "' 2>'" + err_name + "'").c_str());
        const Bytes err = dir.read(picture.stem() + ".ERR");
        ASSERT_EQ(status, 0) << "bmptopnm failed: " << std::string(err.begin(), err.end());

        std::string error;
        const auto pnm = parse_pnm(dir.read(picture.stem() + ".PNM"), error);
        ASSERT_TRUE(pnm.has_value()) << error;
        ASSERT_EQ(pnm->width, picture.width);
        ASSERT_EQ(pnm->height, picture.grid.size());
        const Rgb foreground = episode_colour(picture.episode);
        int wrong = 0;
        for (std::size_t y = 0; y < pnm->height; ++y) {
            for (std::size_t x = 0; x < pnm->width; ++x) {
                const Rgb expected = picture.grid[y][x] != 0 ? foreground : Rgb{0, 0, 0};
                const Rgb decoded = pixel_of(*pnm, x, y);
                if (decoded != expected && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel at column " << x + 1 << ", row " << y + 1 << ": "
                                  << decoded << " decoded, " << expected << " expected";
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels decoded wrongly";
    }
}

} // namespace
} // namespace screenlift::testing
