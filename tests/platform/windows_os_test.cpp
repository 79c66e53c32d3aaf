// The Windows host on temporary directories: what Windows does its own way
// (device names, UTF-16 names, the named mutex, its error codes) answered as
// the POSIX host answers. Its answers on plain files and directories are
// held to the in-memory host in tests/platform/memory_os_test.cpp.

#include "platform/host.h"
#include "platform/windows/errors.h"
#include "platform/windows/host_parts.h"
#include "platform/windows/windows_os.h"
#include "services/host_errors.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include <windows.h>

namespace screenlift {
namespace {

using testing::Bytes;
using testing::TempDir;

class WindowsOsTest : public ::testing::Test {
protected:
    // Keeps going after a failed open, as an EXPECT does, and returns the value of the failed
    // result. The errno is in the message.
    int open_ok(const std::string& name, Access access, Links links = Links::Follow) {
        const OsResult opened = m_os.open_file(name, access, links);
        EXPECT_TRUE(opened.ok()) << name << ": errno " << opened.error;
        return static_cast<int>(opened.value);
    }
    // Drops the error of the call, so it suits only handles known to be open.
    FileType type_of(int handle) { return static_cast<FileType>(m_os.file_type(handle).value); }

    // Must stay ahead of m_os, which is built from its path. In reverse order the host goes first
    // and the directory after it.
    TempDir m_dir;
    WindowsOs m_os{m_dir.path().string()};
};

// A device name is never opened: it answers as a character device, so that
// every caller refuses it as it refuses one on POSIX, and nothing is made.
// A colon past a drive letter with more after it names a stream of a file;
// a drive's colon and a device's closing one do not.
TEST(WindowsNames, AStreamIsAColonPastTheDriveLetter) {
    const struct {
        const char* name;
        bool stream;
    } cases[] = {
        {"X.BIN:stream", true},
        {"X.BIN:s:$DATA", true},
        {"sub\\X.BIN:s", true},
        {"C:\\dir\\X.BIN:s", true},
        {"\\\\?\\C:\\X:s", true},
        {":s", true},
        {"1:x", true},
        {"X.BIN", false},
        {"C:X.BIN", false},
        {"c:\\dir\\X.BIN", false},
        {"\\\\?\\C:\\X.BIN", false},
        {"NUL:", false},
        {"X.BIN:", false},
        {"C:", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_a_stream(c.name), c.stream) << c.name;
    }
}

TEST_F(WindowsOsTest, DeviceNamesAreRefusedAsDevices) {
    for (const char* name : {"NUL", "con", "CON.TXT", "aux.bin", "COM1", "lpt9.dat", "Prn ",
                             "nul .txt", "CONIN$", "COM\xc2\xb9", "NUL:", "con:", "SUB\\aux:"}) {
        const int handle = open_ok(name, Access::ReadWrite);
        EXPECT_EQ(type_of(handle), FileType::CharacterDevice) << name;
        Bytes out(4);
        EXPECT_FALSE(m_os.read_at(handle, 0, out).ok()) << name;
        EXPECT_TRUE(m_os.close_file(handle).ok()) << name;
        EXPECT_EQ(m_os.name_type(name).value, static_cast<std::int64_t>(FileType::CharacterDevice))
            << name;
        EXPECT_EQ(m_os.create_file(name).error, EEXIST) << name;
        EXPECT_FALSE(m_os.identify_file(name).ok()) << name;
    }
    EXPECT_EQ(change_directory("NUL"), ENODEV);
    EXPECT_EQ(change_directory("con:"), ENODEV);
    // Names that only begin like one are files.
    for (const char* name : {"CONSOLE.BIN", "COM10", "NULL", "LPT"}) {
        const OsResult created = m_os.create_file(name);
        ASSERT_TRUE(created.ok()) << name << ": errno " << created.error;
        EXPECT_EQ(type_of(static_cast<int>(created.value)), FileType::Regular) << name;
        m_os.close_file(static_cast<int>(created.value));
    }
    EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"COM10", "CONSOLE.BIN", "LPT", "NULL"}));
}

