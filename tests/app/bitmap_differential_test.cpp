// The bitmap stage against the plain reference conversion on many generated
// pictures: every run word read one at a time, every pixel of every row kept.
// The pictures are built to meet the shortcuts of the decoder: rows that
// share run lists or start inside one another's lists (at even and odd
// offsets), long stretches of zero-length runs, lists that end at the end of
// the file, runs that overshoot the width, and a stale scratch file.

#include "app/run_driver.h"
#include "platform/posix_os.h"
#include "tests/support/fault_os.h"
#include "tests/support/fixtures.h"
#include "tests/support/reference_decoder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::Bytes;
using testing::TempDir;

// A picture whose rows start in a shared pool of run words.
Bytes generated_picture(std::mt19937& random) {
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int height = pick(0, 24);
    const int width = pick(0, 3) == 0 ? pick(0, 8) : pick(1, 70);
    Bytes pool;
    const int pool_words = pick(1, 200);
    for (int i = 0; i < pool_words; ++i) {
        switch (pick(0, 9)) {
        case 0:
            testing::put_u16(pool, 0xFF00); // end of row
            break;
        case 1:
        case 2:
        case 3: { // a stretch of zero-length runs, even or odd in length
            const int zeros = pick(1, 90);
            pool.insert(pool.end(), static_cast<std::size_t>(zeros), 0);
            break;
        }
        case 4:
            testing::put_u16(pool, static_cast<std::uint16_t>(pick(0, 0xFEFF))); // anything
            break;
        default:
            testing::put_u16(pool, static_cast<std::uint16_t>(pick(1, width + 3)));
        }
    }
    if (pick(0, 1) == 0) {
        testing::put_u16(pool, 0xFF00);
    }
    if (pick(0, 4) == 0) {
        // A long stretch of zero-length runs that carries the walks past the
        // positions rows can start at, into the words behind it.
        const auto at = static_cast<std::ptrdiff_t>(pick(0, static_cast<int>(pool.size())));
        pool.insert(pool.begin() + at, static_cast<std::size_t>(pick(66000, 140000)), 0);
    }
    Bytes out;
    testing::put_u16(out, static_cast<std::uint16_t>(height));
    testing::put_u16(out, static_cast<std::uint16_t>(width));
    const std::size_t pool_offset = 4 + 2 * static_cast<std::size_t>(height);
    for (int row = 0; row < height; ++row) {
        // Mostly inside the pool, at any byte; sometimes into the table or
        // past the end of the file.
        std::size_t offset =
            pool_offset + static_cast<std::size_t>(pick(0, static_cast<int>(pool.size())));
        if (pick(0, 12) == 0) {
            offset =
                static_cast<std::size_t>(pick(0, static_cast<int>(pool_offset + pool.size() + 40)));
        }
        testing::put_u16(out, static_cast<std::uint16_t>(offset));
    }
    out.insert(out.end(), pool.begin(), pool.end());
    return out;
}

TEST(BitmapDifferential, GeneratedPicturesMatchAPlainDecode) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 300; ++round) {
        const Bytes input = generated_picture(random);
        Bytes stale;
        if (round % 3 == 0) {
            stale.resize(std::uniform_int_distribution<std::size_t>(0, 3000)(random));
            for (auto& b : stale) {
                b = static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 256 : 0);
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(input.size()) +
                     " input bytes");
        TempDir dir;
        dir.write("4MSC0001.BIN", input);
        dir.write("HEADER.000", testing::bmp_template());
        if (!stale.empty()) {
            dir.write("TEMP.000", stale);
        }
        PosixOs posix(dir.path().string());
        testing::FaultOs os(posix);
        const auto expected = testing::reference_bitmap(input, 4, testing::bmp_template(), stale);
        // A picture too large for a BMP ends the run; those are tested elsewhere.
        if (!expected) {
            continue;
        }
        ASSERT_EQ(run_program(os), 0) << os.console;
        ASSERT_EQ(dir.read("4MSC0001.BMP"), expected->bmp);
        EXPECT_FALSE(dir.exists("TEMP.000"));
    }
}

} // namespace
} // namespace screenlift
