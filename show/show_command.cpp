#include "show/show_command.h"

#include "platform/host.h"
#include "services/bmp_reader.h"
#include "services/command_error.h"
#include "services/shown_name.h"
#include "services/whole_file.h"
#include "show/png_writer.h"
#include "show/screen_file.h"
#include "show/screen_picture.h"
#include "show/show_options.h"
#include "show/terminal_text.h"

#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

namespace screenlift {
namespace {

// What a file that holds no screen is, said as a phrase after its name.
std::string not_a_screen(std::size_t bytes, bool png) {
    std::string what = bytes == 0 ? "empty"
                       : bytes == 1
                           ? "1 byte without a text screen image's header"
                           : std::to_string(bytes) + " bytes without a text screen image's header";
    what += png ? "; expected a bare 4000-byte text screen, a text screen image (starting with "
                  "FD 00 B8 00 00 A0 0F) or a 1-bit BMP"
                : "; expected a bare 4000-byte text screen or a text screen image (starting "
                  "with FD 00 B8 00 00 A0 0F)";
    return what;
}

// The BMP's rows as the rows of a 1-bit PNG: the same bits in the same
// order, read from `file` as they go.
void write_bmp_png(ByteSource& file, const BmpHeader& bmp, const ByteSink& sink) {
    PngEncoder encoder(static_cast<std::uint32_t>(bmp.width),
                       static_cast<std::uint32_t>(bmp.height), bmp.palette, sink);
    BmpRows rows(file, bmp);
    for (std::int64_t y = 0; y < bmp.height; ++y) {
        encoder.add_row(rows.next().first(encoder.row_bytes()));
    }
    encoder.finish();
}

void write_terminal_text(Os& os, const ScreenBytes& screen, Bit7 bit7) {
    const std::string text = terminal_text(screen, bit7);
    const OsResult written =
        os.write_output(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!written.ok()) {
        fail_command(std::string("standard output: cannot write it: ") +
                     host_error_text(written.error));
    }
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
        fail_usage("screenlift show: " + shown_name(options.problem) + "\n" + kShowUsage);
    }
    const bool png = !options.png.empty();
    const std::string shown = shown_name(options.file);
    const char* step = "read";
    try {
        InputFile input(os, options.file, kMaxShownFileBytes);
        const std::vector<std::uint8_t> file = input.read_all();
        step = "draw";

        // A file that reads as a BMP is one, even at the length of a bare
        // screen; one that starts like a BMP but does not read as one is
        // told as the BMP it is not, unless it can be a bare screen.
        if (has_bmp_signature(file)) {
            MemorySource source(file);
            const BmpHeaderReading bmp = read_bmp_header(source);
            if (bmp.ok() || file.size() != kShownBytes) {
                if (!png) {
                    fail_command(shown + ": a BMP picture; the terminal shows text screens only "
                                         "(draw it with --png OUT.png)");
                }
                if (!bmp.ok()) {
                    fail_command(shown + ": " + bmp.problem);
                }
                // The reader takes empty pictures; a PNG has at least one pixel.
                if (bmp.header.width == 0 || bmp.header.height == 0) {
                    fail_command(shown + ": a BMP of " + std::to_string(bmp.header.width) + " by " +
                                 std::to_string(bmp.header.height) +
                                 " pixels; expected at least 1 by 1 for a PNG");
                }
                replace_file(
                    os, options.png,
                    [&](const ByteSink& sink) { write_bmp_png(source, bmp.header, sink); }, &input);
                return 0;
            }
        }
        const std::optional<ScreenBytes> screen = read_screen(file);
        if (!screen) {
            fail_command(shown + ": " + not_a_screen(file.size(), png));
        }
        if (!png) {
            write_terminal_text(os, *screen, options.bit7);
            return 0;
        }
        const GlyphTable& glyphs = options.cell_width == 8 ? kGlyphs8 : kGlyphs9;
        const PalettePicture picture = draw_screen(*screen, glyphs, options.bit7);
        replace_file(
            os, options.png, [&](const ByteSink& sink) { write_png(picture, sink); }, &input);
        return 0;
    } catch (const std::bad_alloc&) {
        fail_command(shown + ": not enough memory to " + step + " it");
    }
}

int show_command(std::span<const std::string> args) {
    prepare_process();
    // Ctrl-C then stops the command where it leaves no temporary file behind.
    note_ending_signals();
    HostOs os(".");
    const int status = run_show(os, args);
    stop_if_signalled(os);
    return status;
}

} // namespace screenlift
