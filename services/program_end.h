#pragma once

// The one way a run ends. The run takes an exclusive lock on its directory
// first, waiting while another run holds it. Then the body runs; a run-time
// error that escapes it is reported on the console (and, when the console is
// no terminal, on standard error as one line). Then every channel still open
// is closed, so what the stages wrote reaches the disk; a failure met while
// closing is reported after the first one and the closing goes on with the
// channels that remain. The lock is released, and the console's notes go to
// standard error. A run stopped by a signal then ends the process by that
// signal. After a failure, when standard input and output are both the
// terminal, the user is asked for a key before the run ends.

#include "platform/os.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/run_error.h"

#include <functional>
#include <vector>

namespace screenlift {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kKeyPromptPauseMs = 250;
// What a shell reports for a process a signal ended; returned only by a host
// that does not end the process.
constexpr int kExitSignalBase = 128;

// Where in the ending an error came from: the body, or the closing of the
// channels after it.
enum class RunPhase { Body, Closing };

// What the caller adds to the ending. `describe` tells an error where it
// came from (its file and stage) before it is reported; it must not need
// memory. `summarise` runs once the channels are closed and the notes are
// out, before a key prompt, with whether the run failed.
struct RunEndHooks {
    std::function<void(RunError&, RunPhase)> describe;
    std::function<void(bool failed)> summarise = [](bool /*failed*/) {};
};

// Returns the exit status: 0 after a run without failure, 1 after a report.
// Each error reported is also added to `reported` when one is given.
int run_to_end(Os& os, Channels& channels, Console& console, const std::function<void()>& body,
               std::vector<RunError>* reported = nullptr, const RunEndHooks& hooks = {});

// The end of a run for which there was not even the memory to set up its
// console: the report of "Out of memory" as a run gives it, put together in
// place, written to the host's console as it is. Returns 1.
int end_without_memory(Os& os);

} // namespace screenlift
