/*
 * Exercises a PosixOs on real files, links, FIFOs and directories inside a temporary directory. A
 * test lays out names through m_dir or direct system calls, acts through the host, and then judges
 * the returned value or the exact errno. Where content matters, it is read back through m_dir, so
 * the host's word is not taken for what reached the file. Handles are plain integers cut down from
 * the result's value, and the tests close those they open. googletest builds the fixture anew for
 * each test, so the fixture tests share no directory or host.
 */
#include "platform/posix/posix_os.h"

#include "tests/support/privileges.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace screenlift {
namespace {

using testing::Bytes;
using testing::can_run_unprivileged;
using testing::kUnprivilegedUser;
using testing::run_unprivileged;
using testing::TempDir;

class PosixOsTest : public ::testing::Test {
protected:
    // The check is EXPECT, not ASSERT, because ASSERT returns without a value and cannot stand in
    // a function that returns int. After a failed open the test goes on with whatever the result
    // held, so the first message is the one to read.
    int open_ok(const std::string& name, Access access) {
        const OsResult opened = m_os.open_file(name, access, Links::Follow);
        EXPECT_TRUE(opened.ok()) << name << ": errno " << opened.error;
        return static_cast<int>(opened.value);
    }

    TempDir m_dir;
    // Must stay below m_dir: members are built in order of declaration, and this initializer reads
    // the directory's path. Destruction runs the other way, so the host goes before its directory.
    PosixOs m_os{m_dir.path().string()};
};

TEST_F(PosixOsTest, ReadAtIsShortOnlyAtTheEnd) {
    m_dir.write("DATA.BIN", "0123456789");
    const int handle = open_ok("DATA.BIN", Access::ReadOnly);
    // Eight bytes of room against a file of ten: offset 0 fills the buffer, offset 5 leaves 10 - 5
    // = 5 bytes, and offsets 10 and 1000 give 0. Reaching the end is a success with a smaller
    // count, never an errno.
    Bytes out(8, 0xAA);
    OsResult got = m_os.read_at(handle, 0, out);
    EXPECT_TRUE(got.ok());
    EXPECT_EQ(got.value, 8);
    got = m_os.read_at(handle, 5, out);
    EXPECT_TRUE(got.ok());
    ASSERT_EQ(got.value, 5);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "56789");
    got = m_os.read_at(handle, 10, out);
    EXPECT_TRUE(got.ok());
    EXPECT_EQ(got.value, 0);
    got = m_os.read_at(handle, 1000, out);
    EXPECT_TRUE(got.ok());
    EXPECT_EQ(got.value, 0);
    EXPECT_TRUE(m_os.close_file(handle).ok());
}

TEST_F(PosixOsTest, WriteAtAnOffsetExtendsTheFile) {
    const OsResult created = m_os.create_file("NEW.BIN");
    ASSERT_TRUE(created.ok());
    const int handle = static_cast<int>(created.value);
    const Bytes bytes{'a', 'b', 'c'};
    // The value counts the bytes handed over, 3, and not the gap before them; the size does
    // include the gap, 100 + 3 = 103.
    const OsResult put = m_os.write_at(handle, 100, bytes);
    EXPECT_TRUE(put.ok());
    EXPECT_EQ(put.value, 3);
    EXPECT_EQ(m_os.file_size(handle).value, 103);
    EXPECT_TRUE(m_os.truncate_file(handle, 0).ok());
    EXPECT_EQ(m_os.file_size(handle).value, 0);
    EXPECT_TRUE(m_os.close_file(handle).ok());
    EXPECT_TRUE(m_dir.read("NEW.BIN").empty());
}

// The size a type check saw serves the measure that follows it, and never one
// after the file has changed: written, cut, or grown by another writer while
// the handle was closed and opened again.
TEST_F(PosixOsTest, SizeAfterTheTypeCheckIsCurrent) {
    m_dir.write("DATA.BIN", "0123456789");
    int handle = open_ok("DATA.BIN", Access::ReadWrite);
    ASSERT_EQ(m_os.file_type(handle).value, static_cast<std::int64_t>(FileType::Regular));
    // This size directly follows a type check and may come from it. The next one has no type check
    // before it and must still give 10.
    EXPECT_EQ(m_os.file_size(handle).value, 10);
    EXPECT_EQ(m_os.file_size(handle).value, 10); // measured again

    // The type check is repeated so that a remembered size of 10 is at hand when the write moves
    // the end to 20 + 1 = 21. Without it the write would be tested with nothing stale to return.
    ASSERT_TRUE(m_os.file_type(handle).ok());
    ASSERT_TRUE(m_os.write_at(handle, 20, Bytes{'x'}).ok());
    EXPECT_EQ(m_os.file_size(handle).value, 21);

    // Now the size at hand is 21, and the cut to 4 must displace it.
    ASSERT_TRUE(m_os.file_type(handle).ok());
    ASSERT_TRUE(m_os.truncate_file(handle, 4).ok());
    EXPECT_EQ(m_os.file_size(handle).value, 4);

    // Leaves a size of 4 behind just before the close. The file then grows to 7 bytes without the
    // host taking part, so a size remembered under the descriptor's number and kept past the close
    // would show up as 4.
    ASSERT_TRUE(m_os.file_type(handle).ok());
    EXPECT_TRUE(m_os.close_file(handle).ok());
    m_dir.write("DATA.BIN", "0123456");
    handle = open_ok("DATA.BIN", Access::ReadOnly); // likely the same descriptor
    EXPECT_EQ(m_os.file_size(handle).value, 7);
    EXPECT_TRUE(m_os.close_file(handle).ok());
}

