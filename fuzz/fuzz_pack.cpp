// `pack` on arbitrary bytes, over the in-memory host. Whatever the input, the
// command either refuses it, leaving nothing but the input, or writes OUT,
// and OUT then reads back as the input: a text screen image of a bare
// screen (or of the cells of an XBin or binary text), or a run-length
// picture that the run's own decoder expands to the 1-bit BMP's pixels, or
// to the other picture's pixels that are not black, with every row's runs
// adding up to the width.

#include "app/executable_screen.h"
#include "formats/bmp_reader.h"
#include "formats/input_kind.h"
#include "formats/png_reader.h"
#include "formats/text_screen_format.h"
#include "fuzz/harness.h"
#include "pack/pack_command.h"
#include "services/command_error.h"
#include "tests/support/run_decoding.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using screenlift::MemoryOs;
using screenlift::testing::Bytes;

// A text screen image's header and whole size, as indices.
constexpr auto kHeaderSize = static_cast<std::ptrdiff_t>(screenlift::kSignatureBytes);
constexpr auto kImageSize =
    static_cast<std::size_t>(screenlift::kSignatureBytes + screenlift::kScreenBytes);

void check_picture(std::int64_t width, std::int64_t height, const std::vector<std::uint8_t>& pixels,
                   const Bytes& out) {
    const screenlift::testing::DecodedPicture decoded =
        screenlift::testing::decode_with_the_run(out);
    FUZZ_CHECK(decoded.width == width);
    FUZZ_CHECK(decoded.height == height);
    FUZZ_CHECK(decoded.pixels == pixels);
    const auto sums = screenlift::testing::run_list_sums(out);
    FUZZ_CHECK(sums.has_value());
    FUZZ_CHECK(
        std::all_of(sums->begin(), sums->end(), [&](std::int64_t sum) { return sum == width; }));
}

// A picture by colour: 1 where a pixel is not black.
template <typename Picture> void check_colour_picture(const Picture& picture, const Bytes& out) {
    FUZZ_CHECK(picture.ok());
    std::vector<std::uint8_t> pixels;
    for (const screenlift::PixelColour& colour : picture.pixels) {
        FUZZ_CHECK(colour.opaque());
        pixels.push_back(colour.black() ? 0 : 1);
    }
    check_picture(picture.width, picture.height, pixels, out);
}

// A compressed picture (RLE, PNG) can claim far more pixels than its bytes
// hold; one larger than this is skipped, so that a small input cannot take
// long only by being large; the tests pack pictures of that size.
constexpr std::int64_t kMaxCompressedPixels = std::int64_t{1} << 22;

bool too_large_to_fuzz(const Bytes& input) {
    const screenlift::InputClass kind = screenlift::classify_input(input);
    if (kind.kind == screenlift::InputKind::Png) {
        return kind.png.width * kind.png.height > kMaxCompressedPixels;
    }
    const screenlift::BmpHeader& bmp = kind.bmp.header;
    return kind.kind == screenlift::InputKind::Bmp &&
           (bmp.compression == screenlift::BmpCompression::Rle8 ||
            bmp.compression == screenlift::BmpCompression::Rle4) &&
           bmp.width * bmp.height > kMaxCompressedPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    if (too_large_to_fuzz(input)) {
        return 0;
    }
    MemoryOs os;
    os.put_file("IN", input);
    try {
        screenlift::pack_file(os, "IN", "OUT");
    } catch (const screenlift::CommandError& error) {
        FUZZ_CHECK(error.message().rfind("IN: ", 0) == 0);
        FUZZ_CHECK(os.names() == std::vector<std::string>{"IN"});
        return 0;
    }
    FUZZ_CHECK(os.names() == (std::vector<std::string>{"IN", "OUT"}));
    FUZZ_CHECK(os.open_handles() == 0);
    const Bytes& out = *os.file("OUT");
    const screenlift::InputClass kind = screenlift::classify_input(input);
    if (kind.kind == screenlift::InputKind::Bmp && kind.bmp.header.bits == 1) {
        const screenlift::BmpReading reading = screenlift::read_bmp(input);
        FUZZ_CHECK(reading.ok());
        check_picture(reading.picture.width, reading.picture.height, reading.picture.pixels, out);
    } else if (kind.kind == screenlift::InputKind::Bmp) {
        check_colour_picture(screenlift::read_bmp_colours(input), out);
    } else if (kind.kind == screenlift::InputKind::Png) {
        check_colour_picture(screenlift::read_png(input), out);
    } else {
        // A text screen: bare, or as an editor saved it.
        const screenlift::InputClass screen = screenlift::classify_input(input);
        FUZZ_CHECK(screen.kind == screenlift::InputKind::BareScreen ||
                   screen.kind == screenlift::InputKind::Xbin ||
                   screen.kind == screenlift::InputKind::BinaryText);
        FUZZ_CHECK(out.size() == kImageSize);
        FUZZ_CHECK(std::equal(screenlift::kTextScreenHeader.begin(),
                              screenlift::kTextScreenHeader.end(), out.begin()));
        FUZZ_CHECK(
            std::equal(screen.screen.begin(), screen.screen.end(), out.begin() + kHeaderSize));
        if (screen.kind == screenlift::InputKind::BareScreen) {
            FUZZ_CHECK(
                std::equal(input.begin(), input.end(), out.begin() + kHeaderSize, out.end()));
        }
    }
    return 0;
}
