#pragma once

// Byte builders for the inputs of a run: executables with a text screen image
// at a chosen offset, run-length pictures from rows of runs, BMP templates.

#include "tests/support/temp_dir.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace screenlift::testing {

inline const Bytes kSignature{0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F};

// A recognisable 4000-byte screen: byte i is (i * 7 + seed) mod 256.
Bytes screen_bytes(std::uint8_t seed);

// `size` filler bytes (never forming the signature) with the signature and
// `screen` (when given) placed at 0-based `offset`. The result is at least
// offset + 7 + screen.size() bytes long.
Bytes executable_with_screen(std::size_t size, std::size_t offset, const Bytes& screen);

// A run-length picture: H, W, the row offset table, then each row's runs
// followed by an end-of-row word, rows in order.
Bytes run_length_picture(std::uint16_t width, const std::vector<std::vector<std::uint16_t>>& rows);

// The 62 bytes of a valid 1-bit BMP header with palette entry 0 black and
// entry 1 white; the sizes are left 0 for the tool to fill in.
Bytes bmp_template();

// A text screen image: the signature, then `screen`.
Bytes text_screen_image(const Bytes& screen);

void put_u16(Bytes& out, std::uint16_t value);
void put_u32(Bytes& out, std::uint32_t value);

// A 1-bit BMP as an image editor might save one.
struct BmpSpec {
    enum class Rows { BottomUp, TopDown };
    enum class Padding { Zeros, Ones };

    std::int32_t width = 0;
    std::int32_t height = 0; // rows; stored negated for Rows::TopDown
    // width x height palette indices, the top row first.
    std::vector<std::uint8_t> pixels;
    Rows rows = Rows::BottomUp;
    // Ones in the bits after each row's last pixel show a reader that takes
    // them for pixels.
    Padding padding = Padding::Ones;
    std::uint32_t info_header_bytes = 40;                     // 108 and 124 are the later headers
    std::array<std::uint32_t, 2> palette{0x000000, 0xFFFFFF}; // 0xRRGGBB
};

Bytes one_bit_bmp(const BmpSpec& spec);

} // namespace screenlift::testing
