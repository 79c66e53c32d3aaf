#pragma once

#include "app/run_state.h"
#include "platform/os.h"
#include "services/run_error.h"

#include <span>
#include <string_view>
#include <vector>

namespace screenlift {

// The whole run in its fixed order: the patch script opened on channel 4;
// the executable screens of episodes 1 to 3; for episodes 4 to 6 the
// executable screen and then, for screen index 0 to 3, the names, the bitmap
// screen and the text screen; last, the patch script closed, and deleted when
// nothing was written to it.
void run_driver(RunState& state);

// The name of every file the run reads, writes, creates or deletes: the
// executables, their screen files, the patch script, the template and the
// scratch file, and for episodes 4 to 6 the pictures and text screen images,
// the BMPs and the text screens. No two of them are written as one file.
std::span<const std::string_view> run_file_names();

// One run on the given host, ended as every run ends: a failure reported,
// every channel closed, the key prompt when due. Returns the exit status;
// the errors reported are added to `reported` when one is given.
int run_program(Os& os, std::vector<RunError>* reported = nullptr);

} // namespace screenlift
