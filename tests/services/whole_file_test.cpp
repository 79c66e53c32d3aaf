#include "services/whole_file.h"

#include "platform/host.h"
#include "services/command_error.h"
#include "tests/support/fault_os.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include "platform/host_errno.h"
#include <csignal>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <vector>

namespace screenlift {
namespace {

using testing::Bytes;
using testing::FaultOs;
using testing::TempDir;
namespace fs = std::filesystem;

// The message a call ends with, or nothing when it returns.
std::optional<std::string> failure_of(const std::function<void()>& call) {
    // Another kind of exception passes through and fails the test, so a result of nothing means
    // that the call really returned.
    try {
        call();
    } catch (const CommandError& error) {
        EXPECT_EQ(error.failure(), CommandFailure::Error);
        return error.message();
    }
    return std::nullopt;
}

class WholeFileTest : public ::testing::Test {
protected:
    std::optional<std::string> replace(const std::string& name, const Bytes& bytes) {
        return failure_of([&] { replace_file(m_os, name, bytes); });
    }

    TempDir m_dir;
    HostOs m_posix{m_dir.path().string()};
    FaultOs m_os{m_posix};
    const Bytes m_old{'o', 'l', 'd'};
    const Bytes m_new{'n', 'e', 'w', ' ', 'b', 'y', 't', 'e', 's'};
};

TEST_F(WholeFileTest, ReplaceLeavesExactlyTheNewBytesAndNoOtherFile) {
    // The old file is far longer than the 9 new bytes, so writing over it in place without cutting
    // it would leave a tail.
    m_dir.write("OUT.BIN", Bytes(10000, 7));
    EXPECT_EQ(replace("OUT.BIN", m_new), std::nullopt);
    EXPECT_EQ(m_dir.read("OUT.BIN"), m_new);
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"OUT.BIN"});

    // No file of this name exists yet and there is nothing to write; an empty file must still
    // appear.
    EXPECT_EQ(replace("NEW.BIN", {}), std::nullopt);
    EXPECT_EQ(m_dir.read("NEW.BIN"), Bytes{});

    fs::create_directory(m_dir / "sub");
    EXPECT_EQ(replace("sub/IN.BIN", m_new), std::nullopt);
    EXPECT_EQ(m_dir.read("sub/IN.BIN"), m_new);
    EXPECT_EQ(m_os.open_handles(), 0);
}

TEST_F(WholeFileTest, ReplaceTakesTheLinksPlaceAndLeavesItsTargetAlone) {
    // The link's target lies in another directory, so a write that followed the link would be seen
    // there.
    TempDir elsewhere;
    elsewhere.write("precious", m_old);
    fs::create_symlink(elsewhere / "precious", m_dir / "OUT.BIN");
    // A link to nothing: following it would create "nowhere", which is checked at the end.
    fs::create_symlink(m_dir / "nowhere", m_dir / "DANGLING.BIN");

    EXPECT_EQ(replace("OUT.BIN", m_new), std::nullopt);
    EXPECT_EQ(replace("DANGLING.BIN", m_new), std::nullopt);
    EXPECT_EQ(elsewhere.read("precious"), m_old);
    // The rename replaces the directory entry, which is the link, so a regular file now stands in
    // its place.
    EXPECT_FALSE(fs::is_symlink(m_dir / "OUT.BIN"));
    EXPECT_EQ(m_dir.read("OUT.BIN"), m_new);
    EXPECT_EQ(m_dir.read("DANGLING.BIN"), m_new);
    EXPECT_FALSE(m_dir.exists("nowhere"));
}

TEST_F(WholeFileTest, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
    struct Case {
        const char* name;
        std::function<void(FaultOs&)> arm;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"create", [](FaultOs& os) { os.fail(OsCall::CreateFile, 1, EACCES); },
         "OUT.BIN: cannot create a temporary file beside it: Permission denied"},
        {"write", [](FaultOs& os) { os.fail(OsCall::WriteAt, 1, EIO); },
         "OUT.BIN: cannot write it: Input/output error"},
        {"short write", [](FaultOs& os) { os.short_write(1); },
         "OUT.BIN: cannot write it: No space left on device"},
        {"sync", [](FaultOs& os) { os.fail(OsCall::SyncFile, 1, ENOSPC); },
         "OUT.BIN: cannot write it: No space left on device"},
        {"close", [](FaultOs& os) { os.fail(OsCall::CloseFile, 1, EDQUOT); },
         "OUT.BIN: cannot write it: Disk quota exceeded"},
        {"rename", [](FaultOs& os) { os.fail(OsCall::RenameFile, 1, EBUSY); },
         "OUT.BIN: cannot replace it: Device or resource busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("OUT.BIN", m_old);
        HostOs posix(dir.path().string());
        FaultOs os(posix);
        c.arm(os);
        const auto message = failure_of([&] { replace_file(os, "OUT.BIN", m_new); });
        EXPECT_EQ(message, std::string(c.message));
        EXPECT_EQ(dir.names(), std::vector<std::string>{"OUT.BIN"});
        EXPECT_EQ(dir.read("OUT.BIN"), m_old);
        EXPECT_EQ(os.open_handles(), 0);
    }
}

