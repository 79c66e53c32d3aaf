#pragma once

#include "app/run_names.h"
#include "app/run_state.h"
#include "platform/os.h"
#include "services/run_error.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

namespace screenlift {

// The whole run in its fixed order: the patch script opened on channel 4;
// the executable screens of episodes 1 to 3; for episodes 4 to 6 the
// executable screen and then, for screen index 0 to 3, the names, the bitmap
// screen and the text screen; last, the patch script closed, and deleted when
// nothing was written to it.
void run_driver(RunState& state);

// What a run tells of its files beside the console, at its end: nothing
// more, a summary on standard error for a person at the terminal, or, for a
// dry run, one line a file on standard output and the report it ended with.
enum class RunAccount { Quiet, Summary, DryRun };

struct RunTelling {
    // The run's directory as a message names it; empty for the current one.
    std::string directory;
    RunAccount account = RunAccount::Quiet;
};

// One run on the given host, ended as every run ends: a failure reported
// (on standard error with its file and stage), every channel closed, the
// key prompt when due. A run that looked for every input and found none
// says so on standard error. Returns the exit status; the errors reported
// are added to `reported` when one is given. A dry run's list that standard
// output does not take ends it through `fail_command` ("write error").
int run_program(Os& os, std::vector<RunError>* reported = nullptr, const RunTelling& telling = {});

} // namespace screenlift
