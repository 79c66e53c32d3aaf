/*
 * Drives Channels over a real temporary directory, through a PosixOs wrapped in a FaultOs that
 * counts host calls and can make a chosen one fail. A typical test prepares files, opens numbered
 * channels, transfers and closes, then reads the directory itself, so that both the error number
 * and the bytes left on disk are checked. raised() turns an error into its number, with 0 for
 * none. Output channels hold text back in a buffer, so when a test looks at the file matters as
 * much as what it wrote. Faults are armed just before the call meant to meet them, because they
 * are counted from the host calls already made.
 */
#include "services/channels.h"

#include "platform/posix_os.h"
#include "tests/services/raised.h"
#include "tests/support/fault_os.h"
#include "tests/support/privileges.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>

namespace screenlift {
namespace {

using namespace std::string_literals;
using testing::Bytes;
using testing::can_run_unprivileged;
using testing::FaultOs;
using testing::kUnprivilegedUser;
using testing::raised;
using testing::run_unprivileged;
using testing::TempDir;

// Stands for a channel that is not open, a channel number outside 1 to 255, and an empty file name
// alike.
constexpr int kBadFileNameOrNumber = 52;
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kFileAlreadyOpen = 55;
constexpr int kDiskFull = 61;
constexpr int kBadRecordNumber = 63;
constexpr int kBadFileName = 64;
// Close to 75 but distinct: an open refused with EROFS or ETXTBSY ends here, one refused with
// EACCES ends as 75.
constexpr int kPermissionDenied = 70;
constexpr int kPathFileAccessError = 75;

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

class ChannelsTest : public ::testing::Test {
protected:
    [[nodiscard]] std::uintmax_t size_of(const std::string& name) const {
        return std::filesystem::file_size(m_dir / name);
    }
    // The nth call of `call` from now on fails.
    void fail_next(OsCall call, int error, int nth = 1) {
        // FaultOs numbers calls from its own start, so those already made are added: after three
        // opens, nth 1 arms the fourth and nth 2 the fifth. Several faults can be armed together
        // this way, provided no such call is made in between.
        m_os.fail(call, m_os.calls(call) + nth, error);
    }
    // Runs `body` as an ordinary user, whom permissions bind (root they do
    // not); skips with a message where no process can become one.
    void as_ordinary_user(const std::function<void()>& body) {
        if (!can_run_unprivileged(m_dir.path())) {
            // The skip returns from this helper alone, not from the test, so checks that need the
            // body to have run belong inside the body.
            GTEST_SKIP() << "cannot act as an unprivileged user (uid " << kUnprivilegedUser
                         << ") here, so a read-only file would not be refused";
        }
        // The outcome of the checks in the body is handed back as its result, and a false one
        // fails the test here.
        EXPECT_TRUE(run_unprivileged(m_dir.path(), [&] {
            body();
            return !::testing::Test::HasFailure();
        })) << "the checks as an ordinary user failed (see above)";
    }
    // Opens "RO.BIN", which holds "read only", on channel 1 and checks it is
    // open for reading only: it reads, a write is refused and leaves the
    // channel open, which then closes.
    void expect_opened_for_reading_only() {
        // Needs channel 1 free and leaves it free, so a test can call this repeatedly.
        m_channels.open_binary("RO.BIN", 1);
        ByteString got(4, '\0');
        // The size of the buffer sets how much is read, and positions count from 1: four bytes
        // from position 1 of "read only" are "read".
        m_channels.read_at(1, 1, got);
        EXPECT_EQ(got, "read");
        EXPECT_EQ(raised([&] { m_channels.write_at(1, 1, "X"); }), kPathFileAccessError);
        EXPECT_TRUE(m_channels.is_open(1));
        m_channels.close_channel(1);
    }
    void make_read_only(const std::string& name) const {
        // The permissions are replaced, not added to, so the write bits go for owner, group and
        // others.
        std::filesystem::permissions(m_dir / name, std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    }

    // The order of these four is needed: each is built from the one before it, and destruction
    // runs backwards, so the channels go while their host and directory still exist.
    TempDir m_dir;
    PosixOs m_posix{m_dir.path().string()};
    FaultOs m_os{m_posix};
    Channels m_channels{m_os};
};

TEST_F(ChannelsTest, ReadAtFillsPastTheEndWithZeroBytes) {
    m_dir.write("DATA.BIN", "ABCDEFGHIJ");
    m_channels.open_binary("DATA.BIN", 1);
    struct Case {
        const char* name;
        std::int32_t position;
        std::size_t size;
        ByteString expected;
    };
    const Case cases[] = {
        {"Start", 1, 4, "ABCD"},
        {"WholeFile", 1, 10, "ABCDEFGHIJ"},
        {"LastByte", 10, 1, "J"},
        {"AcrossTheEnd", 9, 4, "IJ\0\0"s},
        {"LongerThanTheFile", 1, 12, "ABCDEFGHIJ\0\0"s},
        {"JustPastTheEnd", 11, 7, ByteString(7, '\0')},
        {"FarPastTheEnd", 100000, 3, ByteString(3, '\0')},
        {"LargestPosition", std::numeric_limits<std::int32_t>::max(), 2, ByteString(2, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler is not zero, so a zero seen afterwards was put there by read_at and not left
        // over.
        ByteString buffer(c.size, '\xAA');
        m_channels.read_at(1, c.position, buffer);
        EXPECT_EQ(buffer, c.expected);
    }
    m_channels.close_channel(1);
    // Reading past the end must not lengthen the file.
    EXPECT_EQ(m_dir.read("DATA.BIN"), bytes_of("ABCDEFGHIJ"));
}

TEST_F(ChannelsTest, PositionBelowOneIsRefusedBeforeAnythingElse) {
    m_dir.write("DATA.BIN", "ABC");
    m_channels.open_binary("DATA.BIN", 1);
    m_channels.open_output("OUT.TXT", 2);
    // Channel 2 is in output mode and 3 is not open: the position is tested first.
    for (const int channel : {1, 2, 3}) {
        for (const std::int32_t position : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
            // Size 0 is tried as well: an empty transfer passes without a host call at a good
            // position, but does not escape the position test.
            for (const std::size_t size : {0U, 4U}) {
                SCOPED_TRACE(std::to_string(channel) + " at " + std::to_string(position) +
                             ", size " + std::to_string(size));
                ByteString buffer(size, 'x');
                EXPECT_EQ(raised([&] { m_channels.read_at(channel, position, buffer); }),
                          kBadRecordNumber);
                EXPECT_EQ(raised([&] { m_channels.write_at(channel, position, buffer); }),
                          kBadRecordNumber);
            }
        }
    }
    // The refused writes of four bytes at 0 and below left nothing in the file.
    EXPECT_EQ(m_dir.read("DATA.BIN"), bytes_of("ABC"));
}

TEST_F(ChannelsTest, EmptyTransfersChangeNothing) {
    m_dir.write("DATA.BIN", "ABC");
    m_channels.open_binary("DATA.BIN", 1);
    ByteString empty;
    m_channels.read_at(1, 2, empty);
    // Position 10 lies beyond the three bytes of the file; with nothing to write, the gap must not
    // be filled.
    m_channels.write_at(1, 10, empty);
    EXPECT_TRUE(empty.empty());
    // Neither transfer reached the host, so an empty one cannot fail there either.
    EXPECT_EQ(m_os.calls(OsCall::ReadAt) + m_os.calls(OsCall::WriteAt), 0);
    m_channels.close_channel(1);
    EXPECT_EQ(m_dir.read("DATA.BIN"), bytes_of("ABC"));
}

// A length follows every write, on the channel's own file or on another
// channel that holds the same file, by the same name or by a second one.
TEST_F(ChannelsTest, LengthsFollowWritesOnAnyChannel) {
    m_dir.write("IN.BIN", "ABCDE");
    m_channels.open_binary("IN.BIN", 1, Links::Follow);
    EXPECT_EQ(m_channels.file_length(1), 5);

    m_channels.open_replacing("NEW.BMP", 2);
    m_channels.write_at(2, 1, "0123456789");
    // Ten bytes written to another file leave this length alone.
    EXPECT_EQ(m_channels.file_length(1), 5);
    EXPECT_EQ(m_channels.file_length(2), 10);
    // Two bytes from position 11 end at 12, which is the new length.
    m_channels.write_at(2, 11, "ab");
    EXPECT_EQ(m_channels.file_length(2), 12);

    // A hard link makes two names for one file, so a length tied to the name would go stale on
    // channel 3.
    std::filesystem::create_hard_link(m_dir / "NEW.BMP", m_dir / "SAME.BIN");
    m_channels.open_binary("SAME.BIN", 3, Links::Follow);
    // The file is opened under its second name after the writes, and starts from the length they
    // produced.
    EXPECT_EQ(m_channels.file_length(3), 12);
    m_channels.write_at(2, 13, "cd");
    EXPECT_EQ(m_channels.file_length(3), 14);

    m_channels.open_binary("IN.BIN", 4, Links::Follow);
    // The same name is now open on channels 1 and 4. Two bytes at position 6 extend five bytes to
    // seven, and channel 1, which wrote nothing, has to report it.
    m_channels.write_at(4, 6, "FG");
    EXPECT_EQ(m_channels.file_length(1), 7);
    m_channels.close_all_channels();
}

TEST_F(ChannelsTest, WriteAtPastTheEndExtendsTheFile) {
    m_channels.open_binary("NEW.BIN", 2);
    // Positions start at 1, so a single byte at 1000 makes the file 1000 bytes long, not 1001.
    m_channels.write_at(2, 1000, "Z");
    EXPECT_EQ(m_channels.file_length(2), 1000);
    m_channels.close_channel(2);
    const Bytes content = m_dir.read("NEW.BIN");
    ASSERT_EQ(content.size(), 1000U);
    EXPECT_EQ(content.back(), 'Z');
}

TEST_F(ChannelsTest, BinaryWritesAreSeenByReadsOnAnyChannel) {
    m_dir.write("SAME.BIN", "0123456789");
    m_channels.open_binary("SAME.BIN", 1);
    m_channels.open_binary("SAME.BIN", 3); // the same file twice is allowed
    // Position 4 holds the digit 3, so "ab" replaces 3 and 4. Four bytes from position 3 are then
    // "2ab5", on the writing channel and on the other one, before either is closed.
    m_channels.write_at(1, 4, "ab");
    ByteString seen(4, '\0');
    m_channels.read_at(3, 3, seen);
    EXPECT_EQ(seen, "2ab5");
    m_channels.read_at(1, 3, seen);
    EXPECT_EQ(seen, "2ab5");
    m_channels.close_all_channels();
    EXPECT_EQ(m_dir.read("SAME.BIN"), bytes_of("012ab56789"));
}

TEST_F(ChannelsTest, OpenBinaryCreatesAnEmptyFileThatStays) {
    // The file exists as soon as it is opened, and neither the read past its end nor the close
    // without a write changes its length of 0.
    m_channels.open_binary("HEADER.000", 3);
    EXPECT_TRUE(m_dir.exists("HEADER.000"));
    // Filled with a byte other than zero, so that the zeros expected below prove the read filled
    // the buffer.
    ByteString header(62, '\x55');
    m_channels.read_at(3, 1, header);
    EXPECT_EQ(header, ByteString(62, '\0'));
    EXPECT_EQ(m_channels.file_length(3), 0);
    m_channels.close_channel(3);
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"HEADER.000"});
    EXPECT_EQ(size_of("HEADER.000"), 0U);
}

TEST_F(ChannelsTest, OpenBinaryNeverTruncates) {
    m_dir.write("TEN.BIN", "0123456789");
    m_channels.open_binary("TEN.BIN", 2);
    // Three bytes go over the first three; the other seven must survive the open, the write and
    // the close.
    m_channels.write_at(2, 1, "abc");
    m_channels.close_channel(2);
    EXPECT_EQ(m_dir.read("TEN.BIN"), bytes_of("abc3456789"));
}

TEST_F(ChannelsTest, OpenOutputDiscardsTheOldContentAtTheFirstWriteOut) {
    m_dir.write("A.TXT", std::string(100, 'o'));
    m_dir.write("B.TXT", std::string(100, 'o'));
    m_channels.open_output("A.TXT", 4);
    EXPECT_EQ(size_of("A.TXT"), 100U); // nothing has reached the file yet
    // The close empties the file even though no line was written: the old 100 bytes must not
    // outlive an output channel.
    m_channels.close_channel(4);
    EXPECT_EQ(size_of("A.TXT"), 0U);

    m_channels.open_output("B.TXT", 4);
    m_channels.write_line(4, "abc");
    // Asking for the length pushes the buffered text out first, so the next check finds the line
    // on disk while the channel is still open: three letters and CR LF, five bytes.
    EXPECT_EQ(m_channels.file_length(4), 5);
    EXPECT_EQ(m_dir.read("B.TXT"), bytes_of("abc\r\n"));
    // Text after such an early write-out must continue behind the five bytes already in the file
    // and not start over. An empty line is just its CR LF.
    m_channels.write_line(4, "");
    m_channels.close_channel(4);
    EXPECT_EQ(m_dir.read("B.TXT"), bytes_of("abc\r\n\r\n"));
}

TEST_F(ChannelsTest, FileLengthOfAnUnwrittenOutputChannelIsZero) {
    m_dir.write("OLD.TXT", "old text\r\n");
    m_channels.open_output("OLD.TXT", 4);
    // The ten old bytes are still not counted, although no line has been written to replace them.
    EXPECT_EQ(m_channels.file_length(4), 0);
    m_channels.close_channel(4);
    EXPECT_EQ(size_of("OLD.TXT"), 0U);
}

TEST_F(ChannelsTest, OutputLinesReachTheFileIn512ByteBlocks) {
    m_channels.open_output("PATCH.PAT", 4);
    for (int line = 1; line <= 200; ++line) {
        // With its CR LF each line takes 5 bytes. 102 lines make 510, which fit in one block; 103
        // make 515, so 512 go out and 3 wait in the buffer.
        m_channels.write_line(4, "xyz");
        if (line == 102) {
            EXPECT_EQ(size_of("PATCH.PAT"), 0U) << "510 bytes are still buffered";
        }
        if (line == 103) {
            EXPECT_EQ(size_of("PATCH.PAT"), 512U) << "the 513th byte wrote the first 512 out";
        }
    }
    // 200 lines of 5 bytes: the length counts the text that was still in the buffer as well as the
    // blocks already out.
    EXPECT_EQ(m_channels.file_length(4), 1000);
    m_channels.close_channel(4);
    std::string expected;
    for (int line = 0; line < 200; ++line) {
        expected += "xyz\r\n";
    }
    EXPECT_EQ(m_dir.read("PATCH.PAT"), bytes_of(expected));
}

TEST_F(ChannelsTest, LongLineIsWrittenWhole) {
    std::string text;
    // With its line end the text is 1302 bytes: two blocks of 512 and a rest of 278. The letters
    // repeat every 26, which does not divide 512, so a block lost, doubled or out of place would
    // show in the comparison.
    for (int i = 0; i < 1300; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
    }
    m_channels.open_output("LONG.TXT", 4);
    m_channels.write_line(4, text);
    m_channels.close_channel(4);
    EXPECT_EQ(m_dir.read("LONG.TXT"), bytes_of(text + "\r\n"));
}

TEST_F(ChannelsTest, CloseOfAChannelThatIsNotOpenDoesNothing) {
    // Numbers that could never be opened, such as 0, 256 and -1, are accepted here too, where the
    // other operations raise 52.
    for (const int channel : {0, 1, 4, 255, 256, -1}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(raised([&] { m_channels.close_channel(channel); }), 0);
    }
    m_channels.open_binary("A.BIN", 1);
    m_channels.close_channel(1);
    // A second close is as harmless as one of a channel never opened, so callers need not keep
    // track.
    EXPECT_EQ(raised([&] { m_channels.close_channel(1); }), 0);
    EXPECT_EQ(m_os.open_handles(), 0);
}

TEST_F(ChannelsTest, OpeningAnOpenChannelNumberIsRefused) {
    m_channels.open_binary("A.BIN", 2);
    EXPECT_EQ(raised([&] { m_channels.open_binary("B.BIN", 2); }), kFileAlreadyOpen);
    EXPECT_EQ(raised([&] { m_channels.open_output("B.BIN", 2); }), kFileAlreadyOpen);
    // The number is tested before the file is touched; otherwise the refused open would have left
    // an empty B.BIN behind.
    EXPECT_FALSE(m_dir.exists("B.BIN"));
    // The channel still stands for the first file.
    m_channels.write_at(2, 1, "a");
    m_channels.close_channel(2);
    EXPECT_EQ(m_dir.read("A.BIN"), bytes_of("a"));
}

TEST_F(ChannelsTest, OpenOutputOfAFileOpenElsewhereIsRefused) {
    m_dir.write("PATCH.PAT", "keep");
    m_channels.open_binary("PATCH.PAT", 1);
    EXPECT_EQ(raised([&] { m_channels.open_output("PATCH.PAT", 4); }), kFileAlreadyOpen);
    // The name is resolved without regard to case before it is compared with the open files, so
    // another spelling does not get round the refusal. Emptying the file here would pull its
    // content from under channel 1.
    EXPECT_EQ(raised([&] { m_channels.open_output("patch.pat", 4); }), kFileAlreadyOpen);
    m_channels.close_channel(1);

    m_channels.open_output("PATCH.PAT", 4);
    // An output channel shuts out a second one on the same file just as a binary channel does.
    EXPECT_EQ(raised([&] { m_channels.open_output("PATCH.PAT", 5); }), kFileAlreadyOpen);
    EXPECT_FALSE(m_channels.is_open(5));
    m_channels.close_channel(4);
}

TEST_F(ChannelsTest, DeleteFile) {
    m_dir.write("GONE.BIN", "x");
    m_dir.write("OPEN.BIN", "x");
    m_channels.delete_file("GONE.BIN");
    EXPECT_FALSE(m_dir.exists("GONE.BIN"));
    // Deleting what is already gone is an error, unlike closing a channel that is not open.
    EXPECT_EQ(raised([&] { m_channels.delete_file("GONE.BIN"); }), kFileNotFound);

    m_channels.open_binary("OPEN.BIN", 2);
    // The file stays in use until its channel is closed, and the refused deletion must leave it in
    // place.
    EXPECT_EQ(raised([&] { m_channels.delete_file("OPEN.BIN"); }), kFileAlreadyOpen);
    EXPECT_TRUE(m_dir.exists("OPEN.BIN"));
    m_channels.close_channel(2);
    m_channels.delete_file("OPEN.BIN");
    EXPECT_TRUE(m_dir.names().empty());
}

TEST_F(ChannelsTest, DeleteFileTakesWildcardsAndSkipsDirectories) {
    m_dir.write("A.TMP", "1");
    m_dir.write("b.tmp", "2");
    m_dir.write("AB.TMP", "3");
    m_dir.write("A.BIN", "4");
    std::filesystem::create_directory(m_dir / "C.TMP");
    // The question mark stands for one character and case is ignored: A.TMP and b.tmp go, AB.TMP
    // stays.
    m_channels.delete_file("?.TMP");
    EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"A.BIN", "AB.TMP", "C.TMP"}));
    m_channels.delete_file("*.TMP");
    EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"A.BIN", "C.TMP"}));
    // Only the directory C.TMP still fits the pattern. Directories are passed over, so this counts
    // as nothing found; giving its exact name makes no difference.
    EXPECT_EQ(raised([&] { m_channels.delete_file("*.TMP"); }), kFileNotFound);
    EXPECT_EQ(raised([&] { m_channels.delete_file("C.TMP"); }), kFileNotFound);
    EXPECT_TRUE(m_dir.exists("C.TMP"));
}

