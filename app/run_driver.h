#pragma once

#include "app/run_names.h"
#include "app/run_state.h"
#include "platform/os.h"
#include "services/run_error.h"

#include <new>
#include <optional>
#include <vector>

namespace screenlift {

// The whole run in its fixed order: the patch script opened on channel 4;
// the executable screens of episodes 1 to 3; for episodes 4 to 6 the
// executable screen and then, for screen index 0 to 3, the names, the bitmap
// screen and the text screen; last, the patch script closed, and deleted when
// nothing was written to it.
void run_driver(RunState& state);

// One run on the given host, ended as every run ends: a failure reported,
// every channel closed, the key prompt when due. Returns the exit status;
// the errors reported are added to `reported` when one is given.
int run_program(Os& os, std::vector<RunError>* reported = nullptr);

} // namespace screenlift
