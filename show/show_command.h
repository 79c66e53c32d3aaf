#pragma once

// `screenlift show`: a text screen in the terminal, or a text screen or a
// 1-bit BMP as a PNG picture, or a text screen for text-art editors.

#include "look/cell_colours.h"
#include "platform/os.h"
#include "services/whole_file.h"

#include <cstdint>
#include <string>

namespace screenlift {

// The largest FILE read: far more than any screen or BMP the run writes, and
// small enough that a picture of it fits in memory.
constexpr std::int64_t kMaxShownFileBytes = std::int64_t{16} * 1024 * 1024;

// What to show and where. At most one of png, xb and sauce names an OUT;
// none shows the screen in the terminal.
struct ShowOptions {
    std::string file{};      // the screen or BMP to show
    std::string png{};       // where the PNG goes
    std::string xb{};        // where the XBin goes
    std::string sauce{};     // where the binary text with its SAUCE record goes
    int cell_width = 9;      // 9 or 8: the PNG's and the SAUCE record's cells
    Bit7 bit7 = Bit7::Blink; // Bit7::BrightBackground: attribute bit 7 brightens
    Overwrite overwrite{};   // what OUT may hold to be replaced
};

// Shows `options.file` on `os`. Without an OUT the screen goes to standard
// output as terminal text; with one the picture or file replaces OUT
// (written beside it and renamed over it), and nothing else is written; an
// existing OUT only when it holds the kind written (a PNG, an XBin, a file
// with a SAUCE record) and its name is not one of the game's executables, or
// when `options.overwrite` forces it. A
// bad FILE, a failed read or write ends through `fail_command` with nothing
// written.
void run_show(Os& os, const ShowOptions& options);

} // namespace screenlift