TEST_F(ChannelsTest, ProbeInput) {
    // A missing file fails the probe and leaves nothing behind, although open_binary on the same
    // name would create it.
    EXPECT_FALSE(m_channels.probe_input("KEEN1.EXE"));
    EXPECT_FALSE(m_channels.is_open(1));
    EXPECT_TRUE(m_dir.names().empty());

    m_dir.write("KEEN2.EXE", "");
    // An empty file counts as a missing one and is deleted, so a caller must not probe a name
    // whose empty file it wants to keep.
    EXPECT_FALSE(m_channels.probe_input("KEEN2.EXE"));
    EXPECT_FALSE(m_channels.is_open(1));
    EXPECT_FALSE(m_dir.exists("KEEN2.EXE"));

    // Found without regard to case, and deleted. (A fresh set of channels:
    // the directory is read once, at the first lookup.)
    m_dir.write("kEEn5e.exe", "");
    Channels fresh(m_os);
    EXPECT_FALSE(fresh.probe_input("KEEN5E.EXE"));
    EXPECT_TRUE(m_dir.names().empty());

    m_dir.write("KEEN3.EXE", "MZ");
    // Success leaves the file open on channel 1 for the caller to read and close. For the next
    // probe that number has to be free again.
    EXPECT_TRUE(m_channels.probe_input("KEEN3.EXE"));
    ASSERT_TRUE(m_channels.is_open(1));
    ByteString head(3, '\x55');
    m_channels.read_at(1, 1, head);
    // Three bytes asked of a two-byte file: the third is filled with zero, as on any binary
    // channel.
    EXPECT_EQ(head, "MZ\0"s);
    m_channels.close_channel(1);
    EXPECT_EQ(m_dir.read("KEEN3.EXE"), bytes_of("MZ"));
    EXPECT_EQ(m_os.open_handles(), 0);
}

