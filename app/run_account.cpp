/*
 * Puts the state of a run and the outcomes of its files into words. For a failure, the phase,
 * episode, step and screen index held in RunState select the stage text, and the step also decides
 * whether an input file is named. For the summary, each outcome is looked up by name in the run's
 * table, and the role found there decides what it counts as and what advice goes with it. The dry
 * run list needs no table and follows the outcomes as they come.
 */
#include "app/run_account.h"

#include "app/run_names.h"
#include "services/tool_line.h"

#include <algorithm>

namespace screenlift {
namespace {

using StageText = FixedText<64>;

// Gives one character without making a string; the remainder keeps it a digit, and the run's
// episodes (1 to 6) and screen indexes (0 to 3) pass unchanged.
char digit(int value) {
    return static_cast<char>('0' + value % 10);
}

void append_episode(StageText& text, const RunState& state) {
    const char episode = digit(state.episode);
    text.append("episode ");
    text.append(std::string_view(&episode, 1));
    text.append("'s ");
}

// Built in a fixed buffer, so that it can still be made after memory ran out. The longest text,
// "lifting episode 4's screen from its executable", takes 46 of the 64 characters; a longer
// wording has to stay within that.
StageText stage_text(const RunState& state, RunPhase phase) {
    StageText text;
    const char index = digit(state.screen_index);
    // The phase is tested before the step, as the state still describes the last stage when the
    // files are being closed.
    if (phase == RunPhase::Closing) {
        // The driver raises the episode to 7 after the last stage, when only the patch script is
        // left to close, so this has to come before the switch on the step.
        text.append("closing the files at the end of the run");
    } else if (state.episode > 6) {
        text.append("closing the patch script");
    } else {
        switch (state.step) {
        case RunStep::OpeningPatchScript:
            text.append("opening the patch script");
            break;
        case RunStep::LiftingScreen:
            text.append("lifting ");
            append_episode(text, state);
            text.append("screen from its executable");
            break;
        case RunStep::NamingScreenFiles:
            text.append("naming ");
            append_episode(text, state);
            text.append("screen files");
            break;
        case RunStep::ConvertingPicture:
            text.append("converting ");
            append_episode(text, state);
            text.append("picture ");
            text.append(std::string_view(&index, 1));
            text.append(" to a BMP");
            break;
        case RunStep::CopyingTextScreen:
            text.append("copying ");
            append_episode(text, state);
            text.append("text screen ");
            text.append(std::string_view(&index, 1));
            break;
        }
    }
    return text;
}

// Only a count of exactly 1 takes the singular, so none reads "0 screens".
std::string count_of(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// The entries of the patch script: its lines that start an entry.
std::size_t patch_entries(const FileOutcome& script) {
    // An outcome may come without its bytes; it then counts as no entries.
    if (!script.bytes) {
        return 0;
    }
    const std::vector<std::uint8_t>& bytes = *script.bytes;
    std::size_t entries = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // An entry is two lines, "%patchfile ..." and a single space, so only a percent sign at
        // the start of a line counts, and one inside a file name does not.
        if (bytes[i] == '%' && (i == 0 || bytes[i - 1] == '\n')) {
            ++entries;
        }
    }
    return entries;
}

// The advice depends on how the output can be edited: an executable's screen reaches the game
// through the patch script, while a bitmap or text screen has to be packed back into its source,
// or the next run makes it from the old source again. Other roles, such as the patch script, get
// the bare statement.
std::string replaced_line(const FileOutcome& outcome, const RunName& entry) {
    std::string line = "replaced " + outcome.name + ", which held other bytes";
    const std::string& source = entry.source;
    switch (entry.role) {
    case RunNameRole::ExecutableScreen:
        line += "; the run lifts it anew from " + source +
                " each time, so an edit of it goes into the game through the patch script, "
                "not through another run";
        break;
    case RunNameRole::Bitmap:
    case RunNameRole::TextScreen:
        line += "; the run makes it anew from " + source + ", so pack an edit of it back (" +
                "screenlift pack " + entry.name + " " + source + ") before a run";
        break;
    default:
        break;
    }
    return tool_line(line);
}

} // namespace

// The stage is set for every error, the file only where a stage works on an input.
void describe_error(const RunState& state, RunError& error, RunPhase phase) {
    error.set_stage(stage_text(state, phase).view());
    // Opening the patch script, naming the screen files and closing have no input of their own, so
    // input_name would point at the wrong file there.
    const bool at_a_stage = phase == RunPhase::Body && state.episode <= 6 &&
                            state.step != RunStep::OpeningPatchScript &&
                            state.step != RunStep::NamingScreenFiles;
    // Memory that runs out is no fault of the file at hand.
    if (at_a_stage && error.number() != static_cast<int>(ErrorCode::OutOfMemory)) {
        error.name_file(state.input_name);
    }
}

// The episode starts at 1 and goes up after each of the six passes, so it is 7 only when the last
// one has ended; a failure before that leaves it at 6 or less.
bool looked_for_every_input(const RunState& state) {
    return state.episode > 6;
}

std::string run_summary(const std::vector<FileOutcome>& outcomes, const FileJournal& journal,
                        bool failed) {
    std::size_t screens = 0;
    std::size_t pictures = 0;
    std::size_t text_screens = 0;
    std::size_t entries = 0;
    std::vector<std::string> deleted;
    std::string replaced;
    for (const FileOutcome& outcome : outcomes) {
        // Names outside the run's table have no role and are left out of the counts.
        const RunName* entry = find_run_name(outcome.name);
        if (entry == nullptr) {
            continue;
        }
        // Unchanged files count as written too, so a repeated run that gives the same bytes
        // reports the same numbers.
        const bool written = outcome.change != FileChange::Deleted;
        if (written && entry->role == RunNameRole::ExecutableScreen) {
            ++screens;
        } else if (written && entry->role == RunNameRole::Bitmap) {
            ++pictures;
        } else if (written && entry->role == RunNameRole::TextScreen) {
            ++text_screens;
        } else if (written && entry->role == RunNameRole::PatchScript) {
            // Assigned and not added, as the run has a single patch script; one deleted for being
            // empty leaves the count at 0.
            entries = patch_entries(outcome);
        }
        // Limited to inputs, so the deletion of an empty patch script is not reported here.
        if (outcome.change == FileChange::Deleted && is_input(entry->role)) {
            deleted.push_back(outcome.name);
        }
        // Created and unchanged files lost no earlier bytes, so only changed ones are told of.
        if (outcome.change == FileChange::Changed && entry->role != RunNameRole::Template &&
            entry->role != RunNameRole::Scratch) {
            replaced += replaced_line(outcome, *entry);
        }
    }
    std::string summary = tool_line(
        std::string(failed ? "before it failed, the run wrote " : "wrote ") +
        count_of(screens, "screen", "screens") + " from the executables (the patch script lists " +
        count_of(entries, "entry", "entries") + "), " +
        count_of(pictures, "BMP picture", "BMP pictures") + " and " +
        count_of(text_screens, "text screen", "text screens"));
    std::vector<std::string> missing;
    // Walks the table and not the outcomes, as the question is which names the journal never saw
    // opened.
    for (const RunName& entry : run_names()) {
        if (entry.role == RunNameRole::Executable && !journal.opened(entry.name)) {
            missing.emplace_back(entry.name);
        }
    }
    if (!missing.empty()) {
        summary += tool_line("executables missing: " + joined(missing));
    }
    if (!deleted.empty()) {
        summary += tool_line("deleted, as they were empty: " + joined(deleted));
    }
    // The replaced lines are gathered during the first loop but come last, after the counts and
    // the two lists.
    return summary + replaced;
}

std::string dry_run_list(const std::vector<FileOutcome>& outcomes) {
    std::string list;
    for (const FileOutcome& outcome : outcomes) {
        const std::string old_size = std::to_string(outcome.old_size);
        const std::string new_size = std::to_string(outcome.new_size);
        // The verbs are padded to seven characters, so the file names line up in a column.
        const auto put = [&](std::string_view verb, const std::string& sizes) {
            list.append(verb).append(outcome.name).append(" (").append(sizes).append(")\n");
        };
        switch (outcome.change) {
        case FileChange::Created:
            put("create ", new_size + " bytes");
            break;
        case FileChange::Changed:
            // The + binds before the +=, so the new size is appended to the temporary string,
            // which lives until put returns: "100 bytes, then 120".
            put("change ", old_size + " bytes, then " += new_size);
            break;
        case FileChange::Same:
            put("same   ", new_size + " bytes, unchanged");
            break;
        case FileChange::Deleted:
            // For a symbolic link the line says what was deleted in place of a size.
            put("delete ", outcome.was_link ? std::string("a symbolic link") : old_size + " bytes");
            break;
        }
    }
    return list;
}

std::string none_found_line(std::string_view directory) {
    return tool_line("found none of the game's files in " + std::string(directory) + " (" +
                     run_inputs_in_words() + "); is this the game's directory?");
}

} // namespace screenlift