TEST_F(PosixOsTest, TransfersAgainstTheHandlesAccessFail) {
    m_dir.write("DATA.BIN", "0123456789");
    const int reading = open_ok("DATA.BIN", Access::ReadOnly);
    const Bytes bytes{'x'};
    EXPECT_EQ(m_os.write_at(reading, 0, bytes).error, EBADF);
    const int writing = open_ok("DATA.BIN", Access::WriteOnly);
    Bytes out(2);
    EXPECT_EQ(m_os.read_at(writing, 0, out).error, EBADF);
    m_os.close_file(reading);
    m_os.close_file(writing);
    // A refused write must also change nothing: the first byte is still '0', not 'x'.
    EXPECT_EQ(m_dir.read("DATA.BIN"), (Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
}

TEST_F(PosixOsTest, CreateFileRefusesATakenName) {
    m_dir.write("OLD.BIN", "keep");
    const OsResult again = m_os.create_file("OLD.BIN");
    EXPECT_EQ(again.error, EEXIST);
    EXPECT_EQ(m_dir.read("OLD.BIN"), (Bytes{'k', 'e', 'e', 'p'}));
    // Opening for writing does not make a missing file; that is left to create_file.
    EXPECT_EQ(m_os.open_file("MISSING.BIN", Access::ReadWrite, Links::Refuse).error, ENOENT);
    EXPECT_EQ(m_os.remove_file("MISSING.BIN").error, ENOENT);
}

TEST_F(PosixOsTest, Directories) {
    m_dir.write("FILE.BIN", "x");
    std::filesystem::create_directory(m_dir / "SUB");
    // A directory opens for reading like a file, so a caller has to ask file_type to tell them
    // apart. Asking for write access fails already at the open, with EISDIR.
    const int directory = open_ok("SUB", Access::ReadOnly);
    EXPECT_EQ(m_os.file_type(directory).value, static_cast<std::int64_t>(FileType::Directory));
    m_os.close_file(directory);
    const int file = open_ok("FILE.BIN", Access::ReadOnly);
    EXPECT_EQ(m_os.file_type(file).value, static_cast<std::int64_t>(FileType::Regular));
    m_os.close_file(file);
    EXPECT_EQ(m_os.open_file("SUB", Access::ReadWrite, Links::Follow).error, EISDIR);
}

// A FIFO without a partner opens at once for reading and writing and for
// reading (and fails at once for writing only); none of it waits.
TEST_F(PosixOsTest, FifoOpensWithoutWaiting) {
    ASSERT_EQ(::mkfifo((m_dir / "PIPE").c_str(), 0666), 0);
    for (const Access access : {Access::ReadWrite, Access::ReadOnly}) {
        const int handle = open_ok("PIPE", access);
        EXPECT_EQ(m_os.file_type(handle).value, static_cast<std::int64_t>(FileType::Fifo));
        // The close matters to the last check: a handle still open for reading would be the
        // partner a writer needs, and the write-only open would then succeed instead of giving
        // ENXIO.
        m_os.close_file(handle);
    }
    EXPECT_EQ(m_os.open_file("PIPE", Access::WriteOnly, Links::Refuse).error, ENXIO);
}

TEST_F(PosixOsTest, LinksAreFollowedOnlyWhenAsked) {
    m_dir.write("FILE.BIN", "x");
    std::filesystem::create_symlink("FILE.BIN", m_dir / "LINK.BIN");
    std::filesystem::create_symlink("NOWHERE", m_dir / "DANGLING");
    for (const Access access : {Access::ReadWrite, Access::WriteOnly, Access::ReadOnly}) {
        // ELOOP here means that the last part of the name is a link, not that links run in a
        // circle.
        EXPECT_EQ(m_os.open_file("LINK.BIN", access, Links::Refuse).error, ELOOP);
    }
    m_os.close_file(open_ok("LINK.BIN", Access::ReadOnly));
    // The link's own name counts as taken although it leads nowhere. Following it would create
    // NOWHERE, which the next line rules out.
    EXPECT_EQ(m_os.create_file("DANGLING").error, EEXIST);
    EXPECT_FALSE(m_dir.exists("NOWHERE"));
}

TEST_F(PosixOsTest, IdentityTellsNamesOfOneFileFromTwoFiles) {
    m_dir.write("A.BIN", "a");
    // Same content as A.BIN on purpose, so that equal bytes cannot pass for one file.
    m_dir.write("B.BIN", "a");
    ASSERT_EQ(::link((m_dir.path() / "A.BIN").c_str(), (m_dir.path() / "HARD.BIN").c_str()), 0);
    std::filesystem::create_symlink("A.BIN", m_dir.path() / "SOFT.BIN");
    const FileIdentity a = m_os.identify_file("A.BIN");
    ASSERT_TRUE(a.ok());
    EXPECT_TRUE(a.same_file(m_os.identify_file("HARD.BIN")));
    EXPECT_TRUE(a.same_file(m_os.identify_file("SOFT.BIN")));
    EXPECT_FALSE(a.same_file(m_os.identify_file("B.BIN")));
    EXPECT_EQ(m_os.identify_file("NONE.BIN").error, ENOENT);
    // A failed lookup matches no file, so same_file can be asked without checking the other side
    // first.
    EXPECT_FALSE(a.same_file(m_os.identify_file("NONE.BIN")));
    const int handle = open_ok("HARD.BIN", Access::ReadOnly);
    // The handle was opened under the second name, yet it must agree with the identity taken by
    // the first name.
    EXPECT_TRUE(a.same_file(m_os.identify_handle(handle)));
    EXPECT_TRUE(m_os.close_file(handle).ok());
}

TEST_F(PosixOsTest, NameTypeDoesNotFollowLinks) {
    m_dir.write("A.BIN", "a");
    std::filesystem::create_symlink("A.BIN", m_dir.path() / "SOFT.BIN");
    std::filesystem::create_directory(m_dir.path() / "SUB");
    ASSERT_EQ(::mkfifo((m_dir.path() / "PIPE").c_str(), 0600), 0);
    // Drops the error, so the missing name below is asked for directly.
    const auto type = [&](const std::string& name) {
        return static_cast<FileType>(m_os.name_type(name).value);
    };
    EXPECT_EQ(type("A.BIN"), FileType::Regular);
    EXPECT_EQ(type("SOFT.BIN"), FileType::SymbolicLink);
    EXPECT_EQ(type("SUB"), FileType::Directory);
    EXPECT_EQ(type("PIPE"), FileType::Fifo);
    EXPECT_EQ(m_os.name_type("NONE").error, ENOENT);
}

TEST_F(PosixOsTest, SyncDirectoryTakesDirectoriesOnly) {
    std::filesystem::create_directory(m_dir.path() / "SUB");
    m_dir.write("A.BIN", "a");
    EXPECT_TRUE(m_os.sync_directory(".").ok());
    EXPECT_TRUE(m_os.sync_directory("SUB").ok());
    EXPECT_EQ(m_os.sync_directory("A.BIN").error, ENOTDIR);
    EXPECT_EQ(m_os.sync_directory("NONE").error, ENOENT);
}

TEST_F(PosixOsTest, LocalDateIsEightDigits) {
    const std::string date = m_os.local_date();
    ASSERT_EQ(date.size(), 8U);
    EXPECT_TRUE(std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }));
    // Both strings have eight digits, so comparing them as text orders them as numbers. A machine
    // whose clock is set before the bound fails here.
    EXPECT_GE(date, "20260101");
}