TEST_F(ChannelsTest, WrongModeIsRefusedAndWritesNothing) {
    m_dir.write("DATA.BIN", "data");
    m_channels.open_binary("DATA.BIN", 1);
    m_channels.open_output("OUT.TXT", 4);
    ByteString buffer(2, 'x');
    // Lines belong to output channels and positioned transfers to binary ones. The mode is checked
    // before anything is buffered or written, so both files end as if these calls had not been
    // made.
    EXPECT_EQ(raised([&] { m_channels.write_line(1, "text"); }), kBadFileMode);
    EXPECT_EQ(raised([&] { m_channels.read_at(4, 1, buffer); }), kBadFileMode);
    EXPECT_EQ(raised([&] { m_channels.write_at(4, 1, buffer); }), kBadFileMode);
    m_channels.close_all_channels();
    EXPECT_EQ(m_dir.read("DATA.BIN"), bytes_of("data"));
    EXPECT_EQ(size_of("OUT.TXT"), 0U);
}

TEST_F(ChannelsTest, ChannelsThatAreNotOpenAreRefused) {
    ByteString buffer(2, 'x');
    for (const int channel : {0, 1, 7, 255, 256}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(raised([&] { m_channels.read_at(channel, 1, buffer); }), kBadFileNameOrNumber);
        EXPECT_EQ(raised([&] { m_channels.write_at(channel, 1, buffer); }), kBadFileNameOrNumber);
        EXPECT_EQ(raised([&] { m_channels.file_length(channel); }), kBadFileNameOrNumber);
        EXPECT_EQ(raised([&] { m_channels.write_line(channel, "x"); }), kBadFileNameOrNumber);
    }
    ByteString empty;
    // An empty buffer does not excuse a closed channel: the channel is looked up before the
    // transfer is found to be empty.
    EXPECT_EQ(raised([&] { m_channels.read_at(7, 1, empty); }), kBadFileNameOrNumber);
    for (const int channel : {0, -1, 256}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(raised([&] { m_channels.open_binary("A.BIN", channel); }), kBadFileNameOrNumber);
        EXPECT_EQ(raised([&] { m_channels.open_output("A.BIN", channel); }), kBadFileNameOrNumber);
    }
    // An empty name raises 52, not the 64 of a name with forbidden characters.
    EXPECT_EQ(raised([&] { m_channels.open_binary("", 1); }), kBadFileNameOrNumber);
    EXPECT_EQ(raised([&] { m_channels.open_output("", 1); }), kBadFileNameOrNumber);
    m_channels.open_binary("A.BIN", 255); // the highest number is usable
    EXPECT_TRUE(m_channels.is_open(255));
    m_channels.close_channel(255);
    // None of the refused opens created a file; the one on channel 255 did.
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"A.BIN"});
}

