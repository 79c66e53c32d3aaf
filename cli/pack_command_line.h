#pragma once

// The command line of `screenlift pack [--bare] IN OUT`.

#include "pack/pack_command.h"

#include <span>
#include <string>

namespace screenlift {

struct PackCommandLine {
    bool help = false; // --help or -h before "--": print the usage, do nothing else
    std::string input;
    std::string output;
    ScreenForm form = ScreenForm::Image; // --bare: ScreenForm::Bare
    std::string problem;                 // what is wrong with the command line; empty when fine
};

// Reads the words after `pack`: --bare at most once, and exactly two names,
// IN and OUT; "--" ends the options, so that a name may start with a dash.
// Wrong use (a repeated --bare, an unknown option, fewer or more than two
// names) is described in `problem`, shown as the user typed it.
PackCommandLine read_pack_command_line(std::span<const std::string> words);

} // namespace screenlift
