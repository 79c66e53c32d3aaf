/*
 * Decodes a picture in outside programs and, for a PNG, cross-checks the results. decode_png runs
 * pngcheck first, then takes its pixels from decode_with_pil and compares them with pngtopnm's.
 * The picture returned keeps PIL's pixels even when pngtopnm fails or disagrees, so a caller has
 * to look at the error before the pixels.
 */
#include "tests/support/png_readers.h"

#include "tests/support/run_binary.h"

namespace screenlift::testing {
namespace {

// pngtopnm's PNG library refuses a side past a million pixels by default.
constexpr std::size_t kMaxNetpbmSide = 1000000;

// Prints "WIDTH HEIGHT", a line feed and the pixels as RGB bytes. The limit
// on pixels guards against crafted files; these come from the tool.
constexpr const char* kPilScript =
    "import sys\n"
    "from PIL import Image\n"
    "Image.MAX_IMAGE_PIXELS = None\n"
    "with Image.open(sys.argv[1]) as image:\n"
    "    rgb = image.convert('RGB')\n"
    "    sys.stdout.buffer.write(b'%d %d\\n' % rgb.size + rgb.tobytes())\n";

} // namespace

RgbPicture decode_with_pil(const std::string& path) {
    const BinaryRun run = run_binary("/", other_program(PYTHON3, {"-c", kPilScript, path}));
    RgbPicture picture;
    if (run.exit_status != 0) {
        picture.error = "PIL failed: " + describe(run);
        return picture;
    }
    // The first line feed ends the size line; later ones may be pixel bytes of value 10.
    const std::size_t line_end = run.out.find('\n');
    const std::string size = run.out.substr(0, line_end);
    const std::size_t blank = size.find(' ');
    if (line_end == std::string::npos || blank == std::string::npos) {
        picture.error = "PIL printed no size";
        return picture;
    }
    picture.width = std::stoul(size.substr(0, blank));
    picture.height = std::stoul(size.substr(blank + 1));
    const std::string_view samples = std::string_view(run.out).substr(line_end + 1);
    // A length of exactly three bytes a pixel lets the loop below read at + 1 and at + 2.
    if (samples.size() != picture.width * picture.height * 3) {
        picture.error = "PIL gave samples of the wrong length";
        return picture;
    }
    picture.pixels.reserve(picture.width * picture.height);
    for (std::size_t at = 0; at < samples.size(); at += 3) {
        // Going through unsigned char keeps a byte such as 0xFF from being sign-extended over the
        // other channels.
        picture.pixels.push_back(std::uint32_t{static_cast<unsigned char>(samples[at])} << 16 |
                                 std::uint32_t{static_cast<unsigned char>(samples[at + 1])} << 8 |
                                 static_cast<unsigned char>(samples[at + 2]));
    }
    return picture;
}

RgbPicture decode_png(const std::string& path) {
    const BinaryRun checked = run_binary("/", other_program(PNGCHECK, {"-q", path}));
    if (checked.exit_status != 0) {
        RgbPicture failed;
        failed.error = "pngcheck refused it: " + describe(checked);
        return failed;
    }
    RgbPicture picture = decode_with_pil(path);
    // A side of 1000001 returns here with PIL's pixels and no error; one of 1000000 is still
    // compared.
    if (!picture.error.empty() || picture.width > kMaxNetpbmSide ||
        picture.height > kMaxNetpbmSide) {
        return picture;
    }
    // The sizes are compared as well as the pixels, since a 2 x 3 and a 3 x 2 picture can hold the
    // same pixel list.
    const RgbPicture other = decode_with_netpbm(PNGTOPNM, path);
    if (!other.error.empty()) {
        picture.error = other.error;
    } else if (other.width != picture.width || other.height != picture.height ||
               other.pixels != picture.pixels) {
        picture.error = "pngtopnm decoded other pixels than PIL";
    }
    return picture;
}

} // namespace screenlift::testing