TEST_F(ChannelsTest, BadNamesAreRefusedAndTouchNothing) {
    // The name holding a zero byte needs the s suffix, or it would arrive as the harmless "A".
    const ByteString refused[] = {"A\x01.BIN"s, "\x1F"s,    "A\0B"s, "\"A\".BIN", "A+B.BIN",
                                  "A,B.BIN",    "AB:C",     "A;B",   "A<B",       "A=B",
                                  "A>B",        "A[1].BIN", "A|B",   "\tA.BIN"};
    for (const ByteString& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raised([&] { m_channels.open_binary(name, 1); }), kBadFileName);
        EXPECT_EQ(raised([&] { m_channels.open_output(name, 1); }), kBadFileName);
        EXPECT_EQ(raised([&] { m_channels.delete_file(name); }), kBadFileName);
    }
    // Wildcards are bad characters when opening, where one file is meant, but a pattern when
    // deleting. There the directory is searched, and the error is that nothing matches.
    for (const ByteString name : {"*.BIN", "A?.BIN"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raised([&] { m_channels.open_binary(name, 1); }), kBadFileName);
        EXPECT_EQ(raised([&] { m_channels.open_output(name, 1); }), kBadFileName);
        EXPECT_EQ(raised([&] { m_channels.delete_file(name); }), kFileNotFound);
    }
    EXPECT_EQ(m_channels.open_count(), 0);
    EXPECT_TRUE(m_dir.names().empty());
}

