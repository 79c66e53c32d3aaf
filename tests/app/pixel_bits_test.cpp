// The bit store of the decoded pixels against a plain array of bools, at
// every alignment of source, target and length around the 64-bit words.

#include "app/pixel_bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace screenlift {
namespace {

// Each test builds the same expected pixels twice, as a `PixelBits` and as a `std::vector<bool>`,
// and hands both to `expect_same`, which reads them singly and in groups of 64. The bools are
// worked out one position at a time, as a plain reference for the store. Positions count from 1 up
// to this limit, so the vectors have 301 entries with entry 0 unused, while `sixty_four_from`
// counts its index from 0.
constexpr std::int64_t kLimit = 300;

// A pattern of ones over positions 1 to 130 that is not periodic in 64.
std::vector<bool> pattern() {
    std::vector<bool> bits(kLimit + 1);
    for (std::int64_t position = 1; position <= 130; ++position) {
        // The quotient moves the remainder on every 7 positions: 3 gives 9 + 0 = 9, a one, while 7
        // gives 49 + 1 = 50, a zero.
        bits[static_cast<std::size_t>(position)] = (position * position + position / 7) % 3 == 0;
    }
    return bits;
}

PixelBits stored(const std::vector<bool>& bits) {
    PixelBits pixels(kLimit);
    for (std::int64_t position = 1; position <= kLimit; ++position) {
        if (bits[static_cast<std::size_t>(position)]) {
            pixels.set_ones(position, position + 1);
        }
    }
    return pixels;
}

void expect_same(const PixelBits& pixels, const std::vector<bool>& bits) {
    for (std::int64_t position = 1; position <= kLimit; ++position) {
        ASSERT_EQ(pixels.at(position), bits[static_cast<std::size_t>(position)])
            << "position " << position;
    }
    // Every 64 from any index read as the single pixels do, 0 past the limit.
    for (std::int64_t index = 0; index < kLimit; ++index) {
        std::uint64_t expected = 0;
        for (std::int64_t bit = 0; bit < 64; ++bit) {
            const std::int64_t position = index + bit + 1;
            if (position <= kLimit && bits[static_cast<std::size_t>(position)]) {
                // The first pixel lands in the highest bit: from index 0, position 1 goes to bit
                // 63 and position 64 to bit 0. From index 299 just position 300 is left, and the
                // other 63 bits must be 0.
                expected |= std::uint64_t{1} << (63 - bit);
            }
        }
        ASSERT_EQ(pixels.sixty_four_from(index), expected) << "index " << index;
    }
}

TEST(PixelBits, RangesOfOnesAtEveryAlignment) {
    for (const std::int64_t first : {1, 2, 63, 64, 65, 66, 128, 129, 200}) {
        for (const std::int64_t count : {0, 1, 2, 62, 63, 64, 65, 127, 128, 129, 100}) {
            // Drops 200 with 127, 128 or 129: 200 + 127 = 327 is past 301, the highest end a
            // half-open range may have here.
            if (first + count > kLimit + 1) {
                continue;
            }
            SCOPED_TRACE("first " + std::to_string(first) + ", count " + std::to_string(count));
            std::vector<bool> bits(kLimit + 1);
            PixelBits pixels(kLimit);
            pixels.set_ones(first, first + count);
            for (std::int64_t position = first; position < first + count; ++position) {
                bits[static_cast<std::size_t>(position)] = true;
            }
            expect_same(pixels, bits);
        }
    }
}

TEST(PixelBits, CopiesOfEarlierPixelsAtEveryAlignment) {
    for (const std::int64_t from : {1, 2, 30, 63, 64, 65, 66}) {
        for (const std::int64_t count : {0, 1, 5, 63, 64, 65, 66}) {
            for (const std::int64_t gap : {0, 1, 31, 64, 65}) {
                for (const CopyValues values : {CopyValues::Same, CopyValues::Inverted}) {
                    const bool invert = values == CopyValues::Inverted;
                    // The target starts at or after the end of the source, so the two never
                    // overlap. The furthest case, 66 + 66 + 65 = 197 with 66 pixels, ends at 262,
                    // within the limit.
                    const std::int64_t to = from + count + gap;
                    SCOPED_TRACE("from " + std::to_string(from) + ", count " +
                                 std::to_string(count) + ", to " + std::to_string(to) +
                                 (invert ? ", inverted" : ""));
                    // The target and what follows it are 0, as the decode
                    // leaves them.
                    std::vector<bool> bits = pattern();
                    for (std::int64_t position = to; position <= kLimit; ++position) {
                        bits[static_cast<std::size_t>(position)] = false;
                    }
                    PixelBits pixels = stored(bits);
                    pixels.copy_earlier(from, to, count, values);
                    for (std::int64_t i = 0; i < count; ++i) {
                        // `!=` works as an exclusive or: it keeps the value for `Same` and flips
                        // it for `Inverted`.
                        bits[static_cast<std::size_t>(to + i)] =
                            bits[static_cast<std::size_t>(from + i)] != invert;
                    }
                    expect_same(pixels, bits);
                }
            }
        }
    }
}

} // namespace
} // namespace screenlift