TEST_F(WholeFileTest, AnEndingSignalBeforeTheRenameLeavesTheOldFileAndNoTemporary) {
    // The calls are the look at OUT's place (and, where the read-only
    // attribute forbids a rename, whether OUT may be written), the creation,
    // the write, the sync, the close, the rename and the directory's sync: a
    // signal noted at any call before the rename stops the replacement.
    const int before_rename = kReplacingNeedsWriting ? 6 : 5;
    for (int nth = 0; nth <= 8; ++nth) {
        SCOPED_TRACE(nth);
        TempDir dir;
        dir.write("OUT.BIN", m_old);
        HostOs posix(dir.path().string());
        FaultOs os(posix);
        os.signal_after(nth, SIGINT);
        const auto message = failure_of([&] { replace_file(os, "OUT.BIN", m_new); });
        EXPECT_EQ(dir.names(), std::vector<std::string>{"OUT.BIN"});
        EXPECT_EQ(os.open_handles(), 0);
        if (nth <= before_rename) {
            EXPECT_EQ(os.ended_by_signal, SIGINT);
            EXPECT_EQ(message, "interrupted by signal " + std::to_string(SIGINT));
            EXPECT_EQ(dir.read("OUT.BIN"), m_old);
        } else {
            EXPECT_EQ(os.ended_by_signal, 0);
            EXPECT_EQ(message, std::nullopt);
            EXPECT_EQ(dir.read("OUT.BIN"), m_new);
        }
    }
}

TEST_F(WholeFileTest, ATemporaryThatCannotBeRemovedIsNamed) {
    // Two faults in a row: the rename fails, and then so does the removal that should clean up
    // after it. The message has to name what is left, as nothing else tells the user about it.
    m_os.fail(OsCall::RenameFile, 1, EIO);
    m_os.fail(OsCall::RemoveFile, 1, EACCES);
    const auto message = replace("OUT.BIN", m_new);
    ASSERT_TRUE(message.has_value());
    const std::vector<std::string> names = m_dir.names();
    // Asserted because names[0] is read below. OUT.BIN never came to be, so the one name is the
    // temporary's.
    ASSERT_EQ(names.size(), 1U);
    EXPECT_NE(message->find("(the temporary file " + names[0] +
                            " could not be removed: Permission denied)"),
              std::string::npos)
        << *message;
    // rfind from position 0 can match just at the start, which makes this a test of the prefix.
    EXPECT_EQ(names[0].rfind(".OUT.BIN.", 0), 0U) << names[0];
}

TEST_F(WholeFileTest, ATakenTemporaryNameIsSteppedOver) {
    // A name already in use is no failure of the command: two are refused and the third creation
    // succeeds.
    m_os.fail(OsCall::CreateFile, 1, EEXIST);
    m_os.fail(OsCall::CreateFile, 2, EEXIST);
    EXPECT_EQ(replace("OUT.BIN", m_new), std::nullopt);
    EXPECT_EQ(m_os.calls(OsCall::CreateFile), 3);
    EXPECT_EQ(m_dir.read("OUT.BIN"), m_new);
}

TEST_F(WholeFileTest, ReplaceRefusesADirectoryAndLeavesIt) {
    fs::create_directory(m_dir / "OUT.BIN");
    EXPECT_EQ(replace("OUT.BIN", m_new), "OUT.BIN: a directory, not a regular file");
    EXPECT_TRUE(fs::is_directory(m_dir / "OUT.BIN"));
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"OUT.BIN"});
    // No "sub" exists here, so it is the slash at the end of the name that is refused, not
    // something found on disk.
    EXPECT_EQ(replace("sub/", m_new), "sub/: names a directory; expected the name of a file");
    // A missing directory has no check of its own; it comes out when the temporary is created in
    // it.
    EXPECT_EQ(replace("missing/OUT.BIN", m_new),
              "missing/OUT.BIN: cannot create a temporary file beside it: No such file or "
              "directory");
}