TEST_F(ChannelsTest, NamesResolveWithoutRegardToCase) {
    m_dir.write("kEEn1.exe", "lower");
    m_channels.open_binary("KEEN1.EXE", 1);
    ByteString got(5, '\0');
    m_channels.read_at(1, 1, got);
    EXPECT_EQ(got, "lower");
    m_channels.close_channel(1);
    // The file keeps the spelling it had on disk; opening it under another one neither renames it
    // nor makes a second file.
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"kEEn1.exe"});

    // Asked in lower case, the name is made upper case first.
    m_channels.open_output("kEEn1.exe", 4);
    m_channels.write_line(4, "new");
    m_channels.close_channel(4);
    // Output mode likewise reuses the existing file, so its new content appears under the old
    // spelling.
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"kEEn1.exe"});
    EXPECT_EQ(m_dir.read("kEEn1.exe"), bytes_of("new\r\n"));

    m_channels.delete_file("KEEN1.EXE");
    EXPECT_TRUE(m_dir.names().empty());
}

TEST_F(ChannelsTest, CaseVariantsResolveToTheFirstByBytes) {
    // Neither spelling is exactly KEEN2.EXE, so byte order decides: a capital K (0x4B) comes
    // before a small k (0x6B), and KEen2.exe is taken. The two files can exist together only where
    // the file system tells case apart.
    m_dir.write("kEEn2.EXE", "second");
    m_dir.write("KEen2.exe", "first");
    m_channels.open_binary("KEEN2.EXE", 1);
    ByteString got(6, '\0');
    m_channels.read_at(1, 1, got);
    // Six bytes are asked for: "first" leaves a zero at the end, while "second" would have filled
    // the buffer.
    EXPECT_EQ(got, "first\0"s);
    // Deletion has to choose the same variant as the open did. It arrives at KEen2.exe, which
    // channel 1 holds, and not at the closer looking kEEn2.EXE, which is free.
    EXPECT_EQ(raised([&] { m_channels.delete_file("kEEn2.exe"); }), kFileAlreadyOpen);
    m_channels.close_channel(1);
    m_channels.delete_file("KEEN2.EXE");
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"kEEn2.EXE"});
}

TEST_F(ChannelsTest, ExactNameWinsOverVariantsAndDirectoriesDoNotMatch) {
    m_dir.write("KEEN3.EXE", "exact");
    m_dir.write("kEEn3.exe", "other");
    std::filesystem::create_directory(m_dir / "header.000");
    m_channels.open_binary("KEEN3.EXE", 1);
    ByteString got(5, '\0');
    m_channels.read_at(1, 1, got);
    EXPECT_EQ(got, "exact");
    // The directory differs only in case: it is no match, so a new file is made.
    m_channels.open_binary("Header.000", 3);
    m_channels.close_all_channels();
    // The new HEADER.000 stands beside the directory header.000, and both spellings of KEEN3.EXE
    // are still there.
    EXPECT_EQ(m_dir.names(),
              (std::vector<std::string>{"HEADER.000", "KEEN3.EXE", "header.000", "kEEn3.exe"}));
}

TEST_F(ChannelsTest, NewFilesGetTheUpperCaseName) {
    m_channels.open_binary("1screen0.bin", 2);
    m_channels.open_output("patch.pat", 4);
    m_channels.close_all_channels();
    EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"1SCREEN0.BIN", "PATCH.PAT"}));
}

TEST_F(ChannelsTest, ReadOnlyFileOpensForReadingOnly) {
    m_dir.write("RO.BIN", "read only");
    make_read_only("RO.BIN");
    as_ordinary_user([&] {
        expect_opened_for_reading_only();
        // An output has no use for reading only, so it gets no such fallback, and the deletion is
        // refused with the same number.
        EXPECT_EQ(raised([&] { m_channels.open_output("RO.BIN", 4); }), kPathFileAccessError);
        EXPECT_EQ(raised([&] { m_channels.delete_file("RO.BIN"); }), kPathFileAccessError);
        EXPECT_EQ(m_dir.read("RO.BIN"), bytes_of("read only"));
    });
}

TEST_F(ChannelsTest, EmptyReadOnlyFileFailsTheProbe) {
    m_dir.write("KEEN4E.EXE", "");
    make_read_only("KEEN4E.EXE");
    as_ordinary_user([&] {
        // The probe has to delete an empty file. Where it may not, it raises the error instead of
        // answering false, which would claim the file is gone.
        EXPECT_EQ(raised([&] { m_channels.probe_input("KEEN4E.EXE"); }), kPathFileAccessError);
        EXPECT_TRUE(m_dir.exists("KEEN4E.EXE"));
    });
}

// The error names the step of the channel operation and the host's errno.
TEST_F(ChannelsTest, HostFailureIsTheErrorsCause) {
    m_channels.open_binary("DATA.BIN", 1);
    // Gives the host failure behind an error. The result is empty both when nothing was raised and
    // when the error did not come from the host.
    const auto cause_of = [](const auto& call) -> std::optional<HostFailure> {
        try {
            call();
        } catch (const RunError& error) {
            return error.cause();
        }
        return std::nullopt;
    };
    fail_next(OsCall::WriteAt, EIO);
    auto cause = cause_of([&] { m_channels.write_at(1, 1, "X"); });
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(cause->step, HostStep::Write);
    EXPECT_EQ(cause->host_errno, EIO);
    // A write of two bytes follows, so that the host can take a part of it without reporting an
    // error of its own.
    m_os.short_write(m_os.calls(OsCall::WriteAt) + 1);
    cause = cause_of([&] { m_channels.write_at(1, 1, "XY"); });
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(cause->step, HostStep::Write);
    EXPECT_EQ(cause->host_errno, 0); // the medium took only a part
    fail_next(OsCall::FileSize, EIO);
    // The short write has freed channel 1, so the length is asked on another one. The open itself
    // asks for no size, which leaves the armed failure for file_length.
    m_channels.open_binary("DATA.BIN", 2);
    cause = cause_of([&] { m_channels.file_length(2); });
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(cause->step, HostStep::Length);
    // The name is refused before the host is asked, so there is no host failure to report.
    EXPECT_FALSE(cause_of([&] { m_channels.open_binary("BAD|NAME", 3); }).has_value());
}

