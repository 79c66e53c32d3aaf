#pragma once

// What a run tells beside its console: where a failure happened, that a
// directory held none of its inputs, and what the run did to the files.

#include "app/run_state.h"
#include "services/file_journal.h"
#include "services/program_end.h"
#include "services/run_error.h"

#include <string>
#include <string_view>
#include <vector>

namespace screenlift {

// Gives `error` the stage the run was at in words ("converting episode 4's
// picture 1 to a BMP"), and to one that names no file (a size too large)
// the file that stage was at work on. Needs no memory.
void describe_error(const RunState& state, RunError& error, RunPhase phase);

// Whether the run got past its last stage, so that it looked for every input.
bool looked_for_every_input(const RunState& state);

// The line for a run that found none of the names it reads (executables,
// pictures, text screen images) in `directory`, as a message names it.
std::string none_found_line(std::string_view directory);

// The end of a run in a few lines for a person at the terminal, each led by
// the tool's name: the screens, pictures and text screens written and the
// patch script's entries; the executables missing; the empty inputs
// deleted; the outputs replaced that held other bytes, with what to do
// about an edit of one. `outcomes` come from a journal that watched bytes.
std::string run_summary(const std::vector<FileOutcome>& outcomes, const FileJournal& journal,
                        bool failed);

// One line a file, for a dry run: what the run would create, change, leave
// as it is and delete, with the sizes.
std::string dry_run_list(const std::vector<FileOutcome>& outcomes);

} // namespace screenlift
