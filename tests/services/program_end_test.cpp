#include "services/program_end.h"

#include "platform/posix_os.h"
#include "services/run_error.h"
#include "tests/support/fault_os.h"
#include "tests/support/report_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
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
    int run(const std::function<void()>& body) {
        Console console(m_os);
        return run_to_end(m_os, m_channels, console, body);
    }

    TempDir m_dir;
    PosixOs m_posix{m_dir.path().string()};
    FaultOs m_os{m_posix};
    Channels m_channels{m_os};
};

TEST_F(ProgramEndTest, SuccessClosesEverythingAndWritesNothing) {
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "redirected");
        m_os.terminal = terminal;
        m_os.console.clear();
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

TEST_F(ProgramEndTest, FailureReportsOnceAndKeepsTheBufferedLines) {
    const int status = run([&] {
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

} // namespace
} // namespace screenlift
