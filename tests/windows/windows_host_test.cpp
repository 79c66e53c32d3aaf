// The Windows host as Windows users meet it, through the built program under
// wine: files another program holds open with each sharing mode, a rename
// over an OUT held for a moment, the read-only attribute, names that stand for a stream of a file
// or for a device, and reparse points where wine can make them.

#include "tests/support/fixtures.h"
#include "tests/support/report_text.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHoldFile = HOLD_FILE_BINARY;
constexpr int kTimeoutMs = 60000; // far beyond any command here; only a hang reaches it

std::wstring wide(const std::string& text) {
    return fs::path(text).wstring();
}

// Another program that holds `path` open with `access` ("r", "w", "rw")
// and the sharing `share` ("r", "w", "d" or "-"), until `release` or the
// object's end.
class Holder {
public:
    Holder(const fs::path& path, const std::string& access, const std::string& share) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE input_read = nullptr;
        HANDLE output_write = nullptr;
        if (CreatePipe(&input_read, &m_input, &inherit, 0) == 0 ||
            CreatePipe(&m_output, &output_write, &inherit, 0) == 0) {
            ADD_FAILURE() << "CreatePipe failed with error " << GetLastError();
            return;
        }
        // The parent's ends stay with the parent.
        SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = input_read;
        start.hStdOutput = output_write;
        start.hStdError = output_write;
        const std::wstring binary = wide(kHoldFile);
        std::wstring command =
            L"\"" + binary + L"\" \"" + path.wstring() + L"\" " + wide(access) + L" " + wide(share);
        PROCESS_INFORMATION child{};
        const BOOL started = CreateProcessW(binary.c_str(), command.data(), nullptr, nullptr, TRUE,
                                            0, nullptr, nullptr, &start, &child);
        CloseHandle(input_read);
        CloseHandle(output_write);
        if (started == 0) {
            ADD_FAILURE() << "CreateProcessW failed with error " << GetLastError();
            return;
        }
        CloseHandle(child.hThread);
        m_process = child.hProcess;
        std::string said;
        char byte = 0;
        DWORD got = 0;
        while (said.find('\n') == std::string::npos &&
               ReadFile(m_output, &byte, 1, &got, nullptr) != 0 && got == 1) {
            said += byte;
        }
        m_held = said == "held\n";
        EXPECT_TRUE(m_held) << "hold_file said: " << said;
    }

    ~Holder() {
        release();
        if (m_output != nullptr) {
            CloseHandle(m_output);
        }
    }

    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    Holder(Holder&&) = delete;
    Holder& operator=(Holder&&) = delete;

    [[nodiscard]] bool held() const { return m_held; }

    // Ends the hold: its standard input ends, and it closes the file.
    void release() {
        if (m_input != nullptr) {
            CloseHandle(m_input);
            m_input = nullptr;
        }
        if (m_process != nullptr) {
            WaitForSingleObject(m_process, kTimeoutMs);
            CloseHandle(m_process);
            m_process = nullptr;
        }
    }

private:
    HANDLE m_input = nullptr;
    HANDLE m_output = nullptr;
    HANDLE m_process = nullptr;
    bool m_held = false;
};

BinaryRun run_tool(const TempDir& dir, std::vector<std::string> args) {
    RunOptions options = with_args(std::move(args));
    options.timeout_ms = kTimeoutMs;
    return run_binary(dir.path(), options);
}

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += (text.empty() ? "" : " ") + arg;
    }
    return text;
}

void lay_out_game(const TempDir& dir) {
    dir.write("KEEN1.EXE", executable_with_screen(9000, 6100, screen_bytes(1)));
    dir.write("KEEN4E.EXE", executable_with_screen(104200, 100020, screen_bytes(4)));
}

// ---------------------------------------------------------------------------
// A game running in an emulator, or a hex editor, holds an executable open:
// the run still reads it wherever the holder shares reading, as it reads a
// program being run on Linux, and lifts exactly what it lifts otherwise.
// Where the holder shares no reading, the run fails without writing.

