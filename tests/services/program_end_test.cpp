/*
 * Runs small bodies of work through run_to_end and checks what is left: the exit status, the
 * console and standard error, the files and the open handles. The bodies use m_channels on real
 * files in a temporary directory, while FaultOs in between makes chosen calls fail, delivers
 * signals and records output. Many bodies leave a line in a channel's buffer, so the write comes
 * only when the end closes the channels, after the body has returned or thrown.
 */
#include "services/program_end.h"

#include "platform/host.h"
#include "services/run_error.h"
#include "tests/support/fault_os.h"
#include "tests/support/report_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <string>

namespace screenlift {
namespace {

using testing::Bytes;
using testing::FaultOs;
using testing::mask_locations;
using testing::masked_report;
using testing::TempDir;

const std::string kPrompt = "\r\nHit any key to return to system\r\n";

class ProgramEndTest : public ::testing::Test {
protected:
    // The Console lives only for this call, so m_console may be used inside body but not after run
    // returns. It is set before run_to_end starts because the body may read it.
    int run(const std::function<void()>& body) {
        Console console(m_os);
        m_console = &console;
        return run_to_end(m_os, m_channels, console, body);
    }

    Console* m_console = nullptr;

    // The order of these members matters: the directory gives HostOs its path, FaultOs wraps
    // HostOs, and the channels work through FaultOs. They are destroyed in reverse, so the
    // channels go while the layers below still exist.
    TempDir m_dir;
    HostOs m_posix{m_dir.path().string()};
    FaultOs m_os{m_posix};
    Channels m_channels{m_os};
};

TEST_F(ProgramEndTest, SuccessClosesEverythingAndWritesNothing) {
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "redirected");
        m_os.terminal = terminal;
        m_os.console.clear();
        // Both passes share m_channels, so the second relies on the first end having closed
        // channels 4 and 2. One entry in the file after the second pass shows that open_output
        // starts it afresh.
        const int status = run([&] {
            m_channels.open_output("PATCH.PAT", 4);
            m_channels.write_line(4, "entry");
            m_channels.open_binary("1SCREEN0.BIN", 2);
        });
        EXPECT_EQ(status, kExitSuccess);
        EXPECT_EQ(m_os.console, "");
        EXPECT_EQ(m_os.keys_waited, 0);
        EXPECT_EQ(m_channels.open_count(), 0);
        EXPECT_EQ(m_os.open_handles(), 0);
        EXPECT_EQ(m_dir.read("PATCH.PAT"), (Bytes{'e', 'n', 't', 'r', 'y', '\r', '\n'}));
    }
}

// Memory that runs out in the run is the error "Out of memory", ended as
// every failure is: the report on the console and standard error, the
// buffered lines written, every channel closed.
TEST_F(ProgramEndTest, MemoryRunningOutIsReported) {
    const int status = run([&] {
        m_channels.open_output("PATCH.PAT", 4);
        m_channels.write_line(4, "kept");
        m_channels.open_binary("1SCREEN0.BIN", 2);
        // No RunError is thrown here, so run_to_end has to turn the standard exception into the
        // report and the failure status itself.
        throw std::bad_alloc();
    });
    EXPECT_EQ(status, kExitFailure);
    EXPECT_EQ(mask_locations(m_os.console), masked_report("Out of memory"));
    EXPECT_EQ(m_os.errors, "screenlift: Out of memory\n");
    EXPECT_EQ(m_channels.open_count(), 0);
    EXPECT_EQ(m_os.open_handles(), 0);
    EXPECT_EQ(m_dir.read("PATCH.PAT"), (Bytes{'k', 'e', 'p', 't', '\r', '\n'}));
}

TEST_F(ProgramEndTest, FailureReportsOnceAndKeepsTheBufferedLines) {
    const int status = run([&] {
        // This Console is not the one run_to_end was given; its flush below puts the progress line
        // out before the error is raised, so the report follows it.
        Console progress(m_os);
        m_channels.open_output("PATCH.PAT", 4);
        m_channels.write_line(4, "first");
        m_channels.write_line(4, "second");
        progress.print_text("Looking for episode", LineEnd::No);
        progress.print_number(1, LineEnd::No);
        progress.print_text("data...", LineEnd::Yes);
        progress.flush();
        m_channels.open_binary("KEEN1.EXE", 1);
        raise_error(ErrorCode::DiskFull);
    });
    EXPECT_EQ(status, kExitFailure);
    EXPECT_EQ(mask_locations(m_os.console),
              "Looking for episode 1 data...\r\n" + masked_report("Disk full"));
    EXPECT_EQ(m_os.keys_waited, 0);
    const std::string expected = "first\r\nsecond\r\n";
    EXPECT_EQ(m_dir.read("PATCH.PAT"), Bytes(expected.begin(), expected.end()));
    EXPECT_EQ(m_channels.open_count(), 0);
    EXPECT_EQ(m_os.open_handles(), 0);
}

