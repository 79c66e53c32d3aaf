// Standard output through the built binary: "-" as OUT for every result,
// every command's output into a full disk, a closed descriptor or a broken
// pipe, and the system's own links in /dev, which no OUT may replace.

#include "tests/support/fixtures.h"
#include "tests/support/report_text.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

// The inputs every command here takes: a bare screen and a 1-bit BMP.
void lay_out_inputs(const TempDir& dir) {
    dir.write("SCREEN.BIN", screen_bytes(4));
    BmpLayout picture;
    picture.width = 33;
    picture.height = 3;
    for (int i = 0; i < 33 * 3; ++i) {
        picture.pixels.push_back(static_cast<std::uint8_t>(i % 3 == 0));
    }
    dir.write("PICTURE.BMP", one_bit_bmp(picture));
}

// Every form that writes a result, with OUT where the name goes.
const std::vector<std::vector<std::string>> kResults = {
    {"show", "--png", "OUT", "SCREEN.BIN"},
    {"show", "--png", "OUT", "--cell", "8", "--ice", "SCREEN.BIN"},
    {"show", "--png", "OUT", "PICTURE.BMP"},
    {"show", "--xb", "OUT", "SCREEN.BIN"},
    {"show", "--sauce", "OUT", "SCREEN.BIN"},
    {"pack", "PICTURE.BMP", "OUT"},
    {"pack", "SCREEN.BIN", "OUT"},
    {"pack", "--bare", "SCREEN.BIN", "OUT"},
};

std::vector<std::string> with_out(std::vector<std::string> args, const std::string& out) {
    for (std::string& arg : args) {
        if (arg == "OUT") {
            arg = out;
        }
    }
    return args;
}

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += (text.empty() ? "" : " ") + arg;
    }
    return text;
}

// "-" puts on standard output exactly the bytes OUT would hold, and makes
// nothing in the directory.
TEST(StandardOutput, DashGivesTheBytesOfTheFile) {
    for (const auto& args : kResults) {
        SCOPED_TRACE(joined(args));
        const TempDir dir;
        lay_out_inputs(dir);
        const std::vector<std::string> before = dir.names();
        const BinaryRun to_pipe = run_binary(dir.path(), with_args(with_out(args, "-")));
        EXPECT_EQ(to_pipe.exit_status, 0) << describe(to_pipe);
        EXPECT_EQ(to_pipe.err, "");
        EXPECT_EQ(dir.names(), before);
        const BinaryRun to_file = run_binary(dir.path(), with_args(with_out(args, "OUT")));
        ASSERT_EQ(to_file.exit_status, 0) << describe(to_file);
        EXPECT_EQ(Bytes(to_pipe.out.begin(), to_pipe.out.end()), dir.read("OUT"));
    }
}