TEST_F(ChannelsTest, RefusedAccessFallsBackToReadingOnly) {
    // As the host answers for a read-only file, also when permissions do not bind.
    m_dir.write("RO.BIN", "read only");
    // Two attempts are refused and the third, for reading only, succeeds, which accounts for the
    // three opens counted below.
    fail_next(OsCall::OpenFile, EACCES, 1);
    fail_next(OsCall::OpenFile, EACCES, 2);
    expect_opened_for_reading_only();
    EXPECT_EQ(m_os.calls(OsCall::OpenFile), 3);
    EXPECT_EQ(m_dir.read("RO.BIN"), bytes_of("read only"));

    // With the last attempt refused as well nothing is left to try, and the refusal becomes the
    // error of the open.
    for (int nth = 1; nth <= 3; ++nth) {
        fail_next(OsCall::OpenFile, EACCES, nth);
    }
    EXPECT_EQ(raised([&] { m_channels.open_binary("RO.BIN", 1); }), kPathFileAccessError);
    EXPECT_FALSE(m_channels.is_open(1));

    // Output mode tries no other access.
    const int opens = m_os.calls(OsCall::OpenFile);
    fail_next(OsCall::OpenFile, EACCES);
    EXPECT_EQ(raised([&] { m_channels.open_output("RO.BIN", 4); }), kPathFileAccessError);
    // One more open than before: the first refusal is final for an output.
    EXPECT_EQ(m_os.calls(OsCall::OpenFile), opens + 1);
    EXPECT_EQ(m_os.open_handles(), 0);
}

// A file on a read-only medium, or a program being run, cannot be opened for
// writing either: it is read as a read-only file is. An output there is
// still refused.
TEST_F(ChannelsTest, UnwritableFileOpensForReadingOnly) {
    m_dir.write("RO.BIN", "read only");
    for (const int error : {EROFS, ETXTBSY}) {
        SCOPED_TRACE(error);
        // The count runs on through both rounds and the probes, so each round measures from its
        // own start.
        const int opens = m_os.calls(OsCall::OpenFile);
        fail_next(OsCall::OpenFile, error, 1);
        fail_next(OsCall::OpenFile, error, 2);
        expect_opened_for_reading_only();
        EXPECT_EQ(m_os.calls(OsCall::OpenFile), opens + 3);
        // The probe of an input, as the run makes it.
        fail_next(OsCall::OpenFile, error, 1);
        fail_next(OsCall::OpenFile, error, 2);
        EXPECT_TRUE(m_channels.probe_input("RO.BIN"));
        m_channels.close_channel(kProbeChannel);

        fail_next(OsCall::OpenFile, error);
        // These errors end as 70 where the EACCES of a read-only file ends as 75, although both
        // lead to the same fallback in binary mode.
        EXPECT_EQ(raised([&] { m_channels.open_output("RO.BIN", 4); }), kPermissionDenied);
        fail_next(OsCall::OpenFile, error);
        EXPECT_EQ(raised([&] { m_channels.open_replacing("RO.BIN", 2); }), kPermissionDenied);
        // A file that does not exist yet leaves nothing to read, so a refused creation is an error
        // at once, without a further attempt.
        fail_next(OsCall::CreateFile, error);
        EXPECT_EQ(raised([&] { m_channels.open_binary("NEW.BIN", 3); }), kPermissionDenied);
    }
    EXPECT_EQ(m_channels.open_count(), 0);
    EXPECT_EQ(m_os.open_handles(), 0);
    EXPECT_EQ(m_dir.read("RO.BIN"), bytes_of("read only"));
}

// A file written that another of the run's names leads to is refused before
// it is touched; one only read is not. The identities are asked once, and a
// failure to ask is raised as one of the open, but a name gone since the
// listing is no other file.
TEST_F(ChannelsTest, SecondNameOfTheRunIsNotWritten) {
    constexpr int kDeviceIoError = 57;
    m_dir.write("A.BIN", "first");
    std::filesystem::create_hard_link(m_dir / "A.BIN", m_dir / "B.BIN");
    // A.BIN and B.BIN are two names of one file, and C.BIN does not exist yet. Writing through
    // B.BIN would silently change what A.BIN holds.
    m_channels.set_run_names({"A.BIN", "B.BIN", "C.BIN"});

    // Two questions can fail here: what file a name leads to, and what file an opened handle is.
    // Either failure stops the open, and neither is taken for an answer, since the next attempt
    // without a fault gets as far as the comparison and is refused with 75.
    fail_next(OsCall::IdentifyFile, EIO);
    EXPECT_EQ(raised([&] { m_channels.open_replacing("B.BIN", 2); }), kDeviceIoError);
    fail_next(OsCall::IdentifyHandle, EIO);
    EXPECT_EQ(raised([&] { m_channels.open_output("B.BIN", 4); }), kDeviceIoError);
    EXPECT_EQ(raised([&] { m_channels.open_replacing("B.BIN", 2); }), kPathFileAccessError);
    const int identified = m_os.calls(OsCall::IdentifyFile);
    EXPECT_EQ(raised([&] { m_channels.open_output("b.bin", 4); }), kPathFileAccessError);
    // A binary channel may be written, so without Links::Follow it is refused just like an output.
    EXPECT_EQ(raised([&] { m_channels.open_binary("B.BIN", 3); }), kPathFileAccessError);
    // The two refusals since the count was taken relied on the identities already known.
    EXPECT_EQ(m_os.calls(OsCall::IdentifyFile), identified);
    EXPECT_EQ(m_channels.open_count(), 0);
    // A file opened in order to be compared has to be closed again when it is refused.
    EXPECT_EQ(m_os.open_handles(), 0);
    EXPECT_EQ(m_dir.read("A.BIN"), bytes_of("first"));

    // Read, it is no other file; a new file is compared with nothing.
    m_channels.open_binary("B.BIN", 3, Links::Follow);
    m_channels.close_channel(3);
    // Counted to show that opening C.BIN, which is created new and so cannot be an existing file
    // under a second name, asks for no identity.
    const int handles_identified = m_os.calls(OsCall::IdentifyHandle);
    m_channels.open_replacing("C.BIN", 2);
    m_channels.close_channel(2);
    EXPECT_EQ(m_os.calls(OsCall::IdentifyHandle), handles_identified);

    // Once its other name is gone, the file is written.
    std::filesystem::remove(m_dir / "A.BIN");
    m_channels.open_output("B.BIN", 4);
    m_channels.write_line(4, "new");
    m_channels.close_channel(4);
    EXPECT_EQ(m_dir.read("B.BIN"), bytes_of("new\r\n"));
}

