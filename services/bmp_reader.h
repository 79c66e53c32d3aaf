#pragma once

// The one BMP reader: a 1-bit uncompressed BMP, held whole in memory, becomes
// one byte per pixel. It reads bytes only and touches no file, so the
// commands, the tests and the fuzzers feed it alike.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace screenlift {

// The largest width or height taken; far beyond any screen, small enough that
// the row arithmetic stays exact.
constexpr std::int64_t kMaxBmpSide = std::int64_t{1} << 20;

// Bytes per row of a 1-bit BMP: 4 for every started 32 pixels.
constexpr std::int64_t row_stride(std::int64_t width) {
    return 4 * ((width + 31) / 32);
}

struct BmpColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const BmpColour&, const BmpColour&) = default;
};

struct BmpPicture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // width x height bytes, the top row first whatever the file's row order;
    // each is the pixel's palette index, 0 or 1.
    std::vector<std::uint8_t> pixels;
    // The colours of palette index 0 and 1; black for an entry the file's
    // palette does not hold.
    std::array<BmpColour, 2> palette{};
};

struct BmpReading {
    BmpPicture picture;
    // Empty when the file was read; otherwise what the file is and what was
    // expected, as a phrase to follow the file's name ("a 4-bit BMP; expected
    // a 1-bit BMP").
    std::string problem;

    [[nodiscard]] bool ok() const { return problem.empty(); }
};

// Whether the bytes start with a BMP's signature, the letters "BM".
bool has_bmp_signature(std::span<const std::uint8_t> file);

// Reads a 1-bit uncompressed BMP: a BITMAPINFOHEADER or a later, longer
// header; rows bottom-up (positive height) or top-down (negative height);
// any palette of up to two entries (more are ignored). The file-size and
// image-size fields are not relied on, since writers disagree about them;
// the pixel offset and the rows it names must lie inside `file`. A width or
// height above `max_side` is refused before any pixel is read, so a caller
// with a smaller limit holds no more than it can use; that refusal still
// gives the width and height, for the caller to say why it has its limit.
// Anything else gives a problem and no pixels.
BmpReading read_bmp(std::span<const std::uint8_t> file, std::int64_t max_side = kMaxBmpSide);

} // namespace screenlift