// Names are UTF-8 inside and UTF-16 to the system, both ways.
TEST_F(WindowsOsTest, NamesAreUtf8) {
    const std::string name = "\xc3\x84rger \xe2\x82\xac \xf0\x9f\x98\x80.BIN"; // Ä, €, an emoji
    const OsResult created = m_os.create_file(name);
    ASSERT_TRUE(created.ok()) << created.error;
    EXPECT_EQ(m_os.write_at(static_cast<int>(created.value), 0, Bytes{'o', 'k'}).value, 2);
    m_os.close_file(static_cast<int>(created.value));
    // Looked up past the host from a separately written UTF-8 path, so a wrong conversion that the
    // host undoes when listing would still be caught.
    EXPECT_TRUE(std::filesystem::exists(
        m_dir.path() / std::filesystem::path(u8"\u00c4rger \u20ac \U0001F600.BIN")));
    const DirectoryListing listing = m_os.list_directory();
    EXPECT_TRUE(std::any_of(listing.entries.begin(), listing.entries.end(),
                            [&](const DirectoryEntry& entry) { return entry.name == name; }));
    // The bytes FF and FE never occur in UTF-8, so the name has no UTF-16 form. It is refused with
    // EILSEQ and not opened under a replaced name.
    EXPECT_EQ(m_os.open_file("\xff\xfe.BIN", Access::ReadOnly, Links::Follow).error, EILSEQ);
}

TEST_F(WindowsOsTest, PositionedTransfersAndLength) {
    m_dir.write("DATA.BIN", "0123456789");
    const int handle = open_ok("DATA.BIN", Access::ReadWrite);
    Bytes out(6, 0x55);
    // Six bytes are asked for at offset 7 of ten, so three come back.
    EXPECT_EQ(m_os.read_at(handle, 7, out).value, 3) << "short only at the end";
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{'7', '8', '9'}));
    EXPECT_EQ(m_os.read_at(handle, 100, out).value, 0);
    // The offset is above 2^32 = 4294967296, so it is right only if its upper half reaches the
    // system too. A lost half would put the byte at 705032704.
    EXPECT_EQ(m_os.write_at(handle, 5000000000, Bytes{'x'}).value, 1) << "past 4 GiB";
    EXPECT_EQ(m_os.file_size(handle).value, 5000000001);
    // Brings the file back to four bytes before its whole content is read at the end. Otherwise
    // that read would have to take in about 5 GB.
    EXPECT_TRUE(m_os.truncate_file(handle, 4).ok());
    EXPECT_EQ(m_os.file_size(handle).value, 4);
    EXPECT_TRUE(m_os.sync_file(handle).ok());
    // A negative offset is an error of its own and not an empty read, which is what an offset past
    // the end gives.
    EXPECT_EQ(m_os.read_at(handle, -1, out).error, EINVAL);
    m_os.close_file(handle);
    EXPECT_EQ(m_dir.read("DATA.BIN"), (Bytes{'0', '1', '2', '3'}));
}

TEST_F(WindowsOsTest, RenameReplacesAndIsOnTheMedium) {
    m_dir.write("NEW.BIN", "new");
    m_dir.write("OLD.BIN", "old");
    // The target exists already. It is replaced in one call, with no need to remove it first.
    EXPECT_TRUE(m_os.rename_file("NEW.BIN", "OLD.BIN").ok());
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"OLD.BIN"});
    EXPECT_EQ(m_dir.read("OLD.BIN"), (Bytes{'n', 'e', 'w'}));
    std::filesystem::create_directory(m_dir / "SUB");
    m_dir.write("FILE.BIN", "x");
    // A directory is not replaced by a file. The error is the errno a POSIX rename gives for it.
    EXPECT_EQ(m_os.rename_file("FILE.BIN", "SUB").error, EISDIR);
    EXPECT_TRUE(m_os.sync_directory(".").ok());
    EXPECT_TRUE(m_os.sync_directory("SUB").ok());
    // A file is told apart from a missing name: ENOTDIR here, ENOENT on the next line.
    EXPECT_EQ(m_os.sync_directory("FILE.BIN").error, ENOTDIR);
    EXPECT_EQ(m_os.sync_directory("GONE").error, ENOENT);
}

