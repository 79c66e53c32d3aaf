// `show` in-process, on a temporary directory through the fault host: a
// failure at any step of writing OUT, or of standard output, ends the
// command with a message and leaves no file behind.

#include "show/show_command.h"

#include "platform/host.h"
#include "services/command_error.h"
#include "tests/support/fault_os.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::Bytes;
using testing::FaultOs;
using testing::TempDir;

class ShowCommandTest : public ::testing::Test {
protected:
    // The message the command ends with; "" when it returns 0.
    std::string show(std::vector<std::string> args) {
        try {
            EXPECT_EQ(run_show(m_os, args), 0);
        } catch (const CommandError& error) {
            EXPECT_EQ(error.failure(), CommandFailure::Error);
            return error.message();
        }
        return "";
    }

    TempDir m_dir;
    HostOs m_posix{m_dir.path().string()};
    FaultOs m_os{m_posix};
};

TEST(ShowCommand, AFailedWriteOfOutLeavesNoFile) {
    struct Case {
        const char* name;
        OsCall call;
        int nth;
        int error;
        std::string message;
    };
    const Case cases[] = {
        {"create", OsCall::CreateFile, 1, EACCES,
         "OUT.png: cannot create a temporary file beside it: Permission denied"},
        {"write", OsCall::WriteAt, 1, ENOSPC, "OUT.png: cannot write it: No space left on device"},
        {"sync", OsCall::SyncFile, 1, EIO, "OUT.png: cannot write it: Input/output error"},
        {"rename", OsCall::RenameFile, 1, EXDEV,
         "OUT.png: cannot replace it: Invalid cross-device link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        HostOs posix(dir.path().string());
        FaultOs os(posix);
        dir.write("SCREEN.BIN", Bytes(4000, 0x1F));
        os.fail(c.call, c.nth, c.error);
        try {
            run_show(os, std::vector<std::string>{"--png", "OUT.png", "SCREEN.BIN"});
            ADD_FAILURE() << "the command did not fail";
        } catch (const CommandError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(dir.names(), std::vector<std::string>{"SCREEN.BIN"});
        EXPECT_EQ(os.open_handles(), 0);
    }
}

TEST_F(ShowCommandTest, AFailedWriteOfStandardOutputIsTold) {
    m_dir.write("SCREEN.BIN", Bytes(4000, 0x1F));
    m_os.output_error = ENOSPC;
    EXPECT_EQ(show({"SCREEN.BIN"}), "standard output: cannot write it: No space left on device");
    m_os.output_error = 0;
    EXPECT_EQ(show({"SCREEN.BIN"}), "");
    EXPECT_EQ(std::count(m_os.console.begin(), m_os.console.end(), '\n'), 25);
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"SCREEN.BIN"});
}

} // namespace
} // namespace screenlift
