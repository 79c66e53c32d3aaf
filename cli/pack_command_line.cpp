/*
 * Sorts the words after `pack` into options and names in one pass, then settles where the result
 * goes. The first problem found ends the reading, so the other fields may be half filled and count
 * only when `problem` is empty. With one name, the output path, the form and the kind follow from
 * what lifted_from says of it; with two, both are taken as given and `named` stays unset.
 */
#include "cli/pack_command_line.h"

#include "app/run_names.h"
#include "platform/host_text.h"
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
            // The form keeps its default until --bare is read, so it doubles as the mark that the
            // option was seen.
            if (line.form == ScreenForm::Bare) {
                line.problem = "--bare given twice";
                return line;
            }
            line.form = ScreenForm::Bare;
        } else if (!options_end && word == "--force") {
            if (line.force) {
                line.problem = "--force given twice";
                return line;
            }
            line.force = true;
        } else if (!options_end && word.size() > 1 && word[0] == '-') {
            line.problem = "unknown option " + shown_name(word);
            return line;
        } else {
            names.push_back(word);
        }
    }
    if (names.empty() || names.size() > 2) {
        line.problem = names.empty() ? "FILE is needed" : "only FILE and OUT are taken";
        return line;
    }
    line.input = names[0];
    if (names.size() == 2) {
        line.output = names[1];
        return line;
    }
    const std::size_t slash = line.input.find_last_of(kDirectorySeparators);
    // Only the last part of the path is matched; the rest is kept for OUT. For out/X.BIN the slash
    // is at 3, base is 4 and OUT starts with "out/".
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::optional<LiftedFrom> lifted = lifted_from(std::string_view(line.input).substr(base));
    if (!lifted) {
        line.problem = "OUT is needed for " + shown_name(line.input) +
                       " (only the name of a file the run writes tells where it goes back)";
        return line;
    }
    line.output = line.input.substr(0, base) + lifted->name;
    // Tested before the name sets the form below, while Bare can still only come from --bare.
    if (lifted->form == LiftedForm::TextScreenImage && line.form == ScreenForm::Bare) {
        line.problem = "--bare, but " + shown_name(line.input) + " goes back to " +
                       shown_name(line.output) + ", a text screen image";
        return line;
    }
    if (lifted->form == LiftedForm::BareScreen) {
        line.form = ScreenForm::Bare;
    }
    line.named = lifted->form == LiftedForm::RunLengthPicture ? OutputKind::RunLengthPicture
                                                              : OutputKind::TextScreen;
    return line;
}

} // namespace screenlift
