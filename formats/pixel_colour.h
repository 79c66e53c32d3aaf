#pragma once

// A pixel's colour as a picture reader gives it, whatever the file's depth:
// 16 bits a channel, so that every sample of every format is held exactly.
// An 8-bit sample v is v * 257 (FF is FFFF); a sample of fewer bits is
// scaled the same way, so that its largest value is FFFF and 0 stays 0.

#include <cstdint>
#include <span>
#include <string>

namespace screenlift {

constexpr std::uint16_t kOpaque = 0xFFFF;

struct PixelColour {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint16_t alpha = kOpaque;

    friend bool operator==(const PixelColour&, const PixelColour&) = default;

    [[nodiscard]] bool black() const { return red == 0 && green == 0 && blue == 0; }
    [[nodiscard]] bool opaque() const { return alpha == kOpaque; }
};

// One stored row of a picture as a reader gives it: a whole row, or the part
// of one that an interlaced pass holds.
struct PictureRow {
    std::int64_t y = 0;  // the picture's row, from 0 at the top
    std::int64_t x0 = 0; // the column of the first pixel, from 0 at the left
    std::int64_t dx = 1; // the columns from one pixel to the next
    std::span<const PixelColour> pixels;
};

// A sample of `bits` bits (1 to 16) widened to 16 bits, its largest value
// to FFFF.
constexpr std::uint16_t widen_sample(std::uint32_t sample, int bits) {
    const std::uint32_t largest = (std::uint32_t{1} << static_cast<unsigned>(bits)) - 1;
    return static_cast<std::uint16_t>((sample * 0xFFFFU + largest / 2) / largest);
}

// The colour's red, green and blue in upper-case hexadecimal: 6 digits when
// each channel is an 8-bit value widened (A80000), else 4 digits a channel.
std::string colour_name(const PixelColour& colour);

} // namespace screenlift
