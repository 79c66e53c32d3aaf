#pragma once

// The command line of `screenlift show`.

#include "show/show_command.h"

#include <span>
#include <string>
#include <string_view>

namespace screenlift {

struct ShowCommandLine {
    bool help = false;   // --help or -h: print the usage, do nothing else
    ShowOptions options; // what the words ask for
    std::string problem; // what is wrong with the command line; empty when fine
};

// Reads the words after `show`. Options take their value as the next word or
// after '=' (--png=OUT, --cell=8) and may come before or after FILE; "--"
// ends them. At most one of --png, --xb and --sauce names an OUT. Wrong use
// (an unknown or repeated option, a missing value or FILE, a second FILE,
// two of --png, --xb and --sauce, --cell other than 9 or 8, --cell without
// --png or --sauce, --force without an OUT) is described in `problem`.
ShowCommandLine read_show_command_line(std::span<const std::string_view> words);

} // namespace screenlift
