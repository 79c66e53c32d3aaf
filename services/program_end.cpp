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

// The report on the console, and where the console is no terminal, on
// standard error too (unless that is the same file), so that it reaches the
// user when standard output goes to a file, is closed or is full. Both are
// put together in place: memory may have run out.
void report(Os& os, Console& console, const RunError& error) {
    console.write_report(error_report(error).view());
    if (!console.on_terminal() && !os.error_is_output()) {
        ReportText line;
        line.append(kToolLinePrefix);
        line.append(error_line(error).view());
        line.append("\n");
        os.write_error(line.view());
    }
}

// The body; memory that runs out in it is the run-time error "Out of memory",
// raised as every other one is.
void run_body(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        raise_error(ErrorCode::OutOfMemory);
    }
}

} // namespace

int run_to_end(Os& os, Channels& channels, Console& console, const std::function<void()>& body,
               std::vector<RunError>* reported) {
    bool failed = false;
    const auto report_and_keep = [&](const RunError& error) {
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
            report_and_keep(error);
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
            report_and_keep(error);
        }
    }
    os.unlock_directory();
    try {
        console.write_notes();
    } catch (const std::bad_alloc&) {
        // The notes are advice beside the run; without memory they are left.
    }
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
        console.write_report("\r\nHit any key to return to system");
        os.wait_for_key(kKeyPromptPauseMs);
        console.write_report("\r\n");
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
        if (!os.output_is_terminal() && !os.error_is_output()) {
            ReportText line;
            line.append(kToolLinePrefix);
            line.append(error_line(error).view());
            line.append("\n");
            os.write_error(line.view());
        }
    }
    return kExitFailure;
}

} // namespace screenlift