TEST_F(ProgramEndTest, FailureWhileClosingIsReportedAfterTheFirst) {
    const int status = run([&] {
        m_channels.open_binary("1SCREEN0.BIN", 2);
        m_channels.open_output("PATCH.PAT", 4);
        m_channels.write_line(4, "lost");
        // The call number counts from the start, so the calls made so far plus one means the next
        // write. "lost" is still only buffered, so that write comes when the channel is closed,
        // after FileNotFound was raised, and the two reports stand in that order.
        m_os.fail(OsCall::WriteAt, m_os.calls(OsCall::WriteAt) + 1, ENOSPC);
        raise_error(ErrorCode::FileNotFound);
    });
    EXPECT_EQ(status, kExitFailure);
    EXPECT_EQ(mask_locations(m_os.console),
              masked_report("File not found") + masked_report("Disk full"));
    EXPECT_EQ(m_channels.open_count(), 0);
    EXPECT_EQ(m_os.open_handles(), 0);
    EXPECT_TRUE(m_dir.exists("1SCREEN0.BIN"));
}

TEST_F(ProgramEndTest, FailureWhileClosingAfterSuccessFailsTheRun) {
    const int status = run([&] {
        m_channels.open_output("PATCH.PAT", 4);
        m_channels.write_line(4, "lost");
        // The body itself returns normally. The write that fails is the one made while closing, so
        // the status can be settled only after the channels are closed.
        m_os.fail(OsCall::WriteAt, m_os.calls(OsCall::WriteAt) + 1, EIO);
    });
    EXPECT_EQ(status, kExitFailure);
    EXPECT_EQ(mask_locations(m_os.console), masked_report("Device I/O error"));
    EXPECT_EQ(m_os.open_handles(), 0);
}

TEST_F(ProgramEndTest, EveryChannelThatFailsToCloseIsReportedAndTheEndComes) {
    m_os.terminal = true;
    const int status = run([&] {
        for (const int channel : {1, 2, 3}) {
            m_channels.open_output("F" + std::to_string(channel) + ".TXT", channel);
            m_channels.write_line(channel, "x");
        }
        // Nothing is written during this loop, so calls() stays the same and the next three writes
        // fail, one for each channel's buffered line. The end goes on after each failure, giving
        // three Disk full reports after Overflow.
        for (int nth = 1; nth <= 3; ++nth) {
            m_os.fail(OsCall::WriteAt, m_os.calls(OsCall::WriteAt) + nth, ENOSPC);
        }
        raise_error(ErrorCode::Overflow);
    });
    EXPECT_EQ(status, kExitFailure);
    const std::string full = masked_report("Disk full");
    EXPECT_EQ(mask_locations(m_os.console),
              masked_report("Overflow") + full + full + full + kPrompt);
    EXPECT_EQ(m_os.keys_waited, 1); // one prompt, at the very end
    EXPECT_EQ(m_os.open_handles(), 0);
}

TEST_F(ProgramEndTest, KeyPromptOnlyOnTheTerminal) {
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "redirected");
        m_os.terminal = terminal;
        m_os.console.clear();
        m_os.keys_waited = 0;
        const int status = run([] { raise_error(ErrorCode::PathFileAccessError); });
        EXPECT_EQ(status, kExitFailure);
        EXPECT_EQ(mask_locations(m_os.console),
                  masked_report("Path/File access error") + (terminal ? kPrompt : ""));
        EXPECT_EQ(m_os.keys_waited, terminal ? 1 : 0);
    }
}

