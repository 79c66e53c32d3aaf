#pragma once

// Pictures decoded by netpbm's standard decoders (pngtopnm, bmptopnm), so a
// test compares what the tool wrote with what an independent reader sees.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace screenlift::testing {

struct RgbPicture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, rows top to bottom
    std::string error;                 // empty when decoded

    [[nodiscard]] std::uint32_t at(std::size_t x, std::size_t y) const {
        return pixels[y * width + x];
    }
};

// Runs `decoder` (the path of a netpbm decoder) on the file at `path` and reads
// the PBM, PGM or PPM it writes (raw forms, maxval 255 or 65535, each 16-bit sample taken by its
// high byte; 1 for PBM). Any failure of the decoder or of its output is described in `error`.
RgbPicture decode_with_netpbm(const std::string& decoder, const std::string& path);

} // namespace screenlift::testing