TEST_F(ChannelsTest, DirectoryIsRefused) {
    std::filesystem::create_directory(m_dir / "SUB");
    EXPECT_EQ(raised([&] { m_channels.open_binary("SUB", 1); }), kPathFileAccessError);
    EXPECT_EQ(raised([&] { m_channels.open_output("SUB", 4); }), kPathFileAccessError);
    // Deleting looks for files alone, so a directory is not found (53), while opening one is
    // refused as an access error (75).
    EXPECT_EQ(raised([&] { m_channels.delete_file("SUB"); }), kFileNotFound);
    EXPECT_EQ(m_channels.open_count(), 0);
    // No handle to the directory may be left over from the refused opens.
    EXPECT_EQ(m_os.open_handles(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "SUB"));
}

TEST_F(ChannelsTest, CreatedFileMissingOnReopenIsNotFound) {
    fail_next(OsCall::OpenFile, ENOENT); // the open after the creation
    // A missing file is normally created, but here it has been created already and is gone again,
    // so the open gives up with 53 and takes no channel.
    EXPECT_EQ(raised([&] { m_channels.open_binary("NEW.BIN", 2); }), kFileNotFound);
    EXPECT_FALSE(m_channels.is_open(2));
}

TEST_F(ChannelsTest, CloseAllClosesTheLowestNumberFirst) {
    // Channel 3 is opened and written before channel 1, so the order of closing seen below cannot
    // be the order of opening.
    m_channels.open_output("C.TXT", 3);
    m_channels.open_output("A.TXT", 1);
    m_channels.write_line(3, "three");
    m_channels.write_line(1, "one");
    // Both channels still hold their line in the buffer, so the first write-out belongs to
    // whichever is closed first.
    fail_next(OsCall::WriteAt, ENOSPC);
    EXPECT_EQ(raised([&] { m_channels.close_all_channels(); }), kDiskFull);
    EXPECT_FALSE(m_channels.is_open(1));
    // The error ends the round at channel 1, which is freed despite it. Channel 3 keeps its
    // buffered text, and a second call carries on from there.
    EXPECT_TRUE(m_channels.is_open(3));
    m_channels.close_all_channels();
    EXPECT_EQ(m_channels.open_count(), 0);
    EXPECT_EQ(m_dir.read("C.TXT"), bytes_of("three\r\n"));
    EXPECT_EQ(m_os.open_handles(), 0);
}

// A host failure during a transfer or a close, and what it leaves.
enum class Action { WriteAt, ReadAt, CloseBinary, CloseOutput, FillOutputBuffer, FileLength };

// One host failure, the operation that meets it, and what is left: the error number and whether
// the channel is still open.
struct FaultCase {
    const char* name;
    Action action;
    // Not consulted for a short write, which is armed on WriteAt directly.
    OsCall call;
    int host_errno; // 0: the write is short instead
    int expected;
    bool channel_kept;
};

class ChannelFaultTest : public ChannelsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ChannelFaultTest, RaisesAndFreesOrKeepsTheChannel) {
    const FaultCase& c = GetParam();
    const bool output = c.action == Action::CloseOutput || c.action == Action::FillOutputBuffer;
    constexpr int kChannel = 2;
    m_dir.write("FILE.BIN", "0123456789");
    if (output) {
        m_channels.open_output("FILE.BIN", kChannel);
        // This line is written out by the length request before the fault is armed, so the fault
        // meets the action under test and not the preparation.
        m_channels.write_line(kChannel, "abc");
        m_channels.file_length(kChannel); // the truncation is done
    } else {
        m_channels.open_binary("FILE.BIN", kChannel);
    }
    if (c.host_errno == 0) {
        m_os.short_write(m_os.calls(OsCall::WriteAt) + 1);
    } else {
        fail_next(c.call, c.host_errno);
    }
    // Eight bytes from position 3 end at byte 10, the last of the file, so the transfer neither
    // extends the file nor reads past its end.
    ByteString bytes(8, 'w');
    const int got = raised([&] {
        switch (c.action) {
        case Action::WriteAt:
            m_channels.write_at(kChannel, 3, bytes);
            break;
        case Action::ReadAt:
            m_channels.read_at(kChannel, 3, bytes);
            break;
        case Action::CloseBinary:
            m_channels.close_channel(kChannel);
            break;
        case Action::CloseOutput:
            // Leaves text in the buffer, so that the close has a write-out that can fail.
            m_channels.write_line(kChannel, "def");
            m_channels.close_channel(kChannel);
            break;
        case Action::FillOutputBuffer:
            // 200 lines make 1000 bytes, more than the 512 of the buffer, so a write-out falls
            // within the loop and its error leaves it.
            for (int line = 0; line < 200; ++line) {
                m_channels.write_line(kChannel, "xyz");
            }
            break;
        case Action::FileLength:
            m_channels.file_length(kChannel);
            break;
        }
    });
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(m_channels.is_open(kChannel), c.channel_kept);
    if (!c.channel_kept) {
        // Freeing the channel includes the host's handle, or each failure would use one up.
        EXPECT_EQ(m_os.open_handles(), 0);
        // The number is free again.
        EXPECT_EQ(raised([&] { m_channels.file_length(kChannel); }), kBadFileNameOrNumber);
        m_channels.open_binary("OTHER.BIN", kChannel);
        EXPECT_TRUE(m_channels.is_open(kChannel));
    }
    // A channel that was kept must still close normally, since the fault hit one call and is
    // spent.
    m_channels.close_all_channels();
    EXPECT_EQ(m_os.open_handles(), 0);
}