// Each report also goes to standard error as one line that names the file
// and the cause, unless standard error is the file the console is
// redirected to; on the terminal it goes there too. The console bytes stay
// the same.
TEST_F(ProgramEndTest, ReportAlsoOnStandardErrorWhenRedirected) {
    struct Case {
        const char* label;
        bool terminal;
        bool error_is_console;
        bool on_error;
    };
    constexpr Case kCases[] = {
        {"redirected", false, false, true},
        {"standard error the same file", false, true, false},
        {"terminal", true, false, true},
        {"terminal, standard error on it too", true, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        m_os.terminal = c.terminal;
        m_os.error_is_console = c.error_is_console;
        m_os.console.clear();
        m_os.errors.clear();
        const int status = run([&] {
            m_channels.open_output("PATCH.PAT", 4);
            m_channels.write_line(4, "lost");
            m_os.fail(OsCall::WriteAt, m_os.calls(OsCall::WriteAt) + 1, ENOSPC);
            raise_error(ErrorCode::FileNotFound);
        });
        EXPECT_EQ(status, kExitFailure);
        EXPECT_EQ(mask_locations(m_os.console), masked_report("File not found") +
                                                    masked_report("Disk full") +
                                                    (c.terminal ? kPrompt : ""));
        // FileNotFound was raised without a file, so its line names none. The second error comes
        // from closing PATCH.PAT and carries that name and the host's words for ENOSPC. The
        // location and the key prompt appear on the console alone.
        EXPECT_EQ(mask_locations(m_os.errors),
                  c.on_error ? "screenlift: File not found\n"
                               "screenlift: PATCH.PAT: Disk full (No space left on device)\n"
                             : "");
    }
}

// A signal stops the run at its next file operation: the patch script's
// buffered lines and the console's bytes are written, every channel is
// closed, nothing is deleted or reported, and the process ends by the signal.
TEST_F(ProgramEndTest, SignalStopsTheRunAndKeepsTheWork) {
    // The file has to exist, so that the probe below is stopped by the signal and not by a missing
    // file.
    m_dir.write("KEEN1.EXE", "MZ");
    const int status = run([&] {
        Console progress(m_os);
        m_channels.open_output("PATCH.PAT", 4);
        m_channels.write_line(4, "listed");
        m_channels.open_binary("1SCREEN0.BIN", 2);
        progress.print_text("Looking for episode", LineEnd::No);
        progress.print_number(2, LineEnd::No);
        progress.print_text("data...", LineEnd::Yes);
        // The count given is the calls already made, so the signal is due from here on. It does
        // not break in by itself: the probe is the first operation below that stops for it.
        m_os.signal_after(m_os.total_calls(), SIGINT);
        // Lines and closing go on, so a screen written in full is listed.
        m_channels.write_line(4, "still listed");
        m_channels.close_channel(2);
        m_channels.probe_input("KEEN1.EXE");
        ADD_FAILURE() << "the probe did not stop the run";
    });
    EXPECT_EQ(status, kExitSignalBase + SIGINT);
    EXPECT_EQ(m_os.ended_by_signal, SIGINT);
    // The body does not flush progress; its line goes out when that Console is destroyed on the
    // way out of the body.
    EXPECT_EQ(m_os.console, "Looking for episode 2 data...\r\n");
    EXPECT_EQ(m_os.errors, "");
    EXPECT_EQ(m_dir.read("PATCH.PAT"),
              (testing::Bytes{'l', 'i', 's', 't', 'e', 'd', '\r', '\n', 's', 't',  'i',
                              'l', 'l', ' ', 'l', 'i', 's', 't',  'e',  'd', '\r', '\n'}));
    EXPECT_TRUE(m_dir.exists("1SCREEN0.BIN"));
    EXPECT_EQ(m_os.open_handles(), 0);
    EXPECT_EQ(m_os.keys_waited, 0);
}

// A signal that comes while the channels are closed at the end still ends
// the process by it, after the end, with no key prompt.
TEST_F(ProgramEndTest, SignalDuringTheEndEndsByIt) {
    m_os.terminal = true;
    const int status = run([&] {
        m_channels.open_output("PATCH.PAT", 4);
        m_channels.write_line(4, "x");
        // One call later than now, so the signal arrives after the error is raised, while the run
        // is being ended. The Disk full report and the buffered line still go out; only the key
        // prompt is dropped, although this is a terminal.
        m_os.signal_after(m_os.total_calls() + 1, SIGTERM);
        raise_error(ErrorCode::DiskFull);
    });
    EXPECT_EQ(status, kExitSignalBase + SIGTERM);
    EXPECT_EQ(m_os.ended_by_signal, SIGTERM);
    EXPECT_EQ(mask_locations(m_os.console), masked_report("Disk full"));
    EXPECT_EQ(m_os.keys_waited, 0);
    EXPECT_EQ(m_dir.read("PATCH.PAT"), (testing::Bytes{'x', '\r', '\n'}));
}

// A directory that cannot be locked is worked in unlocked.
TEST_F(ProgramEndTest, UnlockableDirectoryRunsUnlocked) {
    // Set before the run because the first attempt to lock is the one to fail. The run still
    // succeeds, and standard error gets no word of it.
    m_os.fail(OsCall::LockDirectory, 1, ENOLCK);
    const int status = run([&] { m_channels.open_output("PATCH.PAT", 4); });
    EXPECT_EQ(status, kExitSuccess);
    EXPECT_EQ(m_os.errors, "");
    EXPECT_TRUE(m_dir.exists("PATCH.PAT"));
}

// Notes for the user go to standard error once each, at the end, after the
// channels are closed.
TEST_F(ProgramEndTest, NotesGoToStandardErrorAtTheEnd) {
    const int status = run([&] {
        Console& console = *m_console;
        console.note("first");
        console.note("second");
        // A repeated text is dropped and the order of first use kept, so three notes give two
        // lines.
        console.note("first");
        EXPECT_EQ(m_os.errors, "");
    });
    EXPECT_EQ(status, kExitSuccess);
    EXPECT_EQ(m_os.errors, "screenlift: first\nscreenlift: second\n");
}

} // namespace
} // namespace screenlift
