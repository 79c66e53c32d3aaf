#pragma once

// `screenlift pack [--bare] IN OUT`: the way back from what the run lifts. A
// picture (a BMP of any depth, a PNG) becomes a run-length picture; a text screen (bare, or as an
// editor saved it: an XBin, or binary text with a SAUCE record) a text
// screen image, or with --bare a bare screen; OUT is replaced by the result.

#include "platform/os.h"
#include "services/whole_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace screenlift {

// The largest input read: the largest BMP whose rows can all get a run
// list (65535 pixels wide, at 32 bits 262140 bytes a row, and 32765 rows, the
// most whose offset table leaves room below 65536 for a list), with room to
// spare for any header and palette; a PNG as large as that compresses
// nothing. Anything larger cannot be packed, and is refused before it is
// read.
constexpr std::int64_t kMaxPackInputBytes = std::int64_t{262140} * 32765 + 65536;

// The form a text screen is packed into.
enum class ScreenForm {
    Image, // the text screen image the run strips (4007 bytes)
    Bare,  // the bare 4000-byte screen, as the patch script lists them
};

// Packs the file `input` into `output` on `os`. What the input is, is told by
// its content (classify_input): a 1-bit BMP becomes a run-length picture by
// its palette indices, any other BMP and a PNG by colour (colour_picture); a
// bare screen, an 80x25 XBin or 80x25 binary text with a SAUCE record
// becomes `form`; anything else is refused. An XBin whose palette or font
// is not the VGA's is taken, and one line on standard error then says so.
// Every failure ends through `fail_command` naming the file, and `output` is
// then left as it was; ScreenForm::Bare with a BMP is wrong use, ended
// through `fail_usage` with the problem's line, which the command line
// follows with its usage. An existing `output` is replaced only when it
// holds the kind written (a run-length picture for a picture, a text screen
// image or a bare screen for a screen) and its name is not one of the game's
// executables, or when `overwrite` forces it. `named` is the kind of file
// `output` is when it follows from the input's name (OUT left out): an input
// that does not pack into that kind is refused, whatever `overwrite` says.
void pack_file(Os& os, const std::string& input, const std::string& output,
               ScreenForm form = ScreenForm::Image, Overwrite overwrite = {},
               std::optional<OutputKind> named = std::nullopt);

} // namespace screenlift
