#pragma once

// The command line of `screenlift pack [--bare] [--force] FILE [OUT]`.

#include "pack/pack_command.h"

#include <optional>
#include <span>
#include <string>

namespace screenlift {

struct PackCommandLine {
    bool help = false; // --help or -h before "--": print the usage, do nothing else
    std::string input;
    std::string output;                  // given, or the one FILE's name goes back to
    ScreenForm form = ScreenForm::Image; // --bare, or an OUT of a bare screen: ScreenForm::Bare
    bool force = false;                  // --force: OUT is replaced whatever it holds
    // Without OUT: the kind of file OUT is, as FILE's name says.
    std::optional<OutputKind> named;
    std::string problem; // what is wrong with the command line; empty when fine
};

// Reads the words after `pack`: --bare and --force at most once each, and
// FILE and OUT; "--" ends the options, so that a name may start with a
// dash. Without OUT, a FILE named as a file the run writes goes back to the
// file the run lifts it from (lifted_from), beside FILE, in the form that
// file has. Wrong use (a repeated option, an unknown one, no FILE, more than
// two names, OUT left out for another name, --bare where OUT is a text
// screen image) is described in `problem`, shown as the user typed it.
PackCommandLine read_pack_command_line(std::span<const std::string> words);

} // namespace screenlift
