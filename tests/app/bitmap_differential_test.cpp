// The bitmap stage against a plain reading of the rules on many generated
// pictures: every run word read one at a time, every pixel of every row kept.
// The pictures are built to meet the shortcuts of the decoder: rows that
// share run lists or start inside one another's lists (at even and odd
// offsets), long stretches of zero-length runs, lists that end at the end of
// the file, runs that overshoot the width, and a stale scratch file.

#include "app/run_driver.h"
#include "platform/posix_os.h"
#include "tests/support/fault_os.h"
#include "tests/support/fixtures.h"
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

// The scratch pixels a plain decode leaves, positions 1 to `limit`: what the
// scratch file held before, overwritten by every decoded pixel.
Bytes reference_scratch(const Bytes& input, std::int64_t limit, const Bytes& stale) {
    const auto byte = [&](std::int64_t position) -> std::int64_t {
        return position >= 1 && position <= static_cast<std::int64_t>(input.size())
                   ? input[static_cast<std::size_t>(position - 1)]
                   : 0;
    };
    const auto length = static_cast<std::int64_t>(input.size());
    Bytes scratch(static_cast<std::size_t>(limit), 0);
    std::copy_n(stale.begin(), std::min<std::size_t>(stale.size(), scratch.size()),
                scratch.begin());
    const std::int64_t height = byte(1) + 256 * byte(2);
    std::int64_t next = 1;
    for (std::int64_t row = 1; row <= height; ++row) {
        std::uint8_t value = 1;
        std::int64_t word = byte(5 + 2 * (row - 1)) + 256 * byte(6 + 2 * (row - 1)) + 1;
        while (word <= length) {
            const std::int64_t low = byte(word);
            const std::int64_t high = byte(word + 1);
            if (high == 255) {
                break;
            }
            word += 2;
            value ^= 1;
            for (std::int64_t n = low + 256 * high; n > 0; --n, ++next) {
                if (next <= limit) {
                    scratch[static_cast<std::size_t>(next - 1)] = value;
                }
            }
        }
    }
    return scratch;
}

Bytes reference_bmp(const Bytes& input, const Bytes& stale) {
    const auto word = [&](std::size_t at) {
        const auto low = at < input.size() ? input[at] : 0;
        const auto high = at + 1 < input.size() ? input[at + 1] : 0;
        return static_cast<std::int64_t>(low + 256 * high);
    };
    const std::int64_t height = word(0);
    const std::int64_t width = word(2);
    const std::int64_t stride = 4 * ((width + 31) / 32);
    const std::int64_t size = 62 + height * stride;
    const std::int64_t limit = height > 0 ? (height - 1) * width + 8 * stride : 0;
    const Bytes scratch = reference_scratch(input, limit, stale);
    Bytes bmp = testing::bmp_template();
    bmp.resize(static_cast<std::size_t>(size), 0);
    const auto put = [&](std::size_t at, std::int64_t value) {
        bmp[at] = static_cast<std::uint8_t>(value & 0xFF);
        bmp[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put(2, size);
    put(18, width);
    put(22, height);
    put(34, size - 62);
    bmp[58] = 84;
    bmp[59] = 84;
    bmp[60] = 84;
    for (std::int64_t row = 1; row <= height; ++row) {
        const std::int64_t out = size - row * stride;
        for (std::int64_t b = 0; b < stride; ++b) {
            std::uint8_t bits = 0;
            for (std::int64_t j = 0; j < 8; ++j) {
                if (scratch[static_cast<std::size_t>((row - 1) * width + 8 * b + j)] > 0) {
                    bits = static_cast<std::uint8_t>(bits | (0x80U >> j));
                }
            }
            bmp[static_cast<std::size_t>(out + b)] = bits;
        }
    }
    return bmp;
}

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
        const Bytes expected = reference_bmp(input, stale);
        // A picture too large for a BMP ends the run; those are tested elsewhere.
        if (expected.size() > 65535) {
            continue;
        }
        ASSERT_EQ(run_program(os), 0) << os.console;
        ASSERT_EQ(dir.read("4MSC0001.BMP"), expected);
        EXPECT_FALSE(dir.exists("TEMP.000"));
    }
}

} // namespace
} // namespace screenlift
