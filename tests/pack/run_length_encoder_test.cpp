// Pictures packed and read back by the run's own decoder: the same pixels,
// and every row's runs adding up to the width, so no row shifts.

#include "pack/run_length_encoder.h"

#include "tests/support/run_decoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::Bytes;
using testing::decode_with_the_run;
using testing::run_list_sums;

using Painter = std::function<std::uint8_t(std::int64_t x, std::int64_t y)>;

Bytes paint(std::int64_t width, std::int64_t height, const Painter& painter) {
    Bytes pixels;
    pixels.reserve(static_cast<std::size_t>(width * height));
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            pixels.push_back(painter(x, y));
        }
    }
    return pixels;
}

std::uint16_t word_at(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8U);
}

// Packs the pixels and checks them back through the run's decoder.
void expect_round_trip(std::int64_t width, std::int64_t height, const Bytes& pixels) {
    const RunLengthPicture packed = encode_run_length(width, height, pixels);
    ASSERT_TRUE(packed.ok()) << packed.problem;
    const testing::DecodedPicture decoded = decode_with_the_run(packed.bytes);
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_EQ(decoded.pixels, pixels);
    const auto sums = run_list_sums(packed.bytes);
    ASSERT_TRUE(sums.has_value()) << "a run list does not end inside the file";
    EXPECT_EQ(*sums, std::vector<std::int64_t>(static_cast<std::size_t>(height), width));
}

TEST(RunLengthEncoder, EveryShapeAndPatternComesBackAsItWas) {
    std::mt19937 random(20261224);
    const Painter noise = [&random](std::int64_t, std::int64_t) {
        return static_cast<std::uint8_t>(random() & 1U);
    };
    const struct {
        const char* name;
        Painter painter;
    } patterns[] = {
        {"solid 0", [](std::int64_t, std::int64_t) -> std::uint8_t { return 0; }},
        {"solid 1", [](std::int64_t, std::int64_t) -> std::uint8_t { return 1; }},
        {"vertical stripes",
         [](std::int64_t x, std::int64_t) { return static_cast<std::uint8_t>(x / 3 % 2); }},
        {"horizontal stripes",
         [](std::int64_t, std::int64_t y) { return static_cast<std::uint8_t>(y / 2 % 2); }},
        {"checks",
         [](std::int64_t x, std::int64_t y) { return static_cast<std::uint8_t>((x + y) % 2); }},
        {"noise", noise},
        {"sparse noise",
         [&random](std::int64_t, std::int64_t) {
             return static_cast<std::uint8_t>(random() % 29 == 0);
         }},
    };
    const struct {
        std::int64_t width;
        std::int64_t height;
    } shapes[] = {{1, 1}, {320, 200}, {31, 9}, {32, 9}, {33, 9}, {640, 40}, {7, 0}, {0, 5}};
    for (const auto& shape : shapes) {
        for (const auto& pattern : patterns) {
            SCOPED_TRACE(std::string(pattern.name) + ", " + std::to_string(shape.width) + "x" +
                         std::to_string(shape.height));
            expect_round_trip(shape.width, shape.height,
                              paint(shape.width, shape.height, pattern.painter));
        }
    }
}

// Rows as a BMP stores them: the bits after a row's last pixel are padding,
// whatever they hold, and long stretches of one value are stepped over.
TEST(RunLengthEncoder, PackedRowsIgnoreTheirPaddingBits) {
    for (const std::int64_t width : {1, 7, 8, 9, 70, 130, 200}) {
        SCOPED_TRACE(width);
        // One set pixel at the end of a long stretch, and the last pixel.
        const Bytes pixels = paint(width, 2, [width](std::int64_t x, std::int64_t y) {
            return static_cast<std::uint8_t>(x == width - 1 || (y == 1 && x == width * 2 / 3));
        });
        const RunLengthPicture plain = encode_run_length(width, 2, pixels);
        RunLengthEncoder encoder(width, 2);
        for (std::int64_t y = 0; y < 2; ++y) {
            Bytes bits(static_cast<std::size_t>((width + 31) / 32 * 4), 0xFF);
            for (std::int64_t x = 0; x < width; ++x) {
                if (pixels[static_cast<std::size_t>(y * width + x)] == 0) {
                    bits[static_cast<std::size_t>(x / 8)] &=
                        static_cast<std::uint8_t>(~(0x80U >> (x % 8)));
                }
            }
            ASSERT_TRUE(encoder.add_row(bits));
        }
        const RunLengthPicture packed = encoder.finish();
        ASSERT_TRUE(packed.ok()) << packed.problem;
        EXPECT_EQ(packed.bytes, plain.bytes);
        expect_round_trip(width, 2, pixels);
    }
}