// Set, set empty and unset are three answers; the console is never held.
TEST_F(PosixOsTest, EnvironmentVariablesAndNoHeldConsole) {
    const std::string name = "SCREENLIFT_TEST_VARIABLE";
    ASSERT_EQ(::setenv(name.c_str(), "a b\xc3\xa9", 1), 0);
    EXPECT_EQ(m_os.environment_variable(name), "a b\xc3\xa9");
    ASSERT_EQ(::setenv(name.c_str(), "", 1), 0);
    // The result is an optional: an empty string and no value compare as different.
    EXPECT_EQ(m_os.environment_variable(name), "");
    // Makes the third case and also takes the variable out of the process, where later tests would
    // see it.
    ASSERT_EQ(::unsetenv(name.c_str()), 0);
    EXPECT_EQ(m_os.environment_variable(name), std::nullopt);
    m_os.hold_own_console(); // returns at once, whatever the terminal
}

TEST_F(PosixOsTest, DirectoryLockIsExclusive) {
    ASSERT_TRUE(m_os.lock_directory(LockWait::No).ok());
    // A second host in the same process must be shut out as well, which a lock owned by the
    // process as a whole would not do. LockWait::No is essential, as this same thread has to
    // release the first lock.
    PosixOs second(m_dir.path().string());
    EXPECT_EQ(second.lock_directory(LockWait::No).error, EWOULDBLOCK);
    m_os.unlock_directory();
    EXPECT_TRUE(second.lock_directory(LockWait::No).ok());
}