// The rename is durable only once the directory holding OUT is synced: the
// one named before OUT's last slash, else the working directory.
TEST_F(WholeFileTest, TheDirectoryIsSyncedAfterTheRenameAndItsFailureTold) {
    fs::create_directory(m_dir / "sub");
    for (const auto& [out, directory] :
         {std::pair{"OUT.BIN", "."}, std::pair{"sub/OUT.BIN", "sub/"}}) {
        SCOPED_TRACE(out);
        HostOs posix(m_dir.path().string());
        FaultOs os(posix);
        const std::string name = out;
        EXPECT_EQ(failure_of([&] { replace_file(os, name, m_new); }), std::nullopt);
        ASSERT_FALSE(os.records().empty());
        const testing::Record& last = os.records().back();
        EXPECT_EQ(last.call, OsCall::SyncDirectory);
        EXPECT_EQ(last.name, directory);
        EXPECT_EQ(os.records()[os.records().size() - 2].call, OsCall::RenameFile);
    }
    // A file system that cannot sync a directory is no failure; a failed
    // sync is, and is told as the one failure after which OUT is new.
    for (const int error : {EINVAL, EIO}) {
        SCOPED_TRACE(error);
        HostOs posix(m_dir.path().string());
        FaultOs os(posix);
        m_dir.write("OUT.BIN", m_old);
        os.fail(OsCall::SyncDirectory, 1, error);
        const auto message = failure_of([&] { replace_file(os, "OUT.BIN", m_new); });
        if (error == EINVAL) {
            EXPECT_EQ(message, std::nullopt);
        } else {
            EXPECT_EQ(message, "OUT.BIN: written, but its directory could not be synced "
                               "(Input/output error): the new file may not survive a power loss");
        }
        EXPECT_EQ(m_dir.read("OUT.BIN"), m_new);
        EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"OUT.BIN", "sub"}));
    }
}

// What a rename over OUT would destroy is refused before anything is made:
// anything but a regular file or a link, and the input itself under any of
// its names. (Windows has no FIFO and wine no symbolic link; the input under
// another name is compared with Linux in tests/windows/.)
#ifndef _WIN32
TEST_F(WholeFileTest, ReplaceRefusesWhatIsNoFileAndTheInputItself) {
    ASSERT_EQ(::mkfifo((m_dir / "FIFO").c_str(), 0600), 0);
    m_dir.write("IN", m_old);
    fs::create_hard_link(m_dir / "IN", m_dir / "HARD");
    fs::create_symlink("IN", m_dir / "LINK");
    m_dir.write("OTHER", m_old);
    InputFile input(m_os, "IN", 100);
    const struct {
        const char* name;
        std::optional<std::string> message;
    } cases[] = {
        {"FIFO", "FIFO: a FIFO, not a regular file"},
        {"IN", "IN: the same file as IN"},
        {"HARD", "HARD: the same file as IN"},
        {"LINK", "LINK: the same file as IN"},
        {"OTHER", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_of([&] { replace_file(m_os, c.name, m_new, &input); }), c.message);
    }
    EXPECT_EQ(m_dir.read("IN"), m_old);
    EXPECT_EQ(m_dir.read("OTHER"), m_new);
    EXPECT_TRUE(fs::is_symlink(m_dir / "LINK"));
    EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"FIFO", "HARD", "IN", "LINK", "OTHER"}));
    EXPECT_EQ(m_os.calls(OsCall::CreateFile), 1);
}
#endif

