/*
 * Tells from an input's content what it packs into, packs it in memory and hands the bytes to
 * put_result. pack_file opens the input and calls pack_input, which classifies it and either ends
 * the command with a message or returns a Packed. Pictures go through a run-length encoder,
 * straight from their bits for a 1-bit BMP and by colour for the others, while text screens are
 * copied, with or without a header. The output is only touched once packing has succeeded, so a
 * refused input leaves it alone.
 */
#include "pack/pack_command.h"

#include "formats/bmp_reader.h"
#include "formats/input_kind.h"
#include "formats/png_reader.h"
#include "formats/text_screen_format.h"
#include "formats/xbin_format.h"
#include "look/vga_look.h"
#include "pack/colour_picture.h"
#include "pack/make_text_screen_image.h"
#include "pack/run_length_encoder.h"
#include "services/command_error.h"
#include "services/shown_name.h"
#include "services/tool_line.h"
#include "services/whole_file.h"

#include <new>
#include <vector>

namespace screenlift {
namespace {

// What pack takes, as its refusals end.
std::string what_is_taken() {
    const std::string size = screen_size_text();
    return "expected a BMP or PNG picture, a bare " + std::to_string(kScreenBytes) +
           "-byte text screen, an " + size + " XBin or " + size +
           " binary text with a SAUCE record";
}

// A picture's rows are checked for an ending signal this often, so that
// Ctrl-C stops the packing of a large one soon.
constexpr std::int64_t kRowsBetweenSignalChecks = 256;

// The BMP's rows packed as they are read, so that memory holds a block of
// rows and the packed picture, not the BMP.
std::vector<std::uint8_t> pack_picture(Os& os, InputFile& input, const BmpHeader& bmp) {
    RunLengthEncoder encoder(bmp.width, bmp.height);
    BmpRows rows(input, bmp);
    for (std::int64_t y = 0; y < bmp.height; ++y) {
        if (y % kRowsBetweenSignalChecks == 0) {
            stop_if_signalled(os);
        }
        // A refused row means the picture cannot be packed, so the rest is not read; finish then
        // gives the problem that add_row set.
        if (!encoder.add_row(rows.next())) {
            break;
        }
    }
    RunLengthPicture packed = encoder.finish();
    if (!packed.ok()) {
        fail_command(shown_name(input.name()) + ": " + packed.problem);
    }
    // A member of a local is not moved by a plain return, so without std::move the whole packed
    // picture would be copied.
    return std::move(packed.bytes);
}

// A picture by colour, packed as it is read; ends the command when it is
// refused.
std::vector<std::uint8_t> pack_by_colour(Os& os, InputFile& input, std::int64_t width,
                                         std::int64_t height, ColourRows rows) {
    // Set here for BMP and PNG alike. The packing loop calls it at row 0 and then every 256 rows
    // read.
    rows.check_stop = [&os] { stop_if_signalled(os); };
    RunLengthPicture packed = pack_colour_picture(width, height, rows);
    if (!packed.ok()) {
        fail_command(shown_name(input.name()) + ": " + packed.problem);
    }
    return std::move(packed.bytes);
}

std::vector<std::uint8_t> pack_bmp_by_colour(Os& os, InputFile& input, const BmpHeader& bmp) {
    BmpColourRows reader(input, bmp);
    ColourRows rows;
    // Run-length coded rows may come in parts. Read as TopDown, each part would be packed as a row
    // of its own, so these are gathered in a bit plane first.
    rows.order = bmp.compression == BmpCompression::Rle8 || bmp.compression == BmpCompression::Rle4
                     ? ColourRowOrder::Any
                     : ColourRowOrder::TopDown;
    // Both callbacks hold the local reader by reference, which works because pack_by_colour has
    // finished with them before this function returns.
    rows.next = [&reader](PictureRow& row) { return reader.next_row(row); };
    rows.problem = [&reader] { return reader.problem(); };
    return pack_by_colour(os, input, bmp.width, bmp.height, std::move(rows));
}

std::vector<std::uint8_t> pack_png(Os& os, InputFile& input) {
    PngReader reader(input, kMaxWordValue);
    // Checked before the header is used below, since the row order and the size passed on both
    // come from it.
    if (!reader.ok()) {
        fail_command(shown_name(input.name()) + ": " + reader.problem());
    }
    ColourRows rows;
    rows.order = reader.header().interlaced ? ColourRowOrder::Any : ColourRowOrder::TopDown;
    rows.next = [&reader](PictureRow& row) { return reader.next_row(row); };
    rows.problem = [&reader] { return reader.problem(); };
    return pack_by_colour(os, input, reader.header().width, reader.header().height,
                          std::move(rows));
}

// The defaults belong to different kinds: a picture sets `kind` and keeps `what`, a text screen
// sets `what` and keeps `kind`. A new kind of result has to set both.
struct Packed {
    std::vector<std::uint8_t> bytes;
    const char* what = "a run-length picture"; // the kind of result, for a message
    OutputKind kind = OutputKind::TextScreen;
    XbinLookDifference look; // of an XBin: what of its look is not the VGA's
};

// Refuses an input that does not pack into the kind of file its name says
// OUT is.
void check_named_kind(const std::string& shown, bool picture, const std::string& output,
                      std::optional<OutputKind> named) {
    // Compares two answers to "is it a picture": a run-length name with a text screen gives true
    // against false and is refused. With OUT given, `named` is empty and any input passes.
    if (!named || (*named == OutputKind::RunLengthPicture) == picture) {
        return;
    }
    fail_command(shown + (picture ? ": a picture, but " : ": a text screen, but ") +
                 shown_name(output) + ", where a file of its name goes back, is " +
                 (picture ? "a screen" : "a run-length picture") +
                 "; give OUT to pack it elsewhere");
}

// The checks run in a fixed order: the kind the output's name asks for, then --bare, then the
// input's own problem. `step` belongs to the caller and turns to "pack" once these have passed, so
// that running out of memory is reported for the right stage.
Packed pack_input(Os& os, InputFile& input, ScreenForm form, const std::string& output,
                  std::optional<OutputKind> named, const char*& step) {
    const std::string shown = shown_name(input.name());
    // The headers of a BMP are read only up to the format's limit.
    const InputClass classified = classify_input(input, kMaxWordValue);
    Packed packed;
    switch (classified.kind) {
    case InputKind::Bmp:
        check_named_kind(shown, true, output, named);
        if (form == ScreenForm::Bare) {
            fail_usage("screenlift pack: --bare is for text screens, and " + shown +
                       " is a BMP picture\n");
        }
        if (!classified.ok()) {
            // The format's size limit is named in preference to the classifier's problem: a BMP
            // 70000 pixels wide is refused for passing 65535, whatever else is wrong with it.
            const BmpHeader& refused = classified.bmp.header;
            const std::string limit = run_length_size_problem(refused.width, refused.height);
            fail_command(shown + ": " + (limit.empty() ? classified.problem : limit));
        }
        step = "pack";
        packed.kind = OutputKind::RunLengthPicture;
        packed.bytes = classified.bmp.header.bits == 1
                           ? pack_picture(os, input, classified.bmp.header)
                           : pack_bmp_by_colour(os, input, classified.bmp.header);
        return packed;
    case InputKind::Png:
        check_named_kind(shown, true, output, named);
        if (form == ScreenForm::Bare) {
            fail_usage("screenlift pack: --bare is for text screens, and " + shown +
                       " is a PNG picture\n");
        }
        if (!classified.ok()) {
            const std::string limit =
                run_length_size_problem(classified.png.width, classified.png.height);
            fail_command(shown + ": " + (limit.empty() ? classified.problem : limit));
        }
        step = "pack";
        packed.kind = OutputKind::RunLengthPicture;
        packed.bytes = pack_png(os, input);
        return packed;
    case InputKind::Xbin:
    case InputKind::BinaryText:
        if (!classified.ok()) {
            fail_command(shown + ": " + classified.problem);
        }
        // Only an XBin is compared; binary text keeps the default look and so gets no note.
        if (classified.kind == InputKind::Xbin) {
            packed.look = compare_look(classified.xbin, vga_look());
        }
        break;
    case InputKind::BareScreen:
        break;
    case InputKind::TextScreenImage:
        // Only a file of exactly 7 + 4000 = 4007 bytes is called a finished image; one with the
        // header but another size falls through to the general refusal.
        if (input.size() == kSignatureBytes + kScreenBytes) {
            fail_command(shown + ": already a text screen image (its " +
                         std::to_string(kSignatureBytes) + "-byte header and a " +
                         std::to_string(kScreenBytes) + "-byte screen); " + what_is_taken());
        }
        [[fallthrough]];
    case InputKind::DosExecutable:
    case InputKind::RunLengthPicture:
    case InputKind::Unknown:
        fail_command(shown + ": " + std::to_string(input.size()) +
                     " bytes that are not a picture or a text screen; " + what_is_taken());
    }
    // Reached by text screens only: pictures have returned above, and the other kinds have ended
    // the command.
    check_named_kind(shown, false, output, named);
    step = "pack";
    if (form == ScreenForm::Bare) {
        // Copied because `classified` is local and ends with this function, while the bytes must
        // outlive it.
        packed.bytes.assign(classified.screen.begin(), classified.screen.end());
        packed.what = "a bare screen";
    } else {
        packed.bytes = make_text_screen_image(classified.screen);
        packed.what = "a text screen image";
    }
    return packed;
}

// The one line that says an XBin's own colours or glyphs are not kept.
std::string look_note(const std::string& shown, const XbinLookDifference& look) {
    // Call this only when the palette or the font differs; with neither set, the wording would
    // still blame the font.
    const bool both = look.palette && look.font;
    return shown + ": its " +
           (both           ? "palette and font are"
            : look.palette ? "palette is"
                           : "font is") +
           " not the VGA's; the game will draw the cells with its own " +
           (both           ? "colours and glyphs"
            : look.palette ? "colours"
                           : "glyphs");
}

} // namespace

void pack_file(Os& os, const std::string& input, const std::string& output, ScreenForm form,
               Overwrite overwrite, std::optional<OutputKind> named) {
    // Declared outside the try so that the handler can still read which stage ran out of memory.
    const char* step = "read";
    try {
        InputFile file(os, input, kMaxPackInputBytes);
        const Packed packed = pack_input(os, file, form, output, named, step);
        // The guard takes the kind from what was really packed, not from the output's name, so an
        // existing file is compared with the bytes about to replace it.
        const ReplaceGuard guard{.writes = packed.kind, .overwrite = overwrite};
        put_result(os, output, packed.what, packed.bytes, &file, &guard);
        // Comes after put_result, so the note about the look appears only when the result has been
        // written.
        if (packed.look.palette || packed.look.font) {
            os.write_error(tool_line(look_note(shown_name(input), packed.look)));
        }
    } catch (const std::bad_alloc&) {
        fail_command(shown_name(input) + ": not enough memory to " + step + " it");
    }
}

} // namespace screenlift
