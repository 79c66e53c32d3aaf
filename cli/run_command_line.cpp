/*
 * Turns the run's words into a RunCommandLine without touching the file system, and words the
 * hints for a mistyped command. The reader stops at the first problem, and the caller must look at
 * `problem` before using the rest. Whether a lone word is a directory or a slip of a command can't
 * be told here, so it is kept in `operand` as well as in `directories`, and looks_like_command and
 * unknown_command_text serve the caller once changing to it has failed.
 */
#include "cli/run_command_line.h"

#include "platform/host_text.h"
#include "services/shown_name.h"

#include <algorithm>
#include <iterator>

namespace screenlift {

namespace {

constexpr std::string_view kCommands[] = {"show", "pack"};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The edits (an insertion, a deletion, a change, two neighbours swapped)
// from one word to the other, letters in any case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] holds the fewest edits from the first i letters of a to the first j of b. Row 0 and
    // column 0 are pure insertions and deletions, and the answer ends up in the last cell.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two swapped neighbours count as one edit instead of two changes: "shwo" is 1 away
            // from "show". The test on i and j keeps the indexes two back inside the words.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

bool is_command(std::string_view word) {
    return std::find(std::begin(kCommands), std::end(kCommands), word) != std::end(kCommands);
}

} // namespace

bool looks_like_command(std::string_view word) {
    // A dot rules out file names such as A.BIN, and also "." and "..".
    return !word.empty() && word.find_first_of(kDirectorySeparators) == std::string_view::npos &&
           word.find('.') == std::string_view::npos;
}

std::string unknown_command_text(std::string_view word) {
    std::string text = "unknown command \"" + shown_name(std::string(word)) + "\"";
    // Far off, or as short as the edits, a word is no slip of a command.
    for (const std::string_view command : kCommands) {
        const std::size_t edits = edit_distance(word, command);
        // The second test drops words that would have to be rewritten whole: "so" is 2 edits from
        // "show" but only 2 letters long, so nothing is suggested, while "shw" at 1 edit is. The
        // first command close enough wins.
        if (edits <= 2 && edits < word.size()) {
            text += " (did you mean \"" + std::string(command) + "\"?)";
            break;
        }
    }
    return text;
}

RunCommandLine read_run_command_line(std::span<const std::string> words) {
    RunCommandLine line;
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        line.help = true;
        return line;
    }
    if (words.size() == 1 && words[0] == "--version") {
        line.version = true;
        return line;
    }
    bool seen_directory_option = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "-n" || word == "--dry-run") {
            line.dry_run = true;
        } else if (word == "-C") {
            if (i + 1 == words.size()) {
                line.problem = "-C needs DIR";
                return line;
            }
            // The word after -C is consumed here, so it is a DIR even when it starts with a dash.
            line.directories.push_back(words[++i]);
            seen_directory_option = true;
        } else if (word.starts_with("-C")) {
            line.directories.push_back(word.substr(2));
            seen_directory_option = true;
        } else if (word == "--help" || word == "-h" || word == "--version") {
            line.problem = word + " is given alone";
            return line;
        } else if (word.empty()) {
            line.problem = "an empty word is no DIR";
            return line;
        } else if (word.size() > 1 && word[0] == '-') {
            line.problem = "unknown option " + shown_name(word);
            return line;
        } else if (i > 0 && is_command(word)) {
            line.problem = seen_directory_option
                               ? "-C is for the run; show and pack take the file's path"
                               : "show and pack come first, before any option";
            return line;
        } else if (line.operand) {
            // Two words of their own: a slip of a command and its file, or
            // two directories.
            line.problem = looks_like_command(*line.operand) && words[0] == *line.operand
                               ? unknown_command_text(*line.operand)
                               : "only one DIR is taken, not " + shown_name(*line.operand) +
                                     " and " + shown_name(word);
            return line;
        } else {
            line.operand = word;
        }
    }
    if (line.operand) {
        // Added after the loop so that it is followed last wherever it stood: `b -C a` gives a,
        // then b.
        line.directories.push_back(*line.operand);
    }
    return line;
}

std::string joined_directory(const std::vector<std::string>& directories) {
    std::string joined;
    for (const std::string& directory : directories) {
        // An absolute directory, or one with a drive letter, replaces what was joined so far: a
        // then b gives a/b, but a then /b gives /b.
        const bool absolute = directory.starts_with('/') || directory.starts_with('\\') ||
                              (directory.size() >= 2 && directory[1] == ':');
        if (joined.empty() || absolute) {
            joined = directory;
        } else {
            if (!joined.ends_with('/') && !joined.ends_with('\\')) {
                joined += '/';
            }
            joined += directory;
        }
    }
    return joined;
}

} // namespace screenlift
