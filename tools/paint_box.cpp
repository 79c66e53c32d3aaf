// paint_box FILE.png X Y WIDTH HEIGHT: swaps black and the other colour in a
// box of a PNG of two colours, the box's top left corner X, Y counted from 0
// at the top left, and saves it as a paint program may: a palette of four
// entries, black not the first, two of them used by no pixel. The demo's
// stand-in for a paint program, for the edit loop through PNG.

#include "formats/png_reader.h"
#include "formats/png_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The saved palette: unused grey, the other colour, unused white, black.
constexpr std::uint8_t kOther = 1;
constexpr std::uint8_t kBlack = 3;

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: paint_box FILE.png X Y WIDTH HEIGHT\n", stderr);
        return 2;
    }
    const std::string name = argv[1];
    std::ifstream in(name, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    const screenlift::PngPicture read = screenlift::read_png(file);
    if (!read.ok()) {
        std::fprintf(stderr, "paint_box: %s: %s\n", name.c_str(), read.problem.c_str());
        return 1;
    }
    screenlift::PalettePicture picture;
    picture.width = static_cast<std::uint32_t>(read.width);
    picture.height = static_cast<std::uint32_t>(read.height);
    screenlift::Rgb other{0xFF, 0xFF, 0xFF};
    for (const screenlift::PixelColour& colour : read.pixels) {
        if (!colour.black()) {
            other = screenlift::Rgb{static_cast<std::uint8_t>(colour.red / 257),
                                    static_cast<std::uint8_t>(colour.green / 257),
                                    static_cast<std::uint8_t>(colour.blue / 257)};
        }
        picture.pixels.push_back(colour.black() ? kBlack : kOther);
    }
    picture.palette = {{0x80, 0x80, 0x80}, other, {0xFF, 0xFF, 0xFE}, {0, 0, 0}};
    const std::int64_t left = std::atoll(argv[2]);
    const std::int64_t top = std::atoll(argv[3]);
    const std::int64_t right = left + std::atoll(argv[4]);
    const std::int64_t bottom = top + std::atoll(argv[5]);
    if (left < 0 || top < 0 || right > read.width || bottom > read.height) {
        std::fprintf(stderr, "paint_box: the box lies outside the %lldx%lld picture\n",
                     static_cast<long long>(read.width), static_cast<long long>(read.height));
        return 1;
    }
    for (std::int64_t y = top; y < bottom; ++y) {
        for (std::int64_t x = left; x < right; ++x) {
            std::uint8_t& pixel = picture.pixels[static_cast<std::size_t>(y * read.width + x)];
            pixel = pixel == kBlack ? kOther : kBlack;
        }
    }
    const std::vector<std::uint8_t> saved = screenlift::encode_png(picture);
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(saved.data()),
              static_cast<std::streamsize>(saved.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "paint_box: %s: cannot write it\n", name.c_str());
        return 1;
    }
    return 0;
}