TEST_F(PosixOsTest, ListDirectoryGivesEveryEntryWithItsKind) {
    m_dir.write("FILE.BIN", "x");
    m_dir.write("lower.txt", "x");
    std::filesystem::create_directory(m_dir / "SUB");
    std::filesystem::create_symlink("FILE.BIN", m_dir / "LINK.BIN");
    std::filesystem::create_symlink("NOWHERE", m_dir / "DANGLING");
    ASSERT_EQ(::mkfifo((m_dir / "PIPE").c_str(), 0666), 0);
    std::filesystem::create_symlink("SUB", m_dir / "TO_SUB");
    // A link to itself can never be resolved. It must be listed as Missing, like the dangling one,
    // and not make the whole listing fail.
    std::filesystem::create_symlink("LOOP", m_dir / "LOOP");
    const DirectoryListing listing = m_os.list_directory();
    ASSERT_EQ(listing.error, 0);
    struct Expected {
        const char* name;
        // For a link this is the kind of what it leads to, so TO_SUB is a Directory; is_link alone
        // tells it from SUB.
        EntryKind kind;
        bool is_link;
    };
    constexpr Expected kEntries[] = {
        {"FILE.BIN", EntryKind::Regular, false}, {"lower.txt", EntryKind::Regular, false},
        {"SUB", EntryKind::Directory, false},    {"PIPE", EntryKind::Other, false},
        {"LINK.BIN", EntryKind::Regular, true},  {"TO_SUB", EntryKind::Directory, true},
        {"DANGLING", EntryKind::Missing, true},  {"LOOP", EntryKind::Missing, true},
    };
    for (const Expected& expected : kEntries) {
        // Looked up by name because a directory gives its entries in no fixed order.
        const auto found =
            std::find_if(listing.entries.begin(), listing.entries.end(),
                         [&](const DirectoryEntry& entry) { return entry.name == expected.name; });
        // Has to stop the test, since the lines below dereference the iterator.
        ASSERT_NE(found, listing.entries.end()) << expected.name;
        EXPECT_EQ(found->kind, expected.kind) << expected.name;
        EXPECT_EQ(found->is_link, expected.is_link) << expected.name;
    }
}

TEST_F(PosixOsTest, CanWrite) {
    m_dir.write("RW.BIN", "x");
    EXPECT_EQ(m_os.can_write("RW.BIN").value, 1);
    EXPECT_EQ(m_os.can_write("MISSING.BIN").error, ENOENT);
    m_dir.write("RO.BIN", "x");
    std::filesystem::permissions(m_dir / "RO.BIN", std::filesystem::perms::owner_read);
    // Permissions do not bind root: the check runs as an ordinary user.
    if (!can_run_unprivileged(m_dir.path())) {
        GTEST_SKIP() << "cannot act as an unprivileged user (uid " << kUnprivilegedUser
                     << ") here, so a read-only file would not be refused";
    }
    EXPECT_TRUE(run_unprivileged(m_dir.path(), [&] {
        const OsResult read_only = m_os.can_write("RO.BIN");
        EXPECT_TRUE(read_only.ok());
        // Lack of permission is an answer, 0 with no error; a missing file, above, is an error.
        EXPECT_EQ(read_only.value, 0);
        // HasFailure covers the whole test so far, so an earlier failed expectation also makes
        // this false.
        return !::testing::Test::HasFailure();
    }));
}

TEST(PosixOs, UnusableDirectoryFailsEveryCall) {
    TempDir dir;
    // Building the host on a missing directory does not fail by itself; the calls report it.
    PosixOs os((dir.path() / "GONE").string());
    EXPECT_EQ(os.open_file("A.BIN", Access::ReadOnly, Links::Follow).error, ENOENT);
    EXPECT_EQ(os.lock_directory(LockWait::No).error, ENOENT);
    // The telling case: A.BIN need not exist to be created, so ENOENT can only mean the directory.
    EXPECT_EQ(os.create_file("A.BIN").error, ENOENT);
    EXPECT_EQ(os.remove_file("A.BIN").error, ENOENT);
    EXPECT_EQ(os.list_directory().error, ENOENT);
    // No call may have made GONE along the way.
    EXPECT_TRUE(dir.names().empty());
}

} // namespace
} // namespace screenlift
