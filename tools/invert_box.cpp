// invert_box FILE.BMP X Y WIDTH HEIGHT: inverts a box of pixels of a 1-bit
// BMP in place, the box's top left corner X, Y counted from 0 at the top
// left. The demo's stand-in for an image editor; the rest of the file, the
// padding bits included, stays as it was.

#include "formats/bmp_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: invert_box FILE.BMP X Y WIDTH HEIGHT\n", stderr);
        return 2;
    }
    const std::string name = argv[1];
    std::ifstream in(name, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    screenlift::MemorySource source(file);
    const screenlift::BmpHeaderReading reading = screenlift::read_bmp_header(source);
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "invert_box: %s: cannot read it\n", name.c_str());
        return 1;
    }
    if (!reading.ok()) {
        std::fprintf(stderr, "invert_box: %s: %s\n", name.c_str(), reading.problem.c_str());
        return 1;
    }
    const screenlift::BmpHeader& header = reading.header;
    const std::int64_t width = header.width;
    const std::int64_t height = header.height;
    const std::int64_t left = std::atoll(argv[2]);
    const std::int64_t top = std::atoll(argv[3]);
    const std::int64_t right = left + std::atoll(argv[4]);
    const std::int64_t bottom = top + std::atoll(argv[5]);
    if (left < 0 || top < 0 || right > width || bottom > height) {
        std::fprintf(stderr, "invert_box: the box lies outside the %lldx%lld picture\n",
                     static_cast<long long>(width), static_cast<long long>(height));
        return 1;
    }
    for (std::int64_t y = top; y < bottom; ++y) {
        const std::int64_t row = header.row_offset(y);
        for (std::int64_t x = left; x < right; ++x) {
            auto& byte = file[static_cast<std::size_t>(row + x / 8)];
            byte = static_cast<std::uint8_t>(byte ^ (0x80U >> (x % 8)));
        }
    }
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "invert_box: %s: cannot write it\n", name.c_str());
        return 1;
    }
    return 0;
}