TEST_F(WindowsOsTest, IdentityTellsNamesOfOneFileFromTwoFiles) {
    m_dir.write("A.BIN", "a");
    m_dir.write("B.BIN", "b");
    // The new name comes first and the existing file second. The call returns zero on failure.
    ASSERT_NE(CreateHardLinkW((m_dir / "SAME.BIN").wstring().c_str(),
                              (m_dir / "A.BIN").wstring().c_str(), nullptr),
              0);
    const FileIdentity a = m_os.identify_file("A.BIN");
    EXPECT_TRUE(a.same_file(m_os.identify_file("SAME.BIN")));
    EXPECT_FALSE(a.same_file(m_os.identify_file("B.BIN")));
    const int handle = open_ok("SAME.BIN", Access::ReadOnly);
    // Opened through the second name but compared with the identity taken from the first, so
    // neither the name nor the way of asking enters into it.
    EXPECT_TRUE(a.same_file(m_os.identify_handle(handle)));
    m_os.close_file(handle);
    EXPECT_EQ(m_os.identify_file("GONE.BIN").error, ENOENT);
    EXPECT_EQ(m_os.name_type("A.BIN").value, static_cast<std::int64_t>(FileType::Regular));
    std::filesystem::create_directory(m_dir / "SUB");
    EXPECT_EQ(m_os.name_type("SUB").value, static_cast<std::int64_t>(FileType::Directory));
    EXPECT_EQ(m_os.name_type("GONE.BIN").error, ENOENT);
}

// One run at a time: the named mutex holds against a second host on the
// same directory, under another spelling of its name too, and not against
// one on another directory.
TEST_F(WindowsOsTest, DirectoryLockIsExclusive) {
    ASSERT_TRUE(m_os.lock_directory(LockWait::No).ok());
    WindowsOs second(m_dir.path().string());
    // A Win32 mutex lets the thread that owns it take it again. This refusal comes within one
    // thread, so the host cannot rest on the wait alone to tell two holders apart.
    EXPECT_EQ(second.lock_directory(LockWait::No).error, EWOULDBLOCK);
    std::string other_spelling = m_dir.path().string() + "\\.";
    // Only a to z are shifted, as 'a' 97 - 32 = 65 'A'. Bytes of a longer UTF-8 character stay as
    // they are, since changing one would name another directory.
    std::transform(other_spelling.begin(), other_spelling.end(), other_spelling.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    WindowsOs third(other_spelling);
    EXPECT_EQ(third.lock_directory(LockWait::No).error, EWOULDBLOCK);
    // The lock goes by directory and not by program, so a host elsewhere gets its own while the
    // first is still held.
    const TempDir elsewhere;
    WindowsOs unrelated(elsewhere.path().string());
    EXPECT_TRUE(unrelated.lock_directory(LockWait::No).ok());
    m_os.unlock_directory();
    // The second host gets the lock once the first lets go, so the refused attempts of the second
    // and third left nothing held.
    EXPECT_TRUE(second.lock_directory(LockWait::No).ok());
}

// Outside the fixture, because the host must be given a directory that does not exist. Building it
// succeeds and the calls then fail with ENOENT, as on POSIX.
TEST(WindowsOs, UnusableDirectoryFailsEveryCall) {
    const TempDir dir;
    WindowsOs os((dir.path() / "GONE").string());
    EXPECT_EQ(os.open_file("A.BIN", Access::ReadOnly, Links::Follow).error, ENOENT);
    EXPECT_EQ(os.lock_directory(LockWait::No).error, ENOENT);
    EXPECT_EQ(os.create_file("A.BIN").error, ENOENT);
    EXPECT_EQ(os.remove_file("A.BIN").error, ENOENT);
    EXPECT_EQ(os.list_directory().error, ENOENT);
    EXPECT_TRUE(dir.names().empty());
}

TEST(WindowsOs, LocalDateIsEightDigits) {
    // Built without a directory: the date does not depend on one.
    WindowsOs os;
    const std::string date = os.local_date();
    ASSERT_EQ(date.size(), 8U);
    EXPECT_TRUE(std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }));
    // Text order is date order when the year comes first, so this is a lower bound on the day.
    EXPECT_GE(date, "20260101");
}

