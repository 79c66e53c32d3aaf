#include "show/png_writer.h"

#include <png.h>

#include <cassert>
#include <csetjmp>
#include <new>

namespace screenlift {
namespace {

struct Output {
    std::vector<std::uint8_t>* bytes;
    bool out_of_memory;
};

// libpng reports failures by a long jump out of its own frames, so nothing
// that needs a destructor may live between the jump and its target: the
// vector is appended to here and any exception stops at this frame.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    try {
        output->bytes->insert(output->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        output->out_of_memory = true;
    }
    if (output->out_of_memory) {
        png_error(png, "out of memory");
    }
}

void flush_nothing(png_structp /*png*/) {}

int bit_depth_for(std::size_t colours) {
    if (colours <= 2) {
        return 1;
    }
    if (colours <= 4) {
        return 2;
    }
    return colours <= 16 ? 4 : 8;
}

// Only trivially destructible locals from here to the end of the encoding:
// see append_bytes.
bool encode_into(const PalettePicture& picture, png_color* palette, png_byte* row, int depth,
                 Output* output) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, output, append_bytes, flush_nothing);
    png_set_IHDR(png, info, picture.width, picture.height, depth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, static_cast<int>(picture.palette.size()));
    // Filters rarely help palette pictures; without them encoding is faster
    // and the files are no larger.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    const auto per_byte = static_cast<std::uint32_t>(8 / depth);
    const auto row_bytes = (picture.width + per_byte - 1) / per_byte;
    const std::uint8_t* pixel = picture.pixels.data();
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t at = 0; at < row_bytes; ++at) {
            row[at] = 0;
        }
        // The first pixel goes into the highest bits of a byte.
        for (std::uint32_t x = 0; x < picture.width; ++x, ++pixel) {
            const std::uint32_t shift = 8 - static_cast<std::uint32_t>(depth) * (x % per_byte + 1);
            row[x / per_byte] = static_cast<png_byte>(row[x / per_byte] | *pixel << shift);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::vector<std::uint8_t> encode_png(const PalettePicture& picture) {
    assert(!picture.palette.empty() && picture.palette.size() <= 256);
    assert(picture.pixels.size() == std::size_t{picture.width} * picture.height);
    std::vector<std::uint8_t> bytes;
    std::vector<png_color> palette;
    std::vector<png_byte> row;
    try {
        palette.reserve(picture.palette.size());
        for (const Rgb& colour : picture.palette) {
            palette.push_back(png_color{colour.red, colour.green, colour.blue});
        }
        row.resize(picture.width);
        // Palette pictures of text screens compress to about a tenth.
        bytes.reserve(picture.pixels.size() / 8 + 1024);
    } catch (const std::bad_alloc&) {
        return {};
    }
    Output output{&bytes, false};
    if (!encode_into(picture, palette.data(), row.data(), bit_depth_for(picture.palette.size()),
                     &output)) {
        return {};
    }
    return bytes;
}

} // namespace screenlift