#ifndef _WIN32
// A symbolic link is replaced only when what it leads to could be: a link
// to anything but a regular file is refused as that thing would be, and so
// is one into the system's trees, however it gets there (the text of the
// link, a relative climb, a linked directory, a chain of links). Each stays
// as it was.
TEST_F(WholeFileTest, ReplaceRefusesALinkToWhatIsNoFileOrIntoTheSystemsTrees) {
    ASSERT_EQ(::mkfifo((m_dir / "FIFO").c_str(), 0600), 0);
    fs::create_directory(m_dir / "DIR");
    // A regular file reached through /proc: an open descriptor of its own.
    m_dir.write("OPEN", m_old);
    const int open_file = ::open((m_dir / "OPEN").c_str(), O_RDONLY);
    ASSERT_GE(open_file, 0);
    std::string climb; // from the directory up to the root
    for (fs::path at = m_dir.path(); at != at.root_path(); at = at.parent_path()) {
        climb += "../";
    }
    const struct {
        const char* name;
        std::string target;
        const char* message;
    } cases[] = {
        {"TO_DEVICE", "/dev/null", "a symbolic link to a device, not a regular file"},
        {"TO_FIFO", "FIFO", "a symbolic link to a FIFO, not a regular file"},
        {"TO_DIRECTORY", "DIR", "a symbolic link to a directory, not a regular file"},
        {"TO_DEV", "/dev/", "a symbolic link to a directory, not a regular file"},
        {"TO_DESCRIPTOR", "/proc/self/fd/" + std::to_string(open_file),
         "a symbolic link into /proc, not a regular file"},
        {"UNTIDY", "//proc/./self/../self/status",
         "a symbolic link into /proc, not a regular file"},
        {"CLIMBING", climb + "proc/self/status", "a symbolic link into /proc, not a regular file"},
        {"PROCESS", "/proc/self", "a symbolic link to a directory, not a regular file"},
        {"THROUGH_DIRECTORY", "PROCESS/status", "a symbolic link into /proc, not a regular file"},
        {"CHAIN", "UNTIDY", "a symbolic link into /proc, not a regular file"},
        {"NOWHERE_IN_DEV", "/dev/no such name", "a symbolic link into /dev, not a regular file"},
    };
    for (const auto& c : cases) {
        fs::create_symlink(c.target, m_dir / c.name);
    }
    const std::vector<std::string> before = m_dir.names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replace(c.name, m_new), std::string(c.name) + ": " + c.message);
        EXPECT_EQ(fs::read_symlink(m_dir / c.name), c.target);
    }
    ::close(open_file);
    EXPECT_EQ(m_dir.names(), before);
    EXPECT_EQ(m_dir.read("OPEN"), m_old);
    EXPECT_EQ(m_os.calls(OsCall::CreateFile), 0);
}
#endif

// "-" puts the result on standard output, whole once it is made, and makes
// nothing beside it; a terminal there, a failure while it is made and a
// failed write are each told, and nothing then reaches the output.
TEST_F(WholeFileTest, StandardOutputTakesTheResultWholeOrNothing) {
    const auto writer = [&](const ByteSink& sink) {
        sink(Bytes(70000, 1));
        sink(m_new);
    };
    EXPECT_EQ(failure_of([&] { put_result(m_os, "-", "a PNG", writer); }), std::nullopt);
    Bytes expected(70000, 1);
    expected.insert(expected.end(), m_new.begin(), m_new.end());
    EXPECT_EQ(Bytes(m_os.console.begin(), m_os.console.end()), expected);
    m_os.console.clear();

    m_os.terminal = true;
    EXPECT_EQ(failure_of([&] { put_result(m_os, "-", "binary text", m_new); }),
              "standard output: not writing binary text to a terminal");
    m_os.terminal = false;
    const auto failing = [](const ByteSink& sink) {
        sink(Bytes(100000, 1));
        fail_command("IN: cannot read it: Input/output error");
    };
    EXPECT_EQ(failure_of([&] { put_result(m_os, "-", "a PNG", failing); }),
              "IN: cannot read it: Input/output error");
    m_os.output_error = ENOSPC;
    EXPECT_EQ(failure_of([&] { put_result(m_os, "-", "an XBin", m_new); }),
              "write error: No space left on device");
    EXPECT_EQ(m_os.console, "");
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{});
    EXPECT_EQ(m_os.total_calls(), 0);

    // Any other name is a file replaced.
    m_os.output_error = 0;
    EXPECT_EQ(failure_of([&] { put_result(m_os, "OUT.BIN", "a PNG", m_new); }), std::nullopt);
    EXPECT_EQ(m_dir.read("OUT.BIN"), m_new);
    EXPECT_EQ(m_os.console, "");
}

