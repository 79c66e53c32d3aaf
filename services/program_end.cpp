#include "services/program_end.h"

#include "services/run_error.h"
#include "services/tool_line.h"

#include <cerrno>
#include <new>

namespace screenlift {
namespace {

// One run at a time in a directory: a second one waits for the first. A
// directory that cannot be locked is worked in unlocked. False when a signal
// ended the wait.
bool lock_directory(Os& os) {
    OsResult locked = os.lock_directory(LockWait::No);
    if (locked.error != EWOULDBLOCK) {
        return true;
    }
    os.write_error(tool_line("another run is at work in this directory; waiting for it to end"));
    do {
        locked = os.lock_directory(LockWait::Yes);
    } while (locked.error == EINTR && os.pending_signal() == 0);
    return os.pending_signal() == 0;
}

// The report on the console, and on standard error as one line that names
// the file and the stage, unless standard error is the file the console is
// redirected to, where it would repeat the report. It reaches the user when
// standard output goes to a file, is closed or is full, and on the terminal
// it says what the report's fixed bytes cannot: which file, and when. Both
// are put together in place: memory may have run out.
void report(Os& os, Console& console, const RunError& error) {
    console.write_report(error_report(error).view());
    if (console.on_terminal() || !os.error_is_output()) {
        console.flush(); // the note follows the report it names
        os.write_error(error_note(error).view());
    }
}

// The body; memory that runs out in it is the run-time error "Out of memory",
// raised as every other one is: here, the one place that report names, so
// that it is the same for every stage.
void run_body(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        raise_error(ErrorCode::OutOfMemory);
    }
}

void write_notes_kept(Console& console);
void prompt_for_key(Os& os, Console& console);
} // namespace

int run_to_end(Os& os, Channels& channels, Console& console, const std::function<void()>& body,
               std::vector<RunError>* reported, const RunEndHooks& hooks) {
    bool failed = false;
    const auto report_and_keep = [&](RunError error, RunPhase phase) {
        if (hooks.describe) {
            hooks.describe(error, phase);
        }
        report(os, console, error);
        if (reported != nullptr) {
            reported->push_back(error);
        }
        failed = true;
    };
    int stopped_by = 0;
    if (lock_directory(os)) {
        try {
            run_body(body);
        } catch (const RunError& error) {
            report_and_keep(error, RunPhase::Body);
        } catch (const RunStopped& stop) {
            stopped_by = stop.signal_number();
        }
    }
    // A channel whose closing fails is freed before its error is raised, so
    // every pass closes at least one channel more and this ends.
    for (;;) {
        try {
            channels.close_all_channels();
            break;
        } catch (const RunError& error) {
            report_and_keep(error, RunPhase::Closing);
        }
    }
    os.unlock_directory();
    write_notes_kept(console);
    hooks.summarise(failed);
    // Stopped by a signal (or one came while the channels were closed): the
    // work is kept, and the process ends as the signal would have ended it.
    if (stopped_by == 0) {
        stopped_by = os.pending_signal();
    }
    if (stopped_by != 0) {
        console.flush();
        os.end_by_signal(stopped_by);
        return kExitSignalBase + stopped_by;
    }
    if (failed && os.input_is_terminal() && os.output_is_terminal()) {
        prompt_for_key(os, console);
    }
    console.flush();
    return failed ? kExitFailure : kExitSuccess;
}

int end_without_memory(Os& os) {
    try {
        raise_error(ErrorCode::OutOfMemory);
    } catch (const RunError& error) {
        const ReportText report = error_report(error);
        os.write_console(
            {reinterpret_cast<const std::uint8_t*>(report.view().data()), report.view().size()});
        if (os.output_is_terminal() || !os.error_is_output()) {
            os.write_error(error_note(error).view());
        }
    }
    return kExitFailure;
}

namespace {

void write_notes_kept(Console& console) {
    try {
        console.write_notes();
    } catch (const std::bad_alloc&) {
        // The notes are advice beside the run; without memory they are left.
    }
}

void prompt_for_key(Os& os, Console& console) {
    console.write_report("\r\nHit any key to return to system");
    os.wait_for_key(kKeyPromptPauseMs);
    console.write_report("\r\n");
}

} // namespace

} // namespace screenlift
