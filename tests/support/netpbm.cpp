/*
 * Runs a decoder as a separate program and turns the raw PBM, PGM or PPM it writes into 0xRRGGBB
 * pixels. The header fields are read through one shared position, which ends up where the samples
 * start. The samples must have exactly the length the header implies before a pixel is read.
 */
#include "tests/support/netpbm.h"

#include "tests/support/run_binary.h"

#include <cctype>

namespace screenlift::testing {
namespace {

// A header field: a decimal number after white space and comments.
bool read_number(const std::string& text, std::size_t& at, std::size_t& value) {
    while (at < text.size()) {
        if (text[at] == '#') {
            while (at < text.size() && text[at] != '\n') {
                ++at;
            }
        } else if (std::isspace(static_cast<unsigned char>(text[at])) != 0) {
            ++at;
        } else {
            break;
        }
    }
    if (at >= text.size() || std::isdigit(static_cast<unsigned char>(text[at])) == 0) {
        return false;
    }
    value = 0;
    // Leaves the position on the byte right after the last digit, which the step to the samples
    // relies on.
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
        value = value * 10 + static_cast<std::size_t>(text[at] - '0');
        ++at;
    }
    return true;
}

RgbPicture read_netpbm(const std::string& text) {
    RgbPicture picture;
    if (text.size() < 2 || text[0] != 'P' || text[1] < '4' || text[1] > '6') {
        picture.error = "not a raw PBM, PGM or PPM";
        return picture;
    }
    const char kind = text[1];
    std::size_t at = 2;
    std::size_t maxval = 1;
    // Each call moves the position on, so the calls follow the header's order. P4 has no maxval
    // field and keeps the 1 set above.
    if (!read_number(text, at, picture.width) || !read_number(text, at, picture.height) ||
        (kind != '4' && !read_number(text, at, maxval)) ||
        (kind == '4' ? maxval != 1 : maxval != 255 && maxval != 65535)) {
        picture.error = "a header this reader does not take";
        return picture;
    }
    // Skipping more would lose data, as a first sample of 0x0A looks like white space too.
    ++at; // the single white space byte before the samples
    // Samples of 16 bits are big-endian; their high byte is the 8-bit value.
    const std::size_t sample_bytes = maxval == 65535 ? 2 : 1;
    // PBM rows are padded to whole bytes: width 10 takes 2. A 16-bit PPM row of that width takes
    // 60.
    const std::size_t row_bytes = kind == '4'
                                      ? (picture.width + 7) / 8
                                      : picture.width * (kind == '5' ? 1 : 3) * sample_bytes;
    // When the text ends with the header, the position is one past the end; the min keeps the
    // subtraction from wrapping.
    if (text.size() - std::min(at, text.size()) != row_bytes * picture.height) {
        picture.error = "samples of the wrong length";
        return picture;
    }
    const auto* samples = reinterpret_cast<const unsigned char*>(text.data() + at);
    picture.pixels.reserve(picture.width * picture.height);
    for (std::size_t y = 0; y < picture.height; ++y) {
        const unsigned char* row = samples + y * row_bytes;
        for (std::size_t x = 0; x < picture.width; ++x) {
            std::uint32_t pixel = 0;
            if (kind == '4') {
                // The leftmost pixel is the highest bit and a set bit is black: x = 10 reads byte
                // 1 shifted right by 5.
                pixel = (row[x / 8] >> (7 - x % 8) & 1) != 0 ? 0x000000 : 0xFFFFFF;
            } else if (kind == '5') {
                // The multiplication copies the grey into all three channels: 0x80 becomes
                // 0x808080.
                pixel = std::uint32_t{row[x * sample_bytes]} * 0x010101;
            } else {
                const unsigned char* rgb = row + x * 3 * sample_bytes;
                pixel = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[sample_bytes]} << 8 |
                        rgb[2 * sample_bytes];
            }
            picture.pixels.push_back(pixel);
        }
    }
    return picture;
}

} // namespace

RgbPicture decode_with_netpbm(const std::string& decoder, const std::string& path) {
    const BinaryRun run = run_binary("/", other_program(decoder, {path}));
    if (run.exit_status != 0) {
        RgbPicture failed;
        failed.error = decoder + " failed: " + describe(run);
        return failed;
    }
    return read_netpbm(run.out);
}

} // namespace screenlift::testing
