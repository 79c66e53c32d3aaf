#include "pack/pack_command.h"

#include "pack/run_length_encoder.h"
#include "pack/text_screen_image.h"
#include "platform/posix_os.h"
#include "services/bmp_reader.h"
#include "services/command_error.h"
#include "services/input_kind.h"
#include "services/text_screen_image.h"
#include "services/tool_line.h"
#include "services/whole_file.h"
#include "services/xbin_format.h"
#include "show/vga_look.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

namespace screenlift {
namespace {

constexpr const char* kPackUsage =
    "usage: screenlift pack PICTURE.BMP OUT.BIN\n"
    "       screenlift pack [--bare] SCREEN OUT.BIN\n"
    "Packs a 1-bit BMP into a run-length picture (pixels of palette entry 0 are\n"
    "value 0, of entry 1 value 1), or a text screen into a text screen image, the\n"
    "forms the run lifts from; with --bare the screen stays a bare 4000-byte one.\n"
    "SCREEN is a bare 4000-byte screen, an 80x25 XBin or 80x25 binary text with a\n"
    "SAUCE record. OUT is replaced as a whole, or left as it was when anything\n"
    "fails. See screenlift(1).\n";

constexpr const char* kWhatIsTaken = "expected a 1-bit BMP, a bare 4000-byte text screen, an 80x25 "
                                     "XBin or 80x25 binary text with a SAUCE record";

struct Packed {
    std::vector<std::uint8_t> bytes;
    XbinLookDifference look; // of an XBin: what of its look is not the VGA's
};

std::vector<std::uint8_t> pack_picture(const std::string& input, const InputClass& bmp) {
    if (!bmp.ok()) {
        const BmpPicture& refused = bmp.bmp.picture;
        if (refused.width > kMaxWordValue || refused.height > kMaxWordValue) {
            // Too large for the format's 16-bit words: say so.
            fail_command(input + ": " +
                         encode_run_length(refused.width, refused.height, {}).problem);
        }
        fail_command(input + ": " + bmp.problem);
    }
    const BmpPicture& picture = bmp.bmp.picture;
    RunLengthPicture packed = encode_run_length(picture.width, picture.height, picture.pixels);
    if (!packed.ok()) {
        fail_command(input + ": " + packed.problem);
    }
    return std::move(packed.bytes);
}

Packed pack_bytes(const std::string& input, const std::vector<std::uint8_t>& file,
                  ScreenForm form) {
    // The pixels are read only up to the format's limit.
    const InputClass classified = classify_input(file, kMaxWordValue);
    Packed packed;
    switch (classified.kind) {
    case InputKind::Bmp:
        if (form == ScreenForm::Bare) {
            fail_usage("screenlift pack: --bare is for text screens, and " + input +
                       " is a BMP picture\n" + kPackUsage);
        }
        packed.bytes = pack_picture(input, classified);
        return packed;
    case InputKind::Xbin:
    case InputKind::BinaryText:
        if (!classified.ok()) {
            fail_command(input + ": " + classified.problem);
        }
        if (classified.kind == InputKind::Xbin) {
            packed.look = compare_look(classified.xbin, vga_look());
        }
        break;
    case InputKind::BareScreen:
        break;
    case InputKind::TextScreenImage:
        if (static_cast<std::int64_t>(file.size()) == kSignatureBytes + kScreenBytes) {
            fail_command(input +
                         ": already a text screen image (its 7-byte header and a "
                         "4000-byte screen); " +
                         kWhatIsTaken);
        }
        [[fallthrough]];
    case InputKind::Unknown:
        fail_command(input + ": " + std::to_string(file.size()) +
                     " bytes that are not a BMP or a text screen; " + kWhatIsTaken);
    }
    if (form == ScreenForm::Bare) {
        packed.bytes.assign(classified.screen.begin(), classified.screen.end());
    } else {
        packed.bytes = make_text_screen_image(classified.screen);
    }
    return packed;
}

// The one line that says an XBin's own colours or glyphs are not kept.
std::string look_note(const std::string& input, const XbinLookDifference& look) {
    const bool both = look.palette && look.font;
    return input + ": its " +
           (both           ? "palette and font are"
            : look.palette ? "palette is"
                           : "font is") +
           " not the VGA's; the game will draw the cells with its own " +
           (both           ? "colours and glyphs"
            : look.palette ? "colours"
                           : "glyphs");
}

} // namespace

void pack_file(Os& os, const std::string& input, const std::string& output, ScreenForm form) {
    try {
        const std::vector<std::uint8_t> file = read_whole_file(os, input, kMaxPackInputBytes);
        const Packed packed = pack_bytes(input, file, form);
        replace_file(os, output, packed.bytes);
        if (packed.look.palette || packed.look.font) {
            os.write_error(tool_line(look_note(input, packed.look)));
        }
    } catch (const std::bad_alloc&) {
        fail_command(input + ": too large to pack in the memory there is");
    }
}

int pack_command(std::span<const std::string> args) {
    std::vector<std::string> names;
    ScreenForm form = ScreenForm::Image;
    bool options_end = false;
    for (const std::string& arg : args) {
        if (!options_end && (arg == "--help" || arg == "-h")) {
            std::fputs(kPackUsage, stdout);
            return 0;
        }
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && arg == "--bare") {
            if (form == ScreenForm::Bare) {
                fail_usage(std::string("screenlift pack: --bare given twice\n") + kPackUsage);
            }
            form = ScreenForm::Bare;
        } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
            fail_usage("screenlift pack: unknown option " + arg + "\n" + kPackUsage);
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() != 2) {
        fail_usage(std::string(names.size() < 2 ? "screenlift pack: IN and OUT are needed\n"
                                                : "screenlift pack: only IN and OUT are taken\n") +
                   kPackUsage);
    }
    prepare_process();
    // Ctrl-C then stops the command where it leaves no temporary file behind.
    note_ending_signals();
    PosixOs os(".");
    pack_file(os, names[0], names[1], form);
    stop_if_signalled(os);
    return 0;
}

} // namespace screenlift
