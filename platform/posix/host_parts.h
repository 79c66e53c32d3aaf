#pragma once

// What the parts of the POSIX host share.

#include <signal.h>

namespace screenlift::posix {

// The signals that ask the process to end, which a run notes and stops at
// (signals.cpp).
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Those signals as a set, for sigprocmask (signals.cpp).
sigset_t ending_signal_set();

// Notes that standard output was closed when the process started: /dev/null
// then stands in for it, and a command's result written there would be lost,
// so writing it fails (console.cpp).
void note_output_closed();

} // namespace screenlift::posix
