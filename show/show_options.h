#pragma once

// The command line of `screenlift show`.

#include "look/cell_colours.h"

#include <span>
#include <string>
#include <string_view>

namespace screenlift {

extern const char* const kShowUsage;

struct ShowOptions {
    bool help = false;       // --help or -h: print the usage, do nothing else
    std::string file;        // the screen or BMP to show
    std::string png;         // --png OUT: where the PNG goes; empty for the terminal
    std::string xb;          // --xb OUT: where the XBin goes
    std::string sauce;       // --sauce OUT: where the binary text with its SAUCE record goes
    int cell_width = 9;      // --cell 9|8
    Bit7 bit7 = Bit7::Blink; // --ice: Bit7::BrightBackground
    std::string problem;     // what is wrong with the command line; empty when fine
};

// Reads the words after `show`. Options take their value as the next word or
// after '=' (--png=OUT, --cell=8) and may come before or after FILE; "--"
// ends them. At most one of --png, --xb and --sauce names an OUT. Wrong use
// (an unknown or repeated option, a missing value or FILE, a second FILE,
// two of --png, --xb and --sauce, --cell other than 9 or 8, --cell without
// --png or --sauce) is described in `problem`.
ShowOptions read_show_options(std::span<const std::string_view> words);

} // namespace screenlift
