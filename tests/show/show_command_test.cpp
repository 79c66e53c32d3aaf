// `show` in-process: on a temporary directory through the fault host, a
// failure at any step of writing OUT, or of standard output, ends the
// command with a message and leaves no file behind; on the in-memory host,
// the bytes of the files for text-art editors, field by field.

#include "show/show_command.h"

#include "formats/xbin_format.h"
#include "look/glyph_table.h"
#include "platform/host.h"
#include "platform/memory/memory_os.h"
#include "services/command_error.h"
#include "tests/support/fault_os.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::Bytes;
using testing::FaultOs;
using testing::TempDir;

// The members depend on their order: the host is built on the directory's path and the fault layer
// wraps that host, so each must be constructed after the one above it and destroyed before it.
class ShowCommandTest : public ::testing::Test {
protected:
    // The message the command ends with; "" when it returns 0.
    std::string show(const ShowOptions& options) {
        try {
            run_show(m_os, options);
        } catch (const CommandError& error) {
            // Checked here so that each call of show() also covers the kind of failure. A function
            // that returns a value cannot use the ASSERT macros, so a wrong kind is recorded and
            // the message is still returned.
            EXPECT_EQ(error.failure(), CommandFailure::Error);
            return error.message();
        }
        return "";
    }

    TempDir m_dir;
    HostOs m_posix{m_dir.path().string()};
    FaultOs m_os{m_posix};
};

// A plain TEST, since each of the twelve runs (three outputs by four failing steps) builds its own
// directory and fault host: no armed fault, call count or leftover file carries over from one run
// to the next.
TEST(ShowCommand, AFailedWriteOfOutLeavesNoFile) {
    struct Case {
        const char* name;
        OsCall call;
        int nth;
        int error;
        std::string message; // after OUT's name
    };
    const Case cases[] = {
        {"create", OsCall::CreateFile, 1, EACCES,
         ": cannot create a temporary file beside it: Permission denied"},
        {"write", OsCall::WriteAt, 1, ENOSPC, ": cannot write it: No space left on device"},
        {"sync", OsCall::SyncFile, 1, EIO, ": cannot write it: Input/output error"},
        {"rename", OsCall::RenameFile, 1, EXDEV, ": cannot replace it: Invalid cross-device link"},
    };
    // Pointers to members let one loop set a different output option each time; the other two
    // outputs keep their defaults, so a run makes a single file.
    const std::pair<const char*, std::string ShowOptions::*> outs[] = {
        {"png", &ShowOptions::png}, {"xb", &ShowOptions::xb}, {"sauce", &ShowOptions::sauce}};
    for (const auto& [out_name, out] : outs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(out_name) + " " + c.name);
            const TempDir dir;
            HostOs posix(dir.path().string());
            FaultOs os(posix);
            // 4000 bytes are 80 columns by 25 rows by 2 bytes a cell. They are written straight to
            // the directory, past the fault host, so the first write it counts belongs to OUT.
            dir.write("SCREEN.BIN", Bytes(4000, 0x1F));
            os.fail(c.call, c.nth, c.error);
            try {
                ShowOptions options{.file = "SCREEN.BIN"};
                options.*out = "OUT";
                run_show(os, options);
                ADD_FAILURE() << "the command did not fail";
            } catch (const CommandError& error) {
                EXPECT_EQ(error.message(), "OUT" + c.message);
            }
            // The input alone remains: neither OUT nor a temporary file beside it.
            EXPECT_EQ(dir.names(), std::vector<std::string>{"SCREEN.BIN"});
            EXPECT_EQ(os.open_handles(), 0);
        }
    }
}

TEST_F(ShowCommandTest, AFailedWriteOfStandardOutputIsTold) {
    m_dir.write("SCREEN.BIN", Bytes(4000, 0x1F));
    // The error stays set until it is cleared, so the second run shows the same host and input
    // succeeding once output works again.
    m_os.output_error = ENOSPC;
    EXPECT_EQ(show({.file = "SCREEN.BIN"}), "write error: No space left on device");
    m_os.output_error = 0;
    EXPECT_EQ(show({.file = "SCREEN.BIN"}), "");
    // One line feed for each of the 25 rows.
    EXPECT_EQ(std::count(m_os.console.begin(), m_os.console.end(), '\n'), 25);
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"SCREEN.BIN"});
}

