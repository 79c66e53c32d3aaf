#pragma once

// The one way a run ends. The body runs; a run-time error that escapes it is
// reported on the console. Then every channel still open is closed, so what
// the stages wrote reaches the disk; a failure met while closing is reported
// after the first one and the closing goes on with the channels that remain.
// After a failure, when standard input and output are both the terminal, the
// user is asked for a key before the run ends.

#include "platform/os.h"
#include "services/channels.h"
#include "services/console.h"

#include <functional>

namespace screenlift {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kKeyPromptPauseMs = 250;

// Returns the exit status: 0 after a run without failure, 1 after a report.
int run_to_end(Os& os, Channels& channels, Console& console, const std::function<void()>& body);

} // namespace screenlift
