#pragma once

// PNG encoding of palette pictures, in memory.

#include "show/text_cells.h"

#include <cstdint>
#include <vector>

namespace screenlift {

// A picture of palette indices: one byte per pixel, rows top to bottom.
struct PalettePicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Rgb> palette; // 1 to 256 colours
    std::vector<std::uint8_t> pixels;
};

// The picture as the bytes of a PNG file of colour type 3 (palette) with the
// smallest bit depth that holds every palette index (1, 2, 4 or 8 bits), and
// the palette as given. Requires a width and height from 1 to 2^31 - 1, a
// palette of 1 to 256 colours, width * height pixels, each below the palette
// size. Returns no bytes when the encoder fails (it runs out of memory).
std::vector<std::uint8_t> encode_png(const PalettePicture& picture);

} // namespace screenlift
