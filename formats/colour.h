#pragma once

// A colour as 8-bit red, green and blue: a BMP's palette entry, a PNG's, and
// one of the VGA's text colours.

#include <cstdint>

namespace screenlift {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

} // namespace screenlift
