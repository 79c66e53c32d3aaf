#pragma once

// The run's own command line: no arguments is the run in the current
// directory, `-C DIR` (or `-CDIR`) the run in DIR, as `cd DIR && screenlift`;
// several are followed in turn, as with cd. `--help` (or `-h`) and
// `--version`, alone, answer and touch nothing; `-n` or `--dry-run` beside
// them makes it a dry run; anything else is wrong use, since a run rewrites
// files in the directory.

#include <span>
#include <string>
#include <vector>

namespace screenlift {

struct RunCommandLine {
    bool help = false;
    bool version = false;
    std::vector<std::string> directories; // each -C's DIR, in order
    bool dry_run = false;                 // -n or --dry-run
    bool wrong = false;                   // wrong use: the usage, exit status 2
};

// Reads the words after the program's name.
RunCommandLine read_run_command_line(std::span<const std::string> words);

// The directory the -C options lead to, one after the other as cd goes:
// each relative one taken from where the one before led. Empty for none.
std::string joined_directory(const std::vector<std::string>& directories);

} // namespace screenlift
