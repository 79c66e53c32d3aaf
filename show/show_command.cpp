#include "show/show_command.h"

#include "formats/bmp_reader.h"
#include "formats/input_kind.h"
#include "formats/png_writer.h"
#include "formats/sauce_record.h"
#include "formats/screen_file.h"
#include "formats/text_screen_format.h"
#include "formats/xbin_format.h"
#include "look/code_page_437.h"
#include "look/screen_picture.h"
#include "look/vga_look.h"
#include "platform/host_text.h"
#include "services/command_error.h"
#include "services/record_date.h"
#include "services/shown_name.h"
#include "services/whole_file.h"
#include "show/terminal_text.h"

#include <new>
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
                       : kind == InputKind::Png        ? "a PNG picture"
                       : bytes == 0                    ? "empty"
                       : bytes == 1
                           ? "1 byte without a text screen image's header"
                           : std::to_string(bytes) + " bytes without a text screen image's header";
    const std::string screen = "a bare " + std::to_string(kScreenBytes) + "-byte text screen";
    const std::string image =
        "a text screen image (starting with " + text_screen_header_text() + ")";
    what += png ? "; expected " + screen + ", " + image + " or a 1-bit BMP"
                : "; expected " + screen + " or " + image;
    if (text_art) {
        what += " (screenlift pack --bare makes a bare screen of it)";
    }
    return what;
}

// The BMP's rows as the rows of a 1-bit PNG: the same bits in the same
// order, read from `file` as they go.
void write_bmp_png(ByteSource& file, const BmpHeader& bmp, const ByteSink& sink) {
    // The bits can pass through unchanged only while the palette has at most two colours, since
    // the encoder takes its bit depth from the palette's size.
    PngEncoder encoder(static_cast<std::uint32_t>(bmp.width),
                       static_cast<std::uint32_t>(bmp.height), bmp.palette, sink);
    BmpRows rows(file, bmp);
    for (std::int64_t y = 0; y < bmp.height; ++y) {
        // BMP rows are padded to a multiple of four bytes and PNG rows are not, so only the bytes
        // with pixels are passed on: a picture 10 pixels wide uses 2 bytes of each row. Padding
        // bits within the last byte are cleared by add_row.
        encoder.add_row(rows.next().first(encoder.row_bytes()));
    }
    encoder.finish();
}

std::span<const std::uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The SAUCE record's title: FILE's name without its directories, in the
// code page the editors read the record in (names come as UTF-8 on every
// system), one byte a character, so the record's cut never splits one.
std::string sauce_title(std::string_view file) {
    const std::size_t slash = file.find_last_of(kDirectorySeparators);
    return code_page_437_text(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

// An XBin of the screen with the VGA's palette and 8x16 font, and a SAUCE
// record that says so.
std::vector<std::uint8_t> xbin_file(const ScreenBytes& screen, const ShowOptions& options,
                                    std::string_view date) {
    const std::vector<std::uint8_t> xbin =
        write_xbin(screen, vga_look(),
                   options.bit7 == Bit7::BrightBackground ? XbinBit7::NonBlink : XbinBit7::Blink);
    const std::string title = sauce_title(options.file);
    SauceFields sauce;
    sauce.title = title;
    sauce.date = date;
    sauce.data_type = kSauceXbin;
    return with_sauce_record(xbin, sauce);
}

// The screen's 4000 bytes as binary text, 80 columns wide, with a SAUCE
// record that tells an editor how the display showed them.
std::vector<std::uint8_t> binary_text_file(const ScreenBytes& screen, const ShowOptions& options,
                                           std::string_view date) {
    const std::string title = sauce_title(options.file);
    SauceFields sauce;
    sauce.title = title;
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

void run_show(Os& os, const ShowOptions& options) {
    const bool png = !options.png.empty();
    const std::string shown = shown_name(options.file);
    const ReplaceGuard png_guard{.writes = OutputKind::Png, .overwrite = options.overwrite};
    const char* step = "read";
    // Told before anything is read: a date that cannot be had is wrong use.
    const std::string date =
        options.xb.empty() && options.sauce.empty() ? std::string() : record_date(os);
    try {
        InputFile input(os, options.file, kMaxShownFileBytes);
        const std::vector<std::uint8_t> file = input.read_all();
        step = "draw";

        MemorySource source(file);
        const InputClass classified = classify_input(source);
        if (classified.kind == InputKind::Bmp) {
            if (!png) {
                const char* where = !options.xb.empty()      ? "an XBin holds"
                                    : !options.sauce.empty() ? "binary text holds"
                                                             : "the terminal shows";
                fail_command(shown + ": a BMP picture; " + where +
                             " text screens only (draw it with --png OUT.png)");
            }
            if (!classified.ok()) {
                fail_command(shown + ": " + classified.problem);
            }
            const BmpHeader& bmp = classified.bmp.header;
            if (const std::string problem = one_bit_problem(bmp); !problem.empty()) {
                fail_command(shown + ": " + problem);
            }
            // The reader takes empty pictures; a PNG has at least one pixel.
            if (bmp.width == 0 || bmp.height == 0) {
                fail_command(shown + ": a BMP of " + std::to_string(bmp.width) + " by " +
                             std::to_string(bmp.height) +
                             " pixels; expected at least 1 by 1 for a PNG");
            }
            put_result(
                os, options.png, "a PNG",
                [&](const ByteSink& sink) { write_bmp_png(source, bmp, sink); }, &input,
                &png_guard);
            return;
        }
        if (classified.kind != InputKind::BareScreen &&
            classified.kind != InputKind::TextScreenImage) {
            fail_command(shown + ": " + not_a_screen(classified.kind, file.size(), png));
        }
        const ScreenBytes& screen = classified.screen;
        if (!options.xb.empty()) {
            const ReplaceGuard guard{.writes = OutputKind::Xbin, .overwrite = options.overwrite};
            put_result(os, options.xb, "an XBin", xbin_file(screen, options, date), &input, &guard);
            return;
        }
        if (!options.sauce.empty()) {
            const ReplaceGuard guard{.writes = OutputKind::SauceFile,
                                     .overwrite = options.overwrite};
            put_result(os, options.sauce, "binary text", binary_text_file(screen, options, date),
                       &input, &guard);
            return;
        }
        if (!png) {
            write_standard_output(os, text_bytes(terminal_text(screen, options.bit7)));
            return;
        }
        const GlyphTable& glyphs = options.cell_width == 8 ? kGlyphs8 : kGlyphs9;
        const PalettePicture picture = draw_screen(screen, glyphs, options.bit7);
        put_result(
            os, options.png, "a PNG", [&](const ByteSink& sink) { write_png(picture, sink); },
            &input, &png_guard);
        return;
    } catch (const std::bad_alloc&) {
        fail_command(shown + ": not enough memory to " + step + " it");
    }
}

} // namespace screenlift
