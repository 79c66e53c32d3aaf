// PNG encoding checked by three independent readers, for every bit depth, for
// row widths that end inside a byte and for data over several IDAT chunks.

#include "formats/png_writer.h"
#include "tests/support/png_readers.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace screenlift {
namespace {

using testing::Bytes;

struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t colours;
    int bit_depth; // what the file should declare
};

const Case kCases[] = {
    {"one_pixel_one_colour", 1, 1, 1, 1},
    {"two_colours_odd_width", 13, 5, 2, 1},
    {"three_colours", 7, 3, 3, 2},
    {"sixteen_colours_odd_width", 33, 9, 16, 4},
    {"text_screen_size", 720, 400, 16, 4},
    {"many_colours", 31, 17, 200, 8},
    // Noise does not compress: about 135 KB of data, three IDAT chunks.
    {"several_chunks", 1200, 900, 2, 1},
};

class PngWriter : public ::testing::TestWithParam<Case> {};

TEST_P(PngWriter, DecodesToTheSamePixels) {
    const Case& c = GetParam();
    std::mt19937 random(c.width * 1000 + c.height);
    PalettePicture picture;
    picture.width = c.width;
    picture.height = c.height;
    for (std::size_t i = 0; i < c.colours; ++i) {
        picture.palette.push_back(Rgb{static_cast<std::uint8_t>(random()),
                                      static_cast<std::uint8_t>(random()),
                                      static_cast<std::uint8_t>(random())});
    }
    for (std::size_t i = 0; i < std::size_t{c.width} * c.height; ++i) {
        picture.pixels.push_back(static_cast<std::uint8_t>(random() % c.colours));
    }
    const std::vector<std::uint8_t> png = encode_png(picture);
    ASSERT_GT(png.size(), 33U);
    // IHDR: bit depth at byte 24, colour type at byte 25 (3: palette).
    EXPECT_EQ(png[24], c.bit_depth);
    EXPECT_EQ(png[25], 3);

    const testing::TempDir dir;
    dir.write("out.png", Bytes(png.begin(), png.end()));
    const testing::RgbPicture decoded = testing::decode_png((dir / "out.png").string());
    ASSERT_EQ(decoded.error, "");
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_EQ(decoded.height, c.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const Rgb& colour = picture.palette[picture.pixels[i]];
        const std::uint32_t expected =
            std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
        ASSERT_EQ(decoded.pixels[i], expected) << "pixel " << i % c.width << "," << i / c.width;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngWriter, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace screenlift