TEST(Sharing, AnExecutableHeldByAnotherProgramIsReadWhereReadingIsShared) {
    TempDir plain;
    lay_out_game(plain);
    const BinaryRun expected = run_tool(plain, {});
    ASSERT_EQ(expected.exit_status, 0) << describe(expected);
    const struct {
        const char* access;
        const char* share;
        bool read;
    } holds[] = {
        {"r", "r", true},   {"r", "rw", true},   {"r", "rd", true}, {"r", "rwd", true},
        {"rw", "r", true},  {"rw", "rwd", true}, {"w", "r", true},  {"r", "-", false},
        {"r", "wd", false}, {"rw", "-", false},
    };
    for (const auto& hold : holds) {
        SCOPED_TRACE(std::string(hold.access) + " sharing " + hold.share);
        const TempDir dir;
        lay_out_game(dir);
        const Bytes executable = dir.read("KEEN1.EXE");
        Holder holder(dir / "KEEN1.EXE", hold.access, hold.share);
        ASSERT_TRUE(holder.held());
        const BinaryRun run = run_tool(dir, {});
        if (hold.read) {
            EXPECT_EQ(run.exit_status, 0) << describe(run);
            EXPECT_EQ(run.out, expected.out);
            EXPECT_EQ(run.files, expected.files);
        } else {
            EXPECT_EQ(run.exit_status, 1) << describe(run);
            EXPECT_FALSE(run.files.contains("1SCREEN0.BIN")) << describe(run);
        }
        holder.release();
        EXPECT_EQ(dir.read("KEEN1.EXE"), executable);
    }
}

TEST(Sharing, ShowAndPackReadAnInputHeldByAnotherProgram) {
    const TempDir dir;
    dir.write("IN", screen_bytes(2));
    Holder holder(dir / "IN", "rw", "r");
    ASSERT_TRUE(holder.held());
    const BinaryRun packed = run_tool(dir, {"pack", "IN", "OUT"});
    EXPECT_EQ(packed.exit_status, 0) << describe(packed);
    EXPECT_EQ(dir.read("OUT"), text_screen_image(screen_bytes(2)));
    const BinaryRun shown = run_tool(dir, {"show", "--xb", "OUT.XB", "IN"});
    EXPECT_EQ(shown.exit_status, 0) << describe(shown);
}

// Another program (a virus scanner, a viewer, another `pack`) that has OUT
// open for a moment delays the rename over it rather than failing it; one
// that keeps it open makes it fail as it always did, OUT as it was.
TEST(Sharing, ARenameOverAnOutHeldForAMomentWaitsForIt) {
    const TempDir dir;
    dir.write("IN", screen_bytes(3));
    const Bytes old = text_screen_image(screen_bytes(1));
    dir.write("OUT", old);
    {
        Holder holder(dir / "OUT", "r", "r");
        ASSERT_TRUE(holder.held());
        std::thread releaser([&holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            holder.release();
        });
        const BinaryRun run = run_tool(dir, {"pack", "IN", "OUT"});
        releaser.join();
        EXPECT_EQ(run.exit_status, 0) << describe(run);
        EXPECT_EQ(dir.read("OUT"), text_screen_image(screen_bytes(3)));
    }
    dir.write("OUT", old);
    Holder holder(dir / "OUT", "r", "r");
    ASSERT_TRUE(holder.held());
    const BinaryRun run = run_tool(dir, {"pack", "IN", "OUT"});
    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_EQ(run.err, "screenlift: OUT: cannot replace it: Permission denied\n");
    holder.release();
    EXPECT_EQ(dir.read("OUT"), old);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"IN", "OUT"}));
}

// ---------------------------------------------------------------------------
// An OUT with the read-only attribute is not replaced, whatever the file
// system would let a rename do (wine lets it through), and nothing is made
// beside it. Wine shows the attribute also to root, from the Unix mode.

