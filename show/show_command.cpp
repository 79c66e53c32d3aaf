#include "show/show_command.h"

#include "platform/posix_os.h"
#include "services/bmp_reader.h"
#include "services/command_error.h"
#include "services/input_kind.h"
#include "services/sauce_record.h"
#include "services/whole_file.h"
#include "services/xbin_format.h"
#include "show/png_writer.h"
#include "show/screen_file.h"
#include "show/screen_picture.h"
#include "show/show_options.h"
#include "show/terminal_text.h"
#include "show/vga_look.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace screenlift {
namespace {

// What a file that holds no screen is, said as a phrase after its name.
// The text-art files that `pack` takes back get a pointer there.
std::string not_a_screen(InputKind kind, std::size_t bytes, bool png) {
    const bool text_art = kind == InputKind::Xbin || kind == InputKind::BinaryText;
    std::string what = kind == InputKind::Xbin         ? "an XBin"
                       : kind == InputKind::BinaryText ? "binary text with a SAUCE record"
                       : bytes == 0                    ? "empty"
                       : bytes == 1
                           ? "1 byte without a text screen image's header"
                           : std::to_string(bytes) + " bytes without a text screen image's header";
    what += png ? "; expected a bare 4000-byte text screen, a text screen image (starting with "
                  "FD 00 B8 00 00 A0 0F) or a 1-bit BMP"
                : "; expected a bare 4000-byte text screen or a text screen image (starting "
                  "with FD 00 B8 00 00 A0 0F)";
    if (text_art) {
        what += " (screenlift pack --bare makes a bare screen of it)";
    }
    return what;
}

PalettePicture bmp_picture(BmpPicture&& bmp) {
    PalettePicture picture;
    picture.width = static_cast<std::uint32_t>(bmp.width);
    picture.height = static_cast<std::uint32_t>(bmp.height);
    picture.palette.assign(bmp.palette.begin(), bmp.palette.end());
    picture.pixels = std::move(bmp.pixels);
    return picture;
}

void write_terminal_text(Os& os, const ScreenBytes& screen, Bit7 bit7) {
    const std::string text = terminal_text(screen, bit7);
    const OsResult written =
        os.write_output(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!written.ok()) {
        fail_command(std::string("standard output: cannot write it: ") +
                     std::strerror(written.error));
    }
}

void write_png(Os& os, const std::string& name, const PalettePicture& picture) {
    const std::vector<std::uint8_t> bytes = encode_png(picture);
    if (bytes.empty()) {
        fail_command(name + ": cannot encode the picture: out of memory");
    }
    replace_file(os, name, bytes);
}

// The SAUCE record's title: FILE's name without its directories.
std::string_view base_name(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

// An XBin of the screen with the VGA's palette and 8x16 font, and a SAUCE
// record that says so.
std::vector<std::uint8_t> xbin_file(const ScreenBytes& screen, const ShowOptions& options,
                                    std::string_view date) {
    const std::vector<std::uint8_t> xbin =
        write_xbin(screen, vga_look(),
                   options.bit7 == Bit7::BrightBackground ? XbinBit7::NonBlink : XbinBit7::Blink);
    SauceFields sauce;
    sauce.title = base_name(options.file);
    sauce.date = date;
    sauce.data_type = kSauceXbin;
    return with_sauce_record(xbin, sauce);
}

// The screen's 4000 bytes as binary text, 80 columns wide, with a SAUCE
// record that tells an editor how the display showed them.
std::vector<std::uint8_t> binary_text_file(const ScreenBytes& screen, const ShowOptions& options,
                                           std::string_view date) {
    SauceFields sauce;
    sauce.title = base_name(options.file);
    sauce.date = date;
    sauce.data_type = kSauceBinaryText;
    sauce.file_type = static_cast<std::uint8_t>(kScreenColumns / 2);
    sauce.flags = kSauceLegacyAspect;
    sauce.flags |= options.cell_width == 8 ? kSauceEightDotCells : kSauceNineDotCells;
    if (options.bit7 == Bit7::BrightBackground) {
        sauce.flags |= kSauceNonBlink;
    }
    sauce.font_name = "IBM VGA";
    return with_sauce_record(screen, sauce);
}

} // namespace

int run_show(Os& os, std::span<const std::string> args) {
    const std::vector<std::string_view> words(args.begin(), args.end());
    const ShowOptions options = read_show_options(words);
    if (options.help) {
        std::fputs(kShowUsage, stdout);
        return 0;
    }
    if (!options.problem.empty()) {
        fail_usage("screenlift show: " + options.problem + "\n" + kShowUsage);
    }
    const bool png = !options.png.empty();
    std::vector<std::uint8_t> file = read_whole_file(os, options.file, kMaxShownFileBytes);

    InputClass input = classify_input(file);
    if (input.kind == InputKind::Bmp) {
        if (!png) {
            const char* where = !options.xb.empty()      ? "an XBin holds"
                                : !options.sauce.empty() ? "binary text holds"
                                                         : "the terminal shows";
            fail_command(options.file + ": a BMP picture; " + where +
                         " text screens only (draw it with --png OUT.png)");
        }
        if (!input.ok()) {
            fail_command(options.file + ": " + input.problem);
        }
        const BmpPicture& picture = input.bmp.picture;
        // The reader takes empty pictures; a PNG has at least one pixel.
        if (picture.width == 0 || picture.height == 0) {
            fail_command(options.file + ": a BMP of " + std::to_string(picture.width) + " by " +
                         std::to_string(picture.height) +
                         " pixels; expected at least 1 by 1 for a "
                         "PNG");
        }
        file = {};
        write_png(os, options.png, bmp_picture(std::move(input.bmp.picture)));
        return 0;
    }
    const bool screen_file =
        input.kind == InputKind::BareScreen || input.kind == InputKind::TextScreenImage;
    const std::optional<ScreenBytes> screen =
        screen_file ? std::optional<ScreenBytes>(input.screen) : std::nullopt;
    if (!screen) {
        fail_command(options.file + ": " + not_a_screen(input.kind, file.size(), png));
    }
    if (!options.xb.empty()) {
        replace_file(os, options.xb, xbin_file(*screen, options, os.local_date()));
        return 0;
    }
    if (!options.sauce.empty()) {
        replace_file(os, options.sauce, binary_text_file(*screen, options, os.local_date()));
        return 0;
    }
    if (!png) {
        write_terminal_text(os, *screen, options.bit7);
        return 0;
    }
    const GlyphTable& glyphs = options.cell_width == 8 ? kGlyphs8 : kGlyphs9;
    write_png(os, options.png, draw_screen(*screen, glyphs, options.bit7));
    return 0;
}

int show_command(std::span<const std::string> args) {
    prepare_process();
    // Ctrl-C then stops the command where it leaves no temporary file behind.
    note_ending_signals();
    PosixOs os(".");
    const int status = run_show(os, args);
    stop_if_signalled(os);
    return status;
}

} // namespace screenlift
