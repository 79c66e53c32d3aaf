// The pack command in-process on a real directory: what each input becomes,
// what is refused and that a refusal leaves OUT as it was.

#include "pack/pack_command.h"

#include "platform/host.h"
#include "services/command_error.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_decoding.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::BmpLayout;
using testing::Bytes;
using testing::one_bit_bmp;
using testing::TempDir;

Bytes noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(count);
    for (std::uint8_t& pixel : out) {
        pixel = static_cast<std::uint8_t>(random() & 1U);
    }
    return out;
}

BmpLayout noise_bmp(std::int32_t width, std::int32_t height, unsigned seed) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pixels = noise(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), seed);
    return layout;
}

class PackCommandTest : public ::testing::Test {
protected:
    // The message `pack IN OUT` ends with, or nothing when it packs.
    std::optional<std::string> pack(const std::string& input, const std::string& output) {
        try {
            pack_file(m_os, input, output);
        } catch (const CommandError& error) {
            return error.message();
        }
        return std::nullopt;
    }

    TempDir m_dir;
    HostOs m_os{m_dir.path().string()};
};

TEST_F(PackCommandTest, ABmpOfEitherRowOrderAndPaletteBecomesItsPixels) {
    for (const auto& [width, height] : {std::pair{320, 200}, {31, 5}, {33, 4}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        BmpLayout layout = noise_bmp(width, height, static_cast<unsigned>(width));
        std::optional<Bytes> first;
        for (const auto rows : {BmpLayout::Rows::BottomUp, BmpLayout::Rows::TopDown}) {
            for (const auto palette : {std::array<std::uint32_t, 2>{0x000000, 0xFFFFFF},
                                       std::array<std::uint32_t, 2>{0xFFFFFF, 0x000000},
                                       std::array<std::uint32_t, 2>{0x545454, 0xA800A8}}) {
                layout.rows = rows;
                layout.palette = palette;
                m_dir.write("IN.BMP", one_bit_bmp(layout));
                ASSERT_EQ(pack("IN.BMP", "OUT.BIN"), std::nullopt);
                const Bytes out = m_dir.read("OUT.BIN");
                // Pixels are palette indices, whatever the colours.
                if (first.has_value()) {
                    EXPECT_EQ(out, *first);
                    continue;
                }
                first = out;
                const testing::DecodedPicture decoded = testing::decode_with_the_run(out);
                EXPECT_EQ(decoded.width, width);
                EXPECT_EQ(decoded.height, height);
                EXPECT_EQ(decoded.pixels, layout.pixels);
                EXPECT_EQ(testing::run_list_sums(out),
                          std::vector<std::int64_t>(static_cast<std::size_t>(height), width));
            }
        }
    }
    EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"IN.BMP", "OUT.BIN"}));
}

TEST_F(PackCommandTest, ABareScreenGetsTheTextScreenImageHeader) {
    const Bytes screen = testing::screen_bytes(9);
    m_dir.write("4SCREEN0.BIN", screen);
    m_dir.write("4MSC0000.BIN", Bytes(10, 1));
    ASSERT_EQ(pack("4SCREEN0.BIN", "4MSC0000.BIN"), std::nullopt);
    EXPECT_EQ(m_dir.read("4MSC0000.BIN"), testing::text_screen_image(screen));

    // A screen may begin with the letters B and M: it is no BMP, so a screen.
    Bytes bm_screen = screen;
    bm_screen[0] = 'B';
    bm_screen[1] = 'M';
    m_dir.write("BM.BIN", bm_screen);
    ASSERT_EQ(pack("BM.BIN", "OUT.BIN"), std::nullopt);
    EXPECT_EQ(m_dir.read("OUT.BIN"), testing::text_screen_image(bm_screen));
}

TEST_F(PackCommandTest, WhatCannotBePackedIsToldAndLeavesOutAsItWas) {
    const Bytes good = one_bit_bmp(noise_bmp(16, 3, 1));
    auto changed = [&good](std::size_t offset, std::uint8_t value) {
        Bytes bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    BmpLayout wide;
    wide.width = 70000;
    wide.height = 1;
    wide.pixels = Bytes(70000, 0);
    BmpLayout tall;
    tall.width = 1;
    tall.height = 70000;
    tall.pixels = Bytes(70000, 1);
    BmpLayout busy;
    busy.width = 512;
    busy.height = 161;
    for (std::int64_t y = 0; y < 161; ++y) {
        for (std::int64_t x = 0; x < 512; ++x) {
            busy.pixels.push_back(x == y || (x >= 312 && (x - 312) % 2 == 0) ? 1 : 0);
        }
    }
    const struct {
        const char* name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"4-bit BMP", changed(28, 4), "IN: a 4-bit BMP; expected a 1-bit BMP"},
        {"compressed BMP", changed(30, 2),
         "IN: a compressed BMP (RLE4); expected an uncompressed 1-bit BMP"},
        {"BMP cut short", Bytes(good.begin(), good.end() - 1),
         "IN: a BMP cut short: its 3 rows of 4 bytes from byte 62 ends at byte 74, the file "
         "has 73 bytes"},
        {"pixel offset outside", changed(11, 0x10),
         "IN: a BMP whose pixel data would start at byte 4158, past its end (74 bytes)"},
        {"too wide", one_bit_bmp(wide),
         "IN: a picture 70000 pixels wide; a run-length picture's width is a 16-bit word, so "
         "at most 65535"},
        {"too tall", one_bit_bmp(tall),
         "IN: a picture of 70000 rows; a run-length picture's height is a 16-bit word, so at "
         "most 65535"},
        {"lists past the offsets", one_bit_bmp(busy),
         "IN: row 161 (counted from 1 at the top): its run list would start at offset 65606; "
         "the row offsets are 16-bit words, so every run list must start below 65536 (fewer "
         "different rows, or simpler ones, fit)"},
        {"a screen image already", testing::text_screen_image(testing::screen_bytes(1)),
         "IN: already a text screen image (its 7-byte header and a 4000-byte screen); "
         "expected a 1-bit BMP or a bare 4000-byte text screen"},
        {"a byte short of a screen", Bytes(3999, 7),
         "IN: 3999 bytes that are not a BMP; expected a 1-bit BMP or a bare 4000-byte text "
         "screen"},
        {"empty", Bytes{},
         "IN: 0 bytes that are not a BMP; expected a 1-bit BMP or a bare 4000-byte text "
         "screen"},
    };
    const Bytes old{'o', 'l', 'd'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.write("IN", c.bytes);
        m_dir.write("OUT.BIN", old);
        EXPECT_EQ(pack("IN", "OUT.BIN"), c.message);
        EXPECT_EQ(m_dir.read("OUT.BIN"), old);
        EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"IN", "OUT.BIN"}));
    }
    EXPECT_EQ(pack("MISSING.BMP", "NEW.BIN"),
              "MISSING.BMP: cannot open it: No such file or directory");
    EXPECT_FALSE(m_dir.exists("NEW.BIN"));
}

} // namespace
} // namespace screenlift