// Bytes written as they are made, in pieces of any size, come out whole; a
// failure raised while they are made leaves OUT as it was and no temporary.
TEST_F(WholeFileTest, AWriterPutsItsPiecesInOrderOrLeavesNothing) {
    Bytes expected;
    const auto writer = [&expected](const ByteSink& sink) {
        // Starts from nothing, so `expected` would still be right if the writer were run a second
        // time.
        expected.clear();
        // Sizes from 1 byte to beyond 64 KiB, with 65536 and 65535 on either side of a likely
        // buffer's edge. Each piece is filled with the low byte of its size (1, 7, 112, 3, 0,
        // 255), so pieces lost or swapped would show.
        for (std::size_t size : {1U, 7U, 70000U, 3U, 65536U, 65535U}) {
            const Bytes piece(size, static_cast<std::uint8_t>(size));
            sink(piece);
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
    };
    EXPECT_EQ(failure_of([&] { replace_file(m_os, "OUT.BIN", writer); }), std::nullopt);
    EXPECT_EQ(m_dir.read("OUT.BIN"), expected);

    const auto failing = [](const ByteSink& sink) {
        // Hands over 100000 bytes first, so the failure comes when part of the new file may
        // already be written.
        sink(Bytes(100000, 1));
        fail_command("IN: cannot read it: Input/output error");
    };
    // The writer's own message comes out unchanged, with no word about OUT.BIN put before it.
    EXPECT_EQ(failure_of([&] { replace_file(m_os, "OUT.BIN", failing); }),
              "IN: cannot read it: Input/output error");
    // Not a CommandError, which is why failure_of cannot be used. The temporary has to be cleaned
    // up for any exception, and the exception passed on as it is.
    EXPECT_THROW(replace_file(m_os, "OUT.BIN", [](const ByteSink&) { throw std::bad_alloc(); }),
                 std::bad_alloc);
    // Still the bytes of the first, successful writer.
    EXPECT_EQ(m_dir.read("OUT.BIN"), expected);
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"OUT.BIN"});
    EXPECT_EQ(m_os.open_handles(), 0);
}

TEST_F(WholeFileTest, ReadTakesTheWholeRegularFile) {
    Bytes large(std::size_t{200} * 1024);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<std::uint8_t>(i * 13);
    }
    m_dir.write("IN.BMP", large);
    EXPECT_EQ(read_whole_file(m_os, "IN.BMP", 1 << 20), large);
    m_dir.write("EMPTY", Bytes{});
    EXPECT_EQ(read_whole_file(m_os, "EMPTY", 10), Bytes{});
    m_dir.write("TEN", Bytes(10, 1));
    EXPECT_EQ(read_whole_file(m_os, "TEN", 10).size(), 10U);
    EXPECT_EQ(m_os.open_handles(), 0);
}

// Windows has no FIFO to make; its device names are refused as devices by
// the host (tests/platform/windows_os_test.cpp).
#ifndef _WIN32
TEST_F(WholeFileTest, ReadRefusesWhatIsNoRegularFileWithoutWaitingOnIt) {
    ASSERT_EQ(::mkfifo((m_dir / "FIFO").c_str(), 0600), 0);
    fs::create_directory(m_dir / "DIR");
    m_dir.write("LONG", Bytes(11, 1));
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"FIFO", "FIFO: a FIFO; expected a regular file"},
        {"DIR", "DIR: a directory; expected a regular file"},
        {"/dev/null", "/dev/null: a character device; expected a regular file"},
        {"MISSING", "MISSING: cannot open it: No such file or directory"},
        {"LONG", "LONG: 11 bytes or more; expected at most 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_of([&] { read_whole_file(m_os, c.name, 10); }), c.message);
    }
    EXPECT_EQ(m_os.open_handles(), 0);
}
#endif

TEST_F(WholeFileTest, AFailedReadStepClosesTheFile) {
    m_dir.write("IN", Bytes(11, 1));
    const struct {
        OsCall call;
        const char* message;
    } cases[] = {
        {OsCall::OpenFile, "IN: cannot open it: Input/output error"},
        {OsCall::TypeOfFile, "IN: cannot read it: Input/output error"},
        {OsCall::FileSize, "IN: cannot read it: Input/output error"},
        {OsCall::ReadAt, "IN: cannot read it: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        HostOs posix(m_dir.path().string());
        FaultOs os(posix);
        os.fail(c.call, 1, EIO);
        EXPECT_EQ(failure_of([&] { read_whole_file(os, "IN", 100); }), c.message);
        EXPECT_EQ(os.open_handles(), 0);
    }
}

} // namespace
} // namespace screenlift
