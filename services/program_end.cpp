#include "services/program_end.h"

#include "services/run_error.h"

namespace screenlift {

int run_to_end(Os& os, Channels& channels, Console& console, const std::function<void()>& body) {
    bool failed = false;
    try {
        body();
    } catch (const RunError& error) {
        console.write_report(error_report(error));
        failed = true;
    }
    // A channel whose closing fails is freed before its error is raised, so
    // every pass closes at least one channel more and this ends.
    for (;;) {
        try {
            channels.close_all_channels();
            break;
        } catch (const RunError& error) {
            console.write_report(error_report(error));
            failed = true;
        }
    }
    if (failed && os.input_is_terminal() && os.output_is_terminal()) {
        console.write_report("\r\nHit any key to return to system");
        os.wait_for_key(kKeyPromptPauseMs);
        console.write_report("\r\n");
    }
    console.flush();
    return failed ? kExitFailure : kExitSuccess;
}

} // namespace screenlift