TEST(RunLengthEncoder, WritesTheFormatWordForWord) {
    // Row 1 is 0 0 1 1 1, row 2 all 1: runs 2, 3 and 0, 5.
    const Bytes pixels{0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    const RunLengthPicture packed = encode_run_length(5, 2, pixels);
    ASSERT_TRUE(packed.ok()) << packed.problem;
    const Bytes expected{0x02, 0x00, 0x05, 0x00, 0x08, 0x00, 0x0E, 0x00, 0x02, 0x00,
                         0x03, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x05, 0x00, 0x00, 0xFF};
    EXPECT_EQ(packed.bytes, expected);

    const RunLengthPicture empty = encode_run_length(9, 0, {});
    EXPECT_EQ(empty.bytes, (Bytes{0x00, 0x00, 0x09, 0x00}));
}

TEST(RunLengthEncoder, RowsWithTheSamePixelsShareOneList) {
    // Rows A B A A B: two lists, each named by every row that has its pixels.
    const Bytes a{1, 0, 0, 1};
    const Bytes b{0, 0, 0, 0};
    Bytes pixels;
    for (const Bytes* row : {&a, &b, &a, &a, &b}) {
        pixels.insert(pixels.end(), row->begin(), row->end());
    }
    const RunLengthPicture packed = encode_run_length(4, 5, pixels);
    ASSERT_TRUE(packed.ok()) << packed.problem;
    const std::uint16_t list_a = word_at(packed.bytes, 4);
    const std::uint16_t list_b = word_at(packed.bytes, 6);
    EXPECT_EQ(list_a, 14);
    EXPECT_EQ(list_b, 14 + 10); // A is 0 1 2 1 end
    EXPECT_EQ(word_at(packed.bytes, 8), list_a);
    EXPECT_EQ(word_at(packed.bytes, 10), list_a);
    EXPECT_EQ(word_at(packed.bytes, 12), list_b);
    EXPECT_EQ(packed.bytes.size(), 14U + 10U + 4U); // B is 4 end
    expect_round_trip(4, 5, pixels);
}

TEST(RunLengthEncoder, ARunPastTheLargestLengthIsSplitByAZeroRun) {
    constexpr std::int64_t kWidth = 65535;
    const struct {
        const char* name;
        Painter painter;
        std::vector<std::uint16_t> words;
    } cases[] = {
        {"all 0",
         [](std::int64_t, std::int64_t) -> std::uint8_t { return 0; },
         {65279, 0, 256, kEndOfRow}},
        {"all 1",
         [](std::int64_t, std::int64_t) -> std::uint8_t { return 1; },
         {0, 65279, 0, 256, kEndOfRow}},
        {"exactly the largest run, then one pixel",
         [](std::int64_t x, std::int64_t) { return static_cast<std::uint8_t>(x >= 65279); },
         {65279, 256, kEndOfRow}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes pixels = paint(kWidth, 2, c.painter);
        const RunLengthPicture packed = encode_run_length(kWidth, 2, pixels);
        ASSERT_TRUE(packed.ok()) << packed.problem;
        std::vector<std::uint16_t> words;
        for (std::size_t at = 8; at < packed.bytes.size(); at += 2) {
            words.push_back(word_at(packed.bytes, at));
        }
        EXPECT_EQ(words, c.words);
        expect_round_trip(kWidth, 2, pixels);
    }
}

// Rows that all differ, with lists of 408 bytes: row k has one set pixel at
// k - 1 and the same 200 alternating pixels at its end.
Bytes busy_rows(std::int64_t height) {
    return paint(512, height, [](std::int64_t x, std::int64_t y) {
        return static_cast<std::uint8_t>(x == y || (x >= 312 && (x - 312) % 2 == 0));
    });
}

TEST(RunLengthEncoder, ListsMayRunPastTheLimitButNotStartThere) {
    // 160 rows: the last list starts at 4 + 320 + 159 x 408 = 65196 and ends
    // past 65535, which the 16-bit row offsets allow.
    const Bytes fits = busy_rows(160);
    const RunLengthPicture packed = encode_run_length(512, 160, fits);
    ASSERT_TRUE(packed.ok()) << packed.problem;
    EXPECT_EQ(word_at(packed.bytes, 4 + 2 * 159), 65196);
    EXPECT_GT(packed.bytes.size(), 65536U);
    expect_round_trip(512, 160, fits);

    // 161 rows: row 161's list would start at 4 + 322 + 160 x 408 = 65606.
    const RunLengthPicture over = encode_run_length(512, 161, busy_rows(161));
    EXPECT_FALSE(over.ok());
    EXPECT_TRUE(over.bytes.empty());
    EXPECT_NE(over.problem.find("row 161 (counted from 1 at the top): its run list would start "
                                "at offset 65606"),
              std::string::npos)
        << over.problem;
    EXPECT_NE(over.problem.find("must start below 65536"), std::string::npos) << over.problem;
}

TEST(RunLengthEncoder, DimensionsPastSixteenBitsAreRefusedNamingTheLimit) {
    const RunLengthPicture wide = encode_run_length(65536, 1, Bytes(65536, 0));
    EXPECT_EQ(wide.problem, "a picture 65536 pixels wide; a run-length picture's width is a "
                            "16-bit word, so at most 65535");
    const RunLengthPicture tall = encode_run_length(1, 65536, Bytes(65536, 0));
    EXPECT_EQ(tall.problem, "a picture of 65536 rows; a run-length picture's height is a 16-bit "
                            "word, so at most 65535");
    // Fewer rows than that still cannot all have a list below 65536 when the
    // table alone reaches it.
    const RunLengthPicture table = encode_run_length(1, 32766, Bytes(32766, 0));
    EXPECT_NE(table.problem.find("row 1 (counted from 1 at the top): its run list would start at "
                                 "offset 65536"),
              std::string::npos)
        << table.problem;
    EXPECT_TRUE(encode_run_length(1, 32765, Bytes(32765, 1)).ok());
}

} // namespace
} // namespace screenlift