TEST(ReadOnlyAttribute, OutIsRefusedBeforeAnythingIsWritten) {
    const std::vector<std::vector<std::string>> commands = {
        {"pack", "IN", "OUT"},
        {"pack", "--bare", "IN", "OUT"},
        {"show", "--png", "OUT", "IN"},
        {"show", "--xb", "OUT", "IN"},
        {"show", "--sauce", "OUT", "IN"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(joined(args));
        const TempDir dir;
        dir.write("IN", screen_bytes(7));
        dir.write("OUT", std::string("kept"));
        ASSERT_NE(SetFileAttributesW((dir / "OUT").wstring().c_str(), FILE_ATTRIBUTE_READONLY), 0);
        ASSERT_NE(GetFileAttributesW((dir / "OUT").wstring().c_str()) & FILE_ATTRIBUTE_READONLY,
                  0U);
        const BinaryRun run = run_tool(dir, args);
        EXPECT_EQ(run.exit_status, 1) << describe(run);
        EXPECT_EQ(run.err, "screenlift: OUT: cannot replace it: Permission denied\n");
        EXPECT_EQ(dir.read("OUT"), (Bytes{'k', 'e', 'p', 't'}));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"IN", "OUT"}));
        SetFileAttributesW((dir / "OUT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// ---------------------------------------------------------------------------
// A name with a colon past its drive letter names a stream of a file, and a
// device's name stands for the device wherever it is: each is refused in one
// line, and nothing is made or changed.

TEST(Names, StreamsAndDevicesAreRefusedInOneLine) {
    const std::string stream =
        ": a name with a colon past the drive letter, which Windows takes for a stream of a file; "
        "expected the name of ";
    const struct {
        std::vector<std::string> args;
        std::string message; // after "screenlift: "
    } cases[] = {
        {{"pack", "IN", "X.BIN:stream"}, "X.BIN:stream" + stream + "a file"},
        {{"pack", "IN", "NEW.BIN:stream"}, "NEW.BIN:stream" + stream + "a file"},
        {{"show", "--png", "X.BIN:s:$DATA", "IN"}, "X.BIN:s:$DATA" + stream + "a file"},
        {{"-C", "SUB:stream"}, "SUB:stream" + stream + "a directory"},
        {{"-C", "NUL"}, "NUL: a device, not a directory"},
        {{"-C", "CON:"}, "CON:: a device, not a directory"},
        {{"pack", "IN", "NUL:"}, "NUL:: a device, not a regular file"},
        {{"pack", "IN", "nul.txt"}, "nul.txt: a device, not a regular file"},
        {{"show", "--xb", "CON:", "IN"}, "CON:: a device, not a regular file"},
        {{"show", "CON:"}, "CON:: a character device; expected a regular file"},
        {{"pack", "AUX:", "OUT"}, "AUX:: a character device; expected a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const TempDir dir;
        dir.write("IN", screen_bytes(8));
        dir.write("X.BIN", std::string("file"));
        fs::create_directory(dir / "SUB");
        const Files before = dir.files();
        const BinaryRun run = run_tool(dir, c.args);
        EXPECT_EQ(run.exit_status, 1) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "screenlift: " + c.message + "\n");
        EXPECT_EQ(dir.files(), before);
    }
}

// ---------------------------------------------------------------------------
// A symbolic link or a junction at a name the run writes ends the run with
// the access error, and what it leads to is untouched. Wine's
// CreateSymbolicLinkW and mklink make nothing, so there the test says so and
// stops; on Windows itself it runs.

bool is_reparse_point(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A junction by mklink, in cmd as a user makes one; true when it is there.
bool make_junction(const fs::path& link, const fs::path& target) {
    std::wstring command =
        L"cmd.exe /c mklink /J \"" + link.wstring() + L"\" \"" + target.wstring() + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &start, &child) == 0) {
        return false;
    }
    WaitForSingleObject(child.hProcess, kTimeoutMs);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return is_reparse_point(link);
}

TEST(ReparsePoints, ALinkOrJunctionAtAWrittenNameEndsTheRun) {
    const TempDir outside;
    outside.write("victim", std::string("mine"));
    fs::create_directory(outside / "folder");
    {
        const TempDir probe;
        CreateSymbolicLinkW((probe / "file").wstring().c_str(),
                            (outside / "victim").wstring().c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        if (!is_reparse_point(probe / "file") &&
            !make_junction(probe / "dir", outside / "folder")) {
            GTEST_SKIP() << "no symbolic link or junction here: CreateSymbolicLinkW and mklink /J "
                            "leave nothing (as wine's do)";
        }
    }
    const char* const written[] = {"1SCREEN0.BIN", "4LOADING.BIN", "PATCH.PAT",
                                   "4MSC0001.BMP", "4SCREEN0.BIN", "TEMP.000"};
    for (const char* name : written) {
        for (const bool junction : {false, true}) {
            SCOPED_TRACE(std::string(name) + (junction ? " as a junction" : " as a link"));
            const TempDir dir;
            lay_out_game(dir);
            dir.write("4MSC0001.BIN", run_length_picture(20, {{3, 5, 12}, {20}}));
            dir.write("4MSC0000.BIN", text_screen_image(screen_bytes(9)));
            dir.write("HEADER.000", bmp_template());
            const bool made =
                junction ? make_junction(dir / name, outside / "folder")
                         : CreateSymbolicLinkW((dir / name).wstring().c_str(),
                                               (outside / "victim").wstring().c_str(),
                                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
                               is_reparse_point(dir / name);
            if (!made) {
                continue;
            }
            const BinaryRun run = run_tool(dir, {});
            EXPECT_EQ(run.exit_status, 1) << describe(run);
            EXPECT_TRUE(mask_locations(run.out).ends_with(masked_report("Path/File access error")))
                << describe(run);
            EXPECT_TRUE(is_reparse_point(dir / name));
            EXPECT_EQ(outside.read("victim"), (Bytes{'m', 'i', 'n', 'e'}));
            EXPECT_TRUE(fs::is_empty(outside / "folder"));
        }
    }
}

} // namespace
} // namespace screenlift::testing
