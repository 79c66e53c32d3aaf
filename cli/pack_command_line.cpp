#include "cli/pack_command_line.h"

#include "services/shown_name.h"

#include <vector>

namespace screenlift {

PackCommandLine read_pack_command_line(std::span<const std::string> words) {
    PackCommandLine line;
    std::vector<std::string> names;
    bool options_end = false;
    for (const std::string& word : words) {
        if (!options_end && (word == "--help" || word == "-h")) {
            line.help = true;
            return line;
        }
        if (!options_end && word == "--") {
            options_end = true;
        } else if (!options_end && word == "--bare") {
            if (line.form == ScreenForm::Bare) {
                line.problem = "--bare given twice";
                return line;
            }
            line.form = ScreenForm::Bare;
        } else if (!options_end && word.size() > 1 && word[0] == '-') {
            line.problem = "unknown option " + shown_name(word);
            return line;
        } else {
            names.push_back(word);
        }
    }
    if (names.size() != 2) {
        line.problem = names.size() < 2 ? "IN and OUT are needed" : "only IN and OUT are taken";
        return line;
    }
    line.input = names[0];
    line.output = names[1];
    return line;
}

} // namespace screenlift
