#pragma once

// What the parts of the POSIX host share about the signals that ask the
// process to end.

#include <signal.h>

namespace screenlift::posix {

// The signals that ask the process to end, which a run notes and stops at.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Those signals as a set, for sigprocmask.
sigset_t ending_signal_set();

} // namespace screenlift::posix