// A full medium, reported as ENOSPC, EDQUOT or a short write, raises 61 and frees the channel.
// Other failures of a transfer or length on a binary channel leave it open, so the caller can go
// on or close it. A close frees the number whatever goes wrong, even for EACCES and EBUSY, which
// keep the channel in a plain write. EINVAL becomes 63, the error of a bad position.
INSTANTIATE_TEST_SUITE_P(
    Faults, ChannelFaultTest,
    ::testing::Values(
        FaultCase{"ShortWriteAt", Action::WriteAt, OsCall::WriteAt, 0, kDiskFull, false},
        FaultCase{"FullWriteAt", Action::WriteAt, OsCall::WriteAt, ENOSPC, kDiskFull, false},
        FaultCase{"QuotaWriteAt", Action::WriteAt, OsCall::WriteAt, EDQUOT, kDiskFull, false},
        FaultCase{"RefusedWriteAt", Action::WriteAt, OsCall::WriteAt, EACCES, kPathFileAccessError,
                  true},
        FaultCase{"HeldWriteAt", Action::WriteAt, OsCall::WriteAt, EBUSY, kPermissionDenied, true},
        FaultCase{"DeviceWriteAt", Action::WriteAt, OsCall::WriteAt, EIO, 57, true},
        FaultCase{"RefusedReadAt", Action::ReadAt, OsCall::ReadAt, EACCES, kPathFileAccessError,
                  true},
        FaultCase{"BadPositionReadAt", Action::ReadAt, OsCall::ReadAt, EINVAL, kBadRecordNumber,
                  true},
        FaultCase{"DeviceReadAt", Action::ReadAt, OsCall::ReadAt, EIO, 57, true},
        FaultCase{"BadPositionLength", Action::FileLength, OsCall::FileSize, EINVAL,
                  kBadRecordNumber, true},
        FaultCase{"FailedCloseBinary", Action::CloseBinary, OsCall::CloseFile, EIO, 57, false},
        FaultCase{"FailedCloseOutput", Action::CloseOutput, OsCall::CloseFile, EIO, 57, false},
        FaultCase{"ShortWriteOutAtClose", Action::CloseOutput, OsCall::WriteAt, 0, kDiskFull,
                  false},
        FaultCase{"FullWriteOutAtClose", Action::CloseOutput, OsCall::WriteAt, ENOSPC, kDiskFull,
                  false},
        FaultCase{"RefusedWriteOutAtClose", Action::CloseOutput, OsCall::WriteAt, EACCES,
                  kPathFileAccessError, false},
        FaultCase{"HeldWriteOutAtClose", Action::CloseOutput, OsCall::WriteAt, EBUSY,
                  kPermissionDenied, false},
        FaultCase{"ShortWriteOutOfAFullBuffer", Action::FillOutputBuffer, OsCall::WriteAt, 0,
                  kDiskFull, false},
        FaultCase{"FullWriteOutOfAFullBuffer", Action::FillOutputBuffer, OsCall::WriteAt, ENOSPC,
                  kDiskFull, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelsTest, OutputTextBeforeAFailedWriteOutIsKept) {
    m_channels.open_output("PATCH.PAT", 4);
    fail_next(OsCall::WriteAt, ENOSPC, 2); // the first block goes out, the second fails
    std::string stream;
    int got = 0;
    // All 300 lines would make 2890 bytes, far more than the 1024 at which a second block is full,
    // so the failure is sure to come before the loop runs out.
    for (int line = 0; line < 300 && got == 0; ++line) {
        const std::string text = "line " + std::to_string(line);
        got = raised([&] { m_channels.write_line(4, text); });
        // The line that raised is added as well; the comparison needs only the first 512 bytes of
        // what was handed in, and these may end in the middle of a line.
        stream += text + "\r\n";
    }
    EXPECT_EQ(got, kDiskFull);
    EXPECT_FALSE(m_channels.is_open(4));
    // The block already written stays on disk, and nothing of the failed one follows it.
    EXPECT_EQ(m_dir.read("PATCH.PAT"), bytes_of(stream.substr(0, 512)));
    EXPECT_EQ(m_os.open_handles(), 0);
}

// A failure while opening a file that does not exist yet, in output or binary mode.
struct OpenFaultCase {
    const char* name;
    bool output;
    OsCall call;
    int host_errno;
    int expected;
};

class OpenFaultTest : public ChannelsTest, public ::testing::WithParamInterface<OpenFaultCase> {};

TEST_P(OpenFaultTest, RaisesAndLeavesNoChannel) {
    const OpenFaultCase& c = GetParam();
    fail_next(c.call, c.host_errno);
    const int got = raised([&] {
        if (c.output) {
            m_channels.open_output("NEW.TXT", 4);
        } else {
            m_channels.open_binary("NEW.TXT", 4);
        }
    });
    EXPECT_EQ(got, c.expected);
    // Whichever step failed, the channel number is not taken and no host handle stays open.
    EXPECT_EQ(m_channels.open_count(), 0);
    EXPECT_EQ(m_os.open_handles(), 0);
}

// Binary mode creates the missing file and then opens it, so its cases fail at either step; the
// output cases fail at the creation. The step decides the number as much as the host's error does:
// EMFILE is 67 at the creation and 75 at the open.
INSTANTIATE_TEST_SUITE_P(
    Faults, OpenFaultTest,
    ::testing::Values(OpenFaultCase{"BinaryDirectoryFull", false, OsCall::CreateFile, ENOSPC, 67},
                      OpenFaultCase{"OutputDirectoryFull", true, OsCall::CreateFile, ENOSPC, 67},
                      OpenFaultCase{"BinaryCreateRefused", false, OsCall::CreateFile, EACCES, 75},
                      OpenFaultCase{"OutputCreateRefused", true, OsCall::CreateFile, EACCES, 75},
                      OpenFaultCase{"BinaryFileLimit", false, OsCall::OpenFile, EMFILE, 75},
                      OpenFaultCase{"OutputFileLimit", true, OsCall::CreateFile, EMFILE, 67},
                      OpenFaultCase{"BinaryPathMissing", false, OsCall::OpenFile, ENOTDIR, 76},
                      OpenFaultCase{"OutputHeld", true, OsCall::CreateFile, ETXTBSY, 70},
                      OpenFaultCase{"BinaryWriteProtected", false, OsCall::CreateFile, EROFS, 70},
                      OpenFaultCase{"OutputNoMemory", true, OsCall::CreateFile, ENOMEM, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelsTest, FailedDeletionKeepsTheFile) {
    m_dir.write("A.BIN", "a");
    fail_next(OsCall::RemoveFile, EBUSY);
    // EBUSY ends as 75 for a deletion, but as 70 when it stops a write.
    EXPECT_EQ(raised([&] { m_channels.delete_file("A.BIN"); }), kPathFileAccessError);
    fail_next(OsCall::RemoveFile, EIO);
    EXPECT_EQ(raised([&] { m_channels.delete_file("A.BIN"); }), 57);
    EXPECT_TRUE(m_dir.exists("A.BIN"));
}

} // namespace
} // namespace screenlift