// Whatever a command puts on standard output, a write that fails there is
// told in one line and fails the command, as coreutils do; a command with
// nothing to write there has lost nothing. The run keeps its own rule: its
// console is a record beside the files, and its exit status is 0. A help
// text into a pipe with no reader ends by SIGPIPE, as any tool's does.
TEST(StandardOutput, AFailedWriteIsToldByEveryCommand) {
    struct Case {
        std::vector<std::string> args;
        bool writes = true; // whether the command writes to standard output
        bool help = false;  // answered before the process is prepared
    };
    std::vector<Case> cases = {
        {{"--help"}, true, true},
        {{"-h"}, true, true},
        {{"--version"}, true, true},
        {{"show", "--help"}, true, true},
        {{"pack", "--help"}, true, true},
        {{"show", "SCREEN.BIN"}},
        {{"show", "--ice", "SCREEN.BIN"}},
        {{"show", "--png", "OUT.png", "SCREEN.BIN"}, false},
        {{"pack", "SCREEN.BIN", "OUT.BIN"}, false},
        {{}, false},
    };
    for (const auto& args : kResults) {
        cases.push_back({with_out(args, "-")});
    }
    const struct {
        Output output;
        const char* error;
    } outputs[] = {
        {Output::FullMedium, "No space left on device"},
        {Output::Closed, "Bad file descriptor"},
        {Output::BrokenPipe, "Broken pipe"},
    };
    for (const Case& c : cases) {
        for (const auto& output : outputs) {
            SCOPED_TRACE(joined(c.args) + " into " + output.error);
            const TempDir dir;
            lay_out_inputs(dir);
            RunOptions options = with_output(output.output);
            options.args = c.args;
            options.timeout_ms = 60000;
            const BinaryRun run = run_binary(dir.path(), options);
            if (c.help && output.output == Output::BrokenPipe) {
                EXPECT_EQ(run.signal, SIGPIPE) << describe(run);
            } else if (c.writes) {
                EXPECT_EQ(run.exit_status, 1) << describe(run);
                EXPECT_EQ(run.err, std::string("screenlift: write error: ") + output.error + "\n");
                EXPECT_FALSE(run.files.contains("OUT")) << describe(run);
            } else {
                EXPECT_EQ(run.exit_status, 0) << describe(run);
                // The run finds none of its inputs among show's and pack's.
                EXPECT_EQ(run.err, c.args.empty() ? none_found_line() : "");
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The system's links: as root, `/dev/stdout` given as OUT once became a
// regular file, and every later `> /dev/stdout` wrote into it. Here /dev is
// a tmpfs of this test process's own mount namespace, laid out as a
// system's: the links it has, a null device (standard input), and a regular
// file that no link into /dev may stand for either.

// The reason, where this process may not make its own /dev.
std::optional<std::string> own_dev() {
    const auto failed = [](const char* step) {
        return std::string(step) + ": " + std::strerror(errno);
    };
    if (unshare(CLONE_NEWNS) != 0) {
        return failed("unshare(CLONE_NEWNS)");
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failed("making the mounts private");
    }
    if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
        return failed("mount -t tmpfs tmpfs /dev");
    }
    if (mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0) {
        return failed("mknod /dev/null");
    }
    fs::create_symlink("/proc/self/fd", "/dev/fd");
    fs::create_symlink("/proc/self/fd/1", "/dev/stdout");
    std::FILE* file = std::fopen("/dev/regular", "w");
    if (file == nullptr) {
        return failed("creating /dev/regular");
    }
    std::fclose(file);
    return std::nullopt;
}

TEST(SystemLinks, AreRefusedAsOutAndLeftAsTheyWere) {
    if (const auto refused = own_dev()) {
        GTEST_SKIP() << "no /dev of this test's own here: " << *refused;
    }
    struct Case {
        std::vector<std::string> args;
        Output output;
        const char* message; // after "screenlift: "
    };
    const std::vector<Case> cases = {
        {{"show", "--png", "/dev/stdout", "SCREEN.BIN"},
         Output::ToFile,
         "/dev/stdout: a symbolic link into /proc, not a regular file"},
        {{"pack", "--bare", "SCREEN.BIN", "/dev/stdout"},
         Output::BrokenPipe,
         "/dev/stdout: a symbolic link to a FIFO, not a regular file"},
        {{"show", "--xb", "/dev/fd/1", "SCREEN.BIN"},
         Output::ToFile,
         "/dev/fd/1: a symbolic link in /proc, not a regular file"},
        {{"pack", "SCREEN.BIN", "TO_DEV"},
         Output::ToFile,
         "TO_DEV: a symbolic link into /dev, not a regular file"},
        {{"show", "--sauce", "CLIMBING", "SCREEN.BIN"},
         Output::ToFile,
         "CLIMBING: a symbolic link into /dev, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const TempDir dir;
        lay_out_inputs(dir);
        fs::create_symlink("/dev/regular", dir / "TO_DEV");
        std::string climb;
        for (fs::path at = dir.path(); at != at.root_path(); at = at.parent_path()) {
            climb += "../";
        }
        fs::create_symlink(climb + "dev/regular", dir / "CLIMBING");
        const std::vector<std::string> before = dir.names();
        RunOptions options = with_output(c.output);
        options.args = c.args;
        options.timeout_ms = 60000;
        const BinaryRun run = run_binary(dir.path(), options);
        EXPECT_EQ(run.exit_status, 1) << describe(run);
        EXPECT_EQ(run.err, std::string("screenlift: ") + c.message + "\n");
        EXPECT_EQ(dir.names(), before);
        EXPECT_EQ(fs::read_symlink("/dev/stdout"), "/proc/self/fd/1");
        EXPECT_EQ(fs::read_symlink("/dev/fd"), "/proc/self/fd");
        EXPECT_EQ(fs::file_size("/dev/regular"), 0U);
        EXPECT_EQ(fs::read_symlink(dir / "TO_DEV"), "/dev/regular");
    }
    // The device itself, and nothing beside it in /dev.
    const TempDir dir;
    lay_out_inputs(dir);
    const BinaryRun run = run_binary(dir.path(), with_args({"pack", "SCREEN.BIN", "/dev/null"}));
    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_EQ(run.err, "screenlift: /dev/null: a device, not a regular file\n");
    std::vector<std::string> in_dev;
    for (const auto& entry : fs::directory_iterator("/dev")) {
        in_dev.push_back(entry.path().filename().string());
    }
    std::sort(in_dev.begin(), in_dev.end());
    EXPECT_EQ(in_dev, (std::vector<std::string>{"fd", "null", "regular", "stdout"}));
}

} // namespace
} // namespace screenlift::testing