// Set, set empty and unset are three answers, the value in UTF-8 whatever
// its length.
TEST(WindowsOs, EnvironmentVariables) {
    WindowsOs os;
    const std::wstring name = L"SCREENLIFT_TEST_VARIABLE";
    ASSERT_NE(SetEnvironmentVariableW(name.c_str(), L"a b\u00e9"), 0);
    EXPECT_EQ(os.environment_variable("SCREENLIFT_TEST_VARIABLE"), "a b\xc3\xa9");
    const std::wstring long_value(300, L'x');
    ASSERT_NE(SetEnvironmentVariableW(name.c_str(), long_value.c_str()), 0);
    EXPECT_EQ(os.environment_variable("SCREENLIFT_TEST_VARIABLE"), std::string(300, 'x'));
    ASSERT_NE(SetEnvironmentVariableW(name.c_str(), L""), 0);
    EXPECT_EQ(os.environment_variable("SCREENLIFT_TEST_VARIABLE"), "");
    ASSERT_NE(SetEnvironmentVariableW(name.c_str(), nullptr), 0);
    EXPECT_EQ(os.environment_variable("SCREENLIFT_TEST_VARIABLE"), std::nullopt);
}

// The console is held only when it is this process's alone, its input on
// it, and no key was waited for; here (a test, its input no console) the
// call returns at once.
TEST(WindowsOs, TheConsoleIsHeldOnlyWhenItIsTheProcesssAlone) {
    EXPECT_TRUE(windows::console_is_own(1, true, false));
    EXPECT_FALSE(windows::console_is_own(2, true, false));  // a command prompt's
    EXPECT_FALSE(windows::console_is_own(0, true, false));  // no console
    EXPECT_FALSE(windows::console_is_own(1, false, false)); // input redirected
    EXPECT_FALSE(windows::console_is_own(1, true, true));   // the run's key prompt came
    WindowsOs os;
    os.hold_own_console();
}

// Each Win32 code the kinds name is sorted as its errno twin is.
TEST(WindowsErrors, CodesAreSortedIntoTheKindsOfFailure) {
    struct Case {
        DWORD code;
        FailureKind kind;
    };
    // Several codes may share a kind, as the two for a missing file and a missing path do. The
    // last row stands for a code that has no kind of its own.
    constexpr Case kCases[] = {
        {ERROR_ACCESS_DENIED, FailureKind::AccessRefused},
        {ERROR_FILE_NOT_FOUND, FailureKind::MissingPath},
        {ERROR_PATH_NOT_FOUND, FailureKind::MissingPath},
        {ERROR_DISK_FULL, FailureKind::FullMedium},
        {ERROR_HANDLE_DISK_FULL, FailureKind::FullMedium},
        {ERROR_WRITE_PROTECT, FailureKind::WriteProtected},
        {ERROR_SHARING_VIOLATION, FailureKind::HeldByOther},
        {ERROR_LOCK_VIOLATION, FailureKind::HeldByOther},
        {ERROR_NOT_READY, FailureKind::DeviceNotReady},
        {ERROR_TOO_MANY_OPEN_FILES, FailureKind::OpenFileLimit},
        {ERROR_NOT_ENOUGH_MEMORY, FailureKind::OutOfMemory},
        {ERROR_FILENAME_EXCED_RANGE, FailureKind::BadName},
        {ERROR_NEGATIVE_SEEK, FailureKind::BadPosition},
        {ERROR_UNRECOGNIZED_MEDIA, FailureKind::UnknownMedium},
        {ERROR_INVALID_DRIVE, FailureKind::NoDevice},
        {ERROR_CRC, FailureKind::DeviceFailure},
        {ERROR_GEN_FAILURE, FailureKind::DeviceFailure},
        {ERROR_IO_DEVICE, FailureKind::DeviceFailure},
        {ERROR_WRITE_FAULT, FailureKind::DeviceFailure},
        {ERROR_PROC_NOT_FOUND, FailureKind::Other},
    };
    for (const Case& c : kCases) {
        // Two steps are tested as one: the Win32 code becomes an errno value, and that value is
        // sorted into a kind. A wrong row may therefore come from either function.
        EXPECT_EQ(failure_kind(errno_from_win32(c.code)), c.kind) << "Win32 error " << c.code;
    }
    // A code without an errno twin is kept and moved up by a fixed base, so its number can be had
    // back by subtraction.
    EXPECT_EQ(errno_from_win32(ERROR_PROC_NOT_FOUND), kWin32ErrorBase + ERROR_PROC_NOT_FOUND);
}

} // namespace
} // namespace screenlift