// What `show --xb` or `show --sauce` writes for FILE, on a host whose date
// is fixed.
Bytes exported(const Bytes& file, ShowOptions options, const std::string& name = "SCREEN.BIN") {
    MemoryOs os;
    // Must match the date expect_record_frame() looks for.
    os.date = "19991231";
    os.put_file(name, file);
    options.file = name;
    run_show(os, options);
    // The comparison is ordered with OUT first, which suits the input names used here: they all
    // sort after it by byte value.
    EXPECT_EQ(os.names(), (std::vector<std::string>{"OUT", name}));
    EXPECT_EQ(os.console, "");
    const Bytes* out = os.file("OUT");
    return out == nullptr ? Bytes{} : *out;
}

// The range must lie within the bytes; nothing here checks it. Built from iterators, the string
// keeps zero bytes, so zero-filled fields can be compared at full length.
std::string text_of(const Bytes& bytes, std::size_t offset, std::size_t length) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

// The record at the end of a file: everything but the fields each test checks.
void expect_record_frame(const Bytes& file, std::size_t content_bytes) {
    // One EOF byte and a 128-byte record follow the content: 4000 bytes of screen make a file of
    // 4129. A mismatch ends this function but not the test that called it.
    ASSERT_EQ(file.size(), content_bytes + 1 + 128);
    EXPECT_EQ(file[content_bytes], 0x1A) << "EOF byte";
    const std::size_t record = content_bytes + 1;
    EXPECT_EQ(text_of(file, record, 7), "SAUCE00");
    EXPECT_EQ(text_of(file, record + 7, 35), "SCREEN.BIN" + std::string(25, ' '));
    EXPECT_EQ(text_of(file, record + 42, 40), std::string(40, ' '));
    EXPECT_EQ(text_of(file, record + 82, 8), "19991231");
    const auto size = static_cast<std::uint32_t>(content_bytes);
    // The size is little-endian, 4000 (0FA0h) being stored as A0 0F 00 00. The two upper bytes are
    // expected to be zero, so this check holds only for content below 65536 bytes.
    EXPECT_EQ(text_of(file, record + 90, 4),
              std::string({static_cast<char>(size & 0xFF), static_cast<char>(size >> 8), 0, 0}));
    EXPECT_EQ(text_of(file, record + 96, 9), std::string(9, '\0')) << "info words, comments";
}

TEST(ShowExport, XbinWithTheVgaLookAndItsRecord) {
    // The 16 VGA text colours, each 8-bit value shifted right by two.
    const Bytes palette{0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42,
                        0,  42, 42, 21, 0,  42, 42, 42, 21, 21, 21, 21, 21, 63, 21, 63,
                        21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63};
    Bytes font;
    for (const auto& glyph : kGlyphs8.rows) {
        for (const std::uint16_t row : glyph) {
            // A glyph row keeps its 8 pixels in the high byte of 16 bits: 7E00h gives the font
            // byte 7Eh.
            font.push_back(static_cast<std::uint8_t>(row >> 8));
        }
    }
    const Bytes screen = testing::every_character_screen(8);
    const Bytes blank = testing::repeated({' ', 0x07}, 4000);
    struct Case {
        const char* name;
        Bytes file;
        Bit7 bit7;
        Bytes screen;
        std::uint8_t flags; // palette, font, compressed, non-blink
    };
    // Palette and font (03h) are in every file; compression adds 04h and bright backgrounds 08h.
    // The screen of every character is expected uncompressed and the blank one compressed, so both
    // forms are covered.
    const Case cases[] = {
        {"bare screen", screen, Bit7::Blink, screen, 0x03},
        {"image, bright backgrounds", testing::text_screen_image(screen), Bit7::BrightBackground,
         screen, 0x0B},
        {"compressed", blank, Bit7::Blink, blank, 0x07},
        {"compressed, bright backgrounds", blank, Bit7::BrightBackground, blank, 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = exported(c.file, {.xb = "OUT", .bit7 = c.bit7});
        // Header, palette, font and the 129 bytes at the end, with at least one byte of screen
        // data between them; the slices below rely on this.
        ASSERT_GT(file.size(), 11U + 48 + 4096 + 129);
        // Counted back from the end, because the length of compressed screen data is not fixed.
        const std::size_t xbin_bytes = file.size() - 129;
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 11),
                  testing::xbin_header(80, 25, 16, c.flags));
        EXPECT_EQ(Bytes(file.begin() + 11, file.begin() + 59), palette);
        EXPECT_EQ(Bytes(file.begin() + 59, file.begin() + 4155), font);
        // The screen data is checked by reading it back, not byte by byte, so the test does not
        // depend on how the compressor splits its runs.
        const XbinReading reading = read_xbin(file);
        ASSERT_EQ(reading.problem, "");
        EXPECT_EQ(Bytes(reading.screen.begin(), reading.screen.end()), c.screen);
        expect_record_frame(file, xbin_bytes);
        EXPECT_EQ(file[xbin_bytes + 1 + 94], 6) << "data type: XBin";
        EXPECT_EQ(file[xbin_bytes + 1 + 95], 0) << "file type";
        EXPECT_EQ(file[xbin_bytes + 1 + 105], 0) << "flags";
        EXPECT_EQ(text_of(file, xbin_bytes + 1 + 106, 22), std::string(22, '\0')) << "font name";
    }
}

