#pragma once

// The run's own command line: no arguments is the run in the current
// directory, `-C DIR` (or `-CDIR`) the run in DIR, as `cd DIR && screenlift`;
// several are followed in turn, as with cd. A word of its own, DIR, is the
// run in DIR too, after any -C: it is what Windows passes when a folder is
// dropped on the program. `--help` (or `-h`) and `--version`, alone, answer
// and touch nothing; `-n` or `--dry-run` beside them makes it a dry run;
// anything else is wrong use, since a run rewrites files in the directory.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace screenlift {

struct RunCommandLine {
    bool help = false;
    bool version = false;
    std::vector<std::string> directories; // each -C's DIR, in order
    bool dry_run = false;                 // -n or --dry-run
    // DIR given as a word of its own; it is also the last of `directories`.
    std::optional<std::string> operand;
    // Wrong use, the line before the usage (exit status 2); empty when fine.
    std::string problem;
};

// Reads the words after the program's name. A word that is not the run's
// is named in `problem`, as the user typed it: an unknown option, a command
// after the run's options, a second DIR, and a first word that is none of
// these, as an unknown command.
RunCommandLine read_run_command_line(std::span<const std::string> words);

// Whether a word that names no directory was meant as a command: one
// without a directory separator or a dot.
bool looks_like_command(std::string_view word);

// `unknown command "WORD"`, with the command it is a slip of (an edit or
// two away, letters in any case), as `(did you mean "show"?)`.
std::string unknown_command_text(std::string_view word);

// The directory the -C options lead to, one after the other as cd goes:
// each relative one taken from where the one before led. Empty for none.
std::string joined_directory(const std::vector<std::string>& directories);

} // namespace screenlift
