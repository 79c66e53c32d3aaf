#include "app/run_account.h"
#include "app/run_driver.h"
#include "app/run_names.h"
#include "platform/error_texts.h"
#include "services/command_error.h"
#include "services/file_journal.h"
#include "services/program_end.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

namespace screenlift {
namespace {

// What the end of the run tells beside the console; advice, so that without
// the memory for it, it is left out.
// The errno of a failed write of a dry run's list is kept in
// `output_error`: the list is that command's result.
void tell_the_end(FileJournal& journal, const RunState& state, const RunTelling& telling,
                  const std::vector<RunError>& errors, bool failed, int& output_error) {
    if (!journal.complete()) {
        return; // memory ran out for its notes: it cannot tell
    }
    try {
        const bool found_any =
            std::any_of(run_names().begin(), run_names().end(), [&](const RunName& entry) {
                return is_input(entry.role) && journal.opened(entry.name);
            });
        if (!found_any && looked_for_every_input(state)) {
            journal.write_error(none_found_line(telling.directory.empty() ? "the current directory"
                                                                          : telling.directory));
        }
        if (telling.account == RunAccount::Summary) {
            journal.write_error(run_summary(journal.outcomes(), journal, failed));
        } else if (telling.account == RunAccount::DryRun) {
            std::string list = dry_run_list(journal.outcomes());
            for (const RunError& error : errors) {
                list += "fail   ";
                list += error_line(error).view();
                list += "\n";
            }
            output_error =
                journal
                    .write_output({reinterpret_cast<const std::uint8_t*>(list.data()), list.size()})
                    .error;
        }
    } catch (const std::bad_alloc&) {
        // Left out.
    }
}

} // namespace

int run_program(Os& host, std::vector<RunError>* reported, const RunTelling& telling) {
    // Watching the bytes costs a read of each file changed, so only a run
    // that tells its files pays it.
    FileJournal journal(host, telling.account == RunAccount::Quiet ? Watch::Names : Watch::Bytes);
    Os& os = journal;
    Channels channels(os);
    std::optional<Console> console;
    std::vector<RunError> errors;
    std::optional<RunState> state;
    RunEndHooks hooks;
    int output_error = 0;
    try {
        channels.set_run_names(run_file_names());
        console.emplace(os);
        state.emplace(RunState{channels, *console});
        errors.reserve(4);
        hooks.describe = [&state](RunError& error, RunPhase phase) {
            describe_error(*state, error, phase);
        };
        hooks.summarise = [&](bool failed) {
            tell_the_end(journal, *state, telling, errors, failed, output_error);
        };
    } catch (const std::bad_alloc&) {
        return end_without_memory(os);
    }
    const int status = run_to_end(
        os, channels, *console, [&] { run_driver(*state); }, &errors, hooks);
    if (reported != nullptr) {
        reported->insert(reported->end(), errors.begin(), errors.end());
    }
    if (output_error != 0) {
        fail_command("write error: " + text_of_error(output_error));
    }
    return status;
}

} // namespace screenlift
