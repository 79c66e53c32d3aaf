/*
 * Turns the words after `show` into options, a help flag and at most one problem text.
 * read_show_command_line builds one Reader over the words and read_all walks them, handing each to
 * an option branch or to add_file; value_of moves the shared position on when a value is a word of
 * its own. Rules that join several options, such as what --cell needs, are tested after the walk,
 * because options may come in any order. A problem does not stop the walk.
 */
#include "cli/show_command_line.h"

#include <optional>

namespace screenlift {
namespace {

// Walks the words once; the first problem met is the one reported.
struct Reader {
    std::span<const std::string_view> words;
    std::size_t at = 0;
    ShowCommandLine line;
    ShowOptions& options = line.options;
    bool seen_png = false;
    bool seen_xb = false;
    bool seen_sauce = false;
    bool seen_cell = false;
    bool seen_ice = false;
    bool seen_force = false;
    bool seen_file = false;
    std::string_view out_option; // the first of --png, --xb and --sauce given

    // Later problems are dropped, yet reading goes on, so a --help after a mistake is still seen.
    // `--help` alone also ends with "no FILE given" here, so a caller has to look at `help` before
    // `problem`.
    void fail(const std::string& problem) {
        if (line.problem.empty()) {
            line.problem = problem;
        }
    }

    // Sets `seen` and returns the option's value, given as "--name=value"
    // or "--name value", or nothing (with the problem noted) when it has
    // none or came before.
    std::optional<std::string_view> value_of(std::string_view name, std::string_view word,
                                             bool& seen) {
        if (seen) {
            fail(std::string(name) + " given twice");
            return std::nullopt;
        }
        seen = true;
        // is_option let the word through, so a longer word has '=' right after the name.
        // "--cell=8" gives "8", and "--png=" gives an empty value rather than a missing one.
        if (word.size() > name.size()) {
            return word.substr(name.size() + 1);
        }
        if (at + 1 >= words.size()) {
            fail(std::string(name) + " needs a value");
            return std::nullopt;
        }
        // Moving `at` keeps read_all from taking the value again as a word of its own. The next
        // word is taken whatever it looks like, a leading '-' included.
        return words[++at];
    }

    static bool is_option(std::string_view word, std::string_view name) {
        return word == name ||
               (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=');
    }

    // Takes the value of --png, --xb or --sauce into `out`: only one of them
    // names where the screen goes.
    void read_out(std::string_view name, std::string_view word, bool& seen, std::string& out) {
        const auto value = value_of(name, word, seen);
        if (!value) {
            return;
        }
        if (value->empty()) {
            fail(std::string(name) + " needs a file name");
        }
        // A repeat of the same option has already returned above, so a name found here is that of
        // another one.
        if (!out_option.empty()) {
            fail(std::string(out_option) + " and " + std::string(name) + " exclude each other");
        }
        out_option = name;
        out = *value;
    }

    void add_file(std::string_view word) {
        if (seen_file) {
            fail("more than one FILE");
            return;
        }
        seen_file = true;
        options.file = word;
    }

    void read_all() {
        bool only_files = false;
        for (; at < words.size(); ++at) {
            const std::string_view word = words[at];
            // Tested first, so that "-" alone, an empty word and everything after "--" count as
            // FILE and never reach the option branches.
            if (only_files || word == "-" || !word.starts_with("-")) {
                add_file(word);
            } else if (word == "--") {
                only_files = true;
            } else if (word == "--help" || word == "-h") {
                line.help = true;
            } else if (word == "--ice") {
                if (seen_ice) {
                    fail("--ice given twice");
                }
                seen_ice = true;
                options.bit7 = Bit7::BrightBackground;
            } else if (word == "--force") {
                if (seen_force) {
                    fail("--force given twice");
                }
                seen_force = true;
                options.overwrite.force = true;
            } else if (is_option(word, "--png")) {
                read_out("--png", word, seen_png, options.png);
            } else if (is_option(word, "--xb")) {
                read_out("--xb", word, seen_xb, options.xb);
            } else if (is_option(word, "--sauce")) {
                read_out("--sauce", word, seen_sauce, options.sauce);
            } else if (is_option(word, "--cell")) {
                if (const auto value = value_of("--cell", word, seen_cell)) {
                    if (*value == "9" || *value == "8") {
                        options.cell_width = (*value)[0] - '0';
                    } else {
                        fail("--cell takes 9 or 8, not " + std::string(*value));
                    }
                }
            } else {
                fail("unknown option " + std::string(word));
            }
        }
        // Comes before the plain "no FILE given", since only the first problem is kept.
        if (!seen_file && !out_option.empty()) {
            // As in `show --xb 1SCREEN0.BIN`: the one name was taken as OUT.
            const char* out = out_option == "--png"  ? "OUT.png"
                              : out_option == "--xb" ? "OUT.XB"
                                                     : "OUT.BIN";
            fail(std::string(out_option) + " takes " + out + " and then FILE");
        }
        if (!seen_file) {
            fail("no FILE given");
        }
        if (seen_cell && !seen_png && !seen_sauce) {
            fail("--cell needs --png or --sauce");
        }
        if (seen_force && out_option.empty()) {
            fail("--force needs --png, --xb or --sauce");
        }
    }
};

} // namespace

ShowCommandLine read_show_command_line(std::span<const std::string_view> words) {
    Reader reader;
    reader.words = words;
    reader.read_all();
    // A member is not moved on return by itself; without the move its strings would be copied.
    return std::move(reader.line);
}

} // namespace screenlift