TEST(ShowExport, BinaryTextWithARecordOfHowItIsShown) {
    const Bytes screen = testing::every_character_screen(9);
    struct Case {
        int cell_width;
        Bit7 bit7;
        std::uint8_t flags; // non-blink, letter spacing, aspect ratio
    };
    // Each value is a sum: 08h in all of them, 04h for 9-pixel cells or 02h for 8-pixel ones, and
    // 01h for bright backgrounds. So 8 pixels with bright backgrounds give 08h + 02h + 01h = 0Bh.
    const Case cases[] = {
        {9, Bit7::Blink, 0x0C},
        {8, Bit7::Blink, 0x0A},
        {9, Bit7::BrightBackground, 0x0D},
        {8, Bit7::BrightBackground, 0x0B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const Bytes file =
            exported(screen, {.sauce = "OUT", .cell_width = c.cell_width, .bit7 = c.bit7});
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4000), screen);
        expect_record_frame(file, 4000);
        EXPECT_EQ(file[4001 + 94], 5) << "data type: binary text";
        // The field holds 80 / 2 = 40.
        EXPECT_EQ(file[4001 + 95], 40) << "file type: half the width";
        EXPECT_EQ(file[4001 + 105], c.flags);
        // Padded with zeros to 22 bytes, unlike the title, which is padded with spaces.
        EXPECT_EQ(text_of(file, 4001 + 106, 22), "IBM VGA" + std::string(15, '\0'));
    }
    // From a text screen image, the screen behind its header.
    const Bytes from_image = exported(testing::text_screen_image(screen), {.sauce = "OUT"});
    EXPECT_EQ(Bytes(from_image.begin(), from_image.begin() + 4000), screen);
}

TEST(ShowExport, TheTitleIsTheFilesNameWithoutItsDirectories) {
    const Bytes screen = testing::screen_bytes(1);
    const TempDir dir;
    std::filesystem::create_directory(dir / "SUB");
    dir.write("SUB/SCREEN.BIN", screen);
    // A real directory is used for the path with a slash; the record then carries the host's own
    // date, so only the title is compared.
    HostOs os(dir.path().string());
    run_show(os, {.file = "SUB/SCREEN.BIN", .sauce = "OUT"});
    EXPECT_EQ(text_of(dir.read("OUT"), 4001 + 7, 35), "SCREEN.BIN" + std::string(25, ' '));
    const std::string long_name(40, 'n');
    const Bytes file = exported(screen, {.xb = "OUT"}, long_name);
    // The record is found from the end of the file, as the XBin data before it varies in length;
    // 40 letters are cut to 35.
    EXPECT_EQ(text_of(file, file.size() - 128 + 7, 35), std::string(35, 'n'));
    // Code page 437 text, cut at 35 characters: 2-byte UTF-8 letters, which a
    // cut at 35 bytes would split, come out one byte each.
    std::string accented;
    for (int i = 0; i < 36; ++i) {
        accented += "\u00E9"; // one byte, 82h, in code page 437
    }
    // The first character is not in code page 437 and becomes one "?", leaving room for 34 of the
    // 36 letters. Cutting the UTF-8 at 35 bytes first would keep 3 + 16 * 2 bytes, only 17
    // characters.
    const Bytes from_utf8 = exported(screen, {.sauce = "OUT"}, "\u65E5" + accented);
    EXPECT_EQ(text_of(from_utf8, 4001 + 7, 35), "?" + std::string(34, '\x82'));
}

} // namespace
} // namespace screenlift
