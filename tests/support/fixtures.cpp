#include "tests/support/fixtures.h"

#include <algorithm>

namespace screenlift::testing {

void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(value >> 8U));
}

void put_u32(Bytes& out, std::uint32_t value) {
    put_u16(out, static_cast<std::uint16_t>(value & 0xFFFFU));
    put_u16(out, static_cast<std::uint16_t>(value >> 16U));
}

Bytes one_bit_bmp(const BmpSpec& spec) {
    const auto width = static_cast<std::size_t>(spec.width);
    const auto height = static_cast<std::size_t>(spec.height);
    const std::size_t stride = 4 * ((width + 31) / 32);
    const std::size_t pixel_offset = 14 + spec.info_header_bytes + 8;
    Bytes out{'B', 'M'};
    put_u32(out, static_cast<std::uint32_t>(pixel_offset + stride * height)); // file size
    put_u32(out, 0);                                                          // reserved
    put_u32(out, static_cast<std::uint32_t>(pixel_offset));
    put_u32(out, spec.info_header_bytes);
    put_u32(out, static_cast<std::uint32_t>(spec.width));
    const std::int32_t stored_height =
        spec.rows == BmpSpec::Rows::TopDown ? -spec.height : spec.height;
    put_u32(out, static_cast<std::uint32_t>(stored_height));
    put_u16(out, 1); // planes
    put_u16(out, 1); // bits per pixel
    put_u32(out, 0); // no compression
    put_u32(out, static_cast<std::uint32_t>(stride * height));
    put_u32(out, 2835); // 72 dots per inch, both ways
    put_u32(out, 2835);
    put_u32(out, 2); // colours used
    put_u32(out, 0); // colours important
    out.resize(14 + spec.info_header_bytes, 0);
    for (const std::uint32_t colour : spec.palette) {
        put_u32(out, colour & 0xFFFFFFU); // blue, green, red, 0
    }
    for (std::size_t r = 0; r < height; ++r) {
        const std::size_t y = spec.rows == BmpSpec::Rows::TopDown ? r : height - 1 - r;
        Bytes row(stride, 0);
        for (std::size_t x = 0; x < stride * 8; ++x) {
            const bool set = x < width ? spec.pixels.at(y * width + x) != 0
                                       : spec.padding == BmpSpec::Padding::Ones;
            if (set) {
                row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80U >> (x % 8)));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes screen_bytes(std::uint8_t seed) {
    Bytes out(4000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>((i * 7 + seed) & 0xFFU);
    }
    return out;
}

Bytes executable_with_screen(std::size_t size, std::size_t offset, const Bytes& screen) {
    Bytes out(std::max(size, offset + kSignature.size() + screen.size()));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>('A' + i % 23); // never 0xFD
    }
    std::copy(kSignature.begin(), kSignature.end(),
              out.begin() + static_cast<std::ptrdiff_t>(offset));
    std::copy(screen.begin(), screen.end(),
              out.begin() + static_cast<std::ptrdiff_t>(offset + kSignature.size()));
    return out;
}

Bytes run_length_picture(std::uint16_t width, const std::vector<std::vector<std::uint16_t>>& rows) {
    Bytes out;
    put_u16(out, static_cast<std::uint16_t>(rows.size()));
    put_u16(out, width);
    std::size_t next = 4 + 2 * rows.size();
    for (const auto& row : rows) {
        put_u16(out, static_cast<std::uint16_t>(next));
        next += 2 * (row.size() + 1);
    }
    for (const auto& row : rows) {
        for (const std::uint16_t run : row) {
            put_u16(out, run);
        }
        put_u16(out, 0xFF00);
    }
    return out;
}

Bytes bmp_template() {
    Bytes out;
    auto u32 = [&out](std::uint32_t v) {
        put_u16(out, static_cast<std::uint16_t>(v & 0xFFFFU));
        put_u16(out, static_cast<std::uint16_t>(v >> 16U));
    };
    out.push_back('B');
    out.push_back('M');
    u32(0);          // file size
    u32(0);          // reserved
    u32(62);         // pixel data offset
    u32(40);         // info header size
    u32(0);          // width
    u32(0);          // height
    put_u16(out, 1); // planes
    put_u16(out, 1); // bits per pixel
    u32(0);          // compression
    u32(0);          // image size
    u32(2835);       // horizontal resolution
    u32(2835);       // vertical resolution
    u32(2);          // colours used
    u32(0);          // colours important
    u32(0x00000000); // palette 0: black
    u32(0x00FFFFFF); // palette 1: white
    return out;
}

Bytes text_screen_image(const Bytes& screen) {
    Bytes out = kSignature;
    out.insert(out.end(), screen.begin(), screen.end());
    return out;
}

} // namespace screenlift::testing
