// Text screens through text-art editors, with the built binary: the edit
// loop (lift, export, edit, pack back, lift again), the XBin as an
// independent reader (Debian's ansilove) draws it, the date its record
// carries, and what wrong use and bad files print and leave.

#include "tests/support/fixtures.h"
#include "tests/support/netpbm.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace screenlift::testing {
namespace {

constexpr std::string_view kAnsilove = ANSILOVE;
constexpr std::size_t kXbinCells = 11 + 48 + 4096; // header, palette and font before the cells

BinaryRun run(const TempDir& dir, const std::vector<std::string>& args = {}) {
    return run_binary(dir.path(), with_args(args));
}

// A lift: its progress lines only.
void expect_lift(const BinaryRun& result) {
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, "");
}

void expect_quiet_success(const BinaryRun& result) {
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

std::string local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// A screen with all 256 characters and random attributes keeps an XBin's
// cells raw, so that the test can edit them in place as an editor would.
TEST(TextArtBinary, TheEditLoopGivesTheEditBack) {
    const TempDir dir;
    const Bytes lifted = every_character_screen(40);
    dir.write("4MSC0000.BIN", text_screen_image(lifted));
    expect_lift(run(dir));
    ASSERT_EQ(dir.read("4SCREEN0.BIN"), lifted);

    const std::string before = local_date();
    expect_quiet_success(run(dir, {"show", "--xb", "4SCREEN0.XB", "4SCREEN0.BIN"}));
    expect_quiet_success(run(dir, {"show", "--sauce", "4SCREEN0.SAU", "--ice", "4SCREEN0.BIN"}));
    const std::string after = local_date();

    // The edit: cell 1000 becomes a white-on-blue '@' in the XBin, cell 1999
    // a red 'Z' in the binary text.
    Bytes xbin = dir.read("4SCREEN0.XB");
    ASSERT_EQ(xbin.size(), kXbinCells + 4000 + 129);
    ASSERT_EQ(xbin[10] & 0x04, 0) << "raw cells";
    xbin[kXbinCells + 2000] = '@';
    xbin[kXbinCells + 2001] = 0x1F;
    dir.write("4SCREEN0.XB", xbin);
    Bytes binary_text = dir.read("4SCREEN0.SAU");
    ASSERT_EQ(binary_text.size(), 4000U + 129);
    binary_text[3998] = 'Z';
    binary_text[3999] = 0x04;
    dir.write("4SCREEN0.SAU", binary_text);
    Bytes edited = lifted;
    edited[2000] = '@';
    edited[2001] = 0x1F;

    // Each record carries the name and today's date.
    for (const Bytes* file : {&xbin, &binary_text}) {
        const std::string record(file->end() - 128, file->end());
        EXPECT_EQ(record.substr(0, 42), "SAUCE004SCREEN0.BIN" + std::string(23, ' '));
        const std::string date = record.substr(82, 8);
        EXPECT_TRUE(date == before || date == after) << date;
    }

    expect_quiet_success(run(dir, {"pack", "4SCREEN0.XB", "4MSC0000.BIN"}));
    EXPECT_EQ(dir.read("4MSC0000.BIN"), text_screen_image(edited));
    expect_lift(run(dir));
    EXPECT_EQ(dir.read("4SCREEN0.BIN"), edited);

    // The binary text was exported before the XBin's edit came back.
    expect_quiet_success(run(dir, {"pack", "--bare", "4SCREEN0.SAU", "1SCREEN0.BIN"}));
    Bytes edited_bare = lifted;
    edited_bare[3998] = 'Z';
    edited_bare[3999] = 0x04;
    EXPECT_EQ(dir.read("1SCREEN0.BIN"), edited_bare);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"1SCREEN0.BIN", "4MSC0000.BIN", "4SCREEN0.BIN",
                                                     "4SCREEN0.SAU", "4SCREEN0.XB"}));
}

// SOURCE_DATE_EPOCH gives the record's date, in UTC whatever the time
// zone, so that an export is made again byte for byte; a value that is no
// count of seconds is refused before anything is written.
TEST(TextArtBinary, SourceDateEpochGivesTheRecordsDate) {
    const TempDir dir;
    dir.write("S.BIN", screen_bytes(2));
    auto with_epoch = [&](const std::string& epoch, const std::vector<std::string>& args) {
        // The last second of 2000-02-29 in UTC is 1 March where the clock is
        // 14 hours ahead.
        std::vector<std::string> words = {"SOURCE_DATE_EPOCH=" + epoch, "TZ=UTC-14",
                                          SCREENLIFT_BINARY};
        words.insert(words.end(), args.begin(), args.end());
        return run_binary(dir.path(), other_program("/usr/bin/env", words));
    };
    for (const char* option : {"--xb", "--sauce"}) {
        SCOPED_TRACE(option);
        expect_quiet_success(with_epoch("951868799", {"show", option, "A", "S.BIN"}));
        const Bytes first = dir.read("A");
        ASSERT_GE(first.size(), 128U);
        const std::size_t date = first.size() - 128 + 82;
        EXPECT_EQ(std::string(first.begin() + static_cast<std::ptrdiff_t>(date),
                              first.begin() + static_cast<std::ptrdiff_t>(date + 8)),
                  "20000229");
        expect_quiet_success(with_epoch("951868799", {"show", option, "B", "S.BIN"}));
        EXPECT_EQ(dir.read("B"), first);

        const BinaryRun refused = with_epoch("tomorrow", {"show", option, "C", "S.BIN"});
        EXPECT_EQ(refused.exit_status, 2) << describe(refused);
        EXPECT_EQ(refused.err, "screenlift: SOURCE_DATE_EPOCH: tomorrow is not a count of "
                               "seconds since 1970-01-01 00:00:00 UTC (0 to 253402300799)\n");
        EXPECT_FALSE(dir.exists("C"));
        // A PNG records no date: the variable is not looked at.
        expect_quiet_success(with_epoch("tomorrow", {"show", "--png", "C.png", "S.BIN"}));
        dir.write("A", Bytes{});
        dir.write("B", Bytes{});
    }
}

// ansilove draws XBin backgrounds bright whatever the flag says, and with
// the file's own palette and font, so the --ice export drawn by it is the
// 8-dot --ice picture of show, pixel for pixel. A busy screen keeps the
// cells raw; one of lines and letters compresses, with every kind of run.
TEST(TextArtBinary, AnsiloveDrawsTheXbinAsShowDrawsIt) {
    if (kAnsilove.empty() || kAnsilove.ends_with("-NOTFOUND")) {
        GTEST_SKIP() << "ansilove is not installed (Debian package ansilove)";
    }
    Bytes drawn(4000);
    for (std::size_t cell = 0; cell < 2000; ++cell) {
        const std::size_t row = cell / 80;
        const std::size_t column = cell % 80;
        drawn[2 * cell] = static_cast<std::uint8_t>(row % 3 == 0 ? 0xC4 : 'A' + column % 26);
        const std::size_t attribute = row == 23      ? column * 3 + 1
                                      : row % 2 == 0 ? 0x9E
                                      : row % 3 == 0 ? 0xF0 + column % 16
                                                     : 0xF0 + column / 8;
        drawn[2 * cell + 1] = static_cast<std::uint8_t>(attribute);
    }
    for (const bool compressed : {false, true}) {
        const Bytes screen = compressed ? drawn : every_character_screen(41);
        const TempDir dir;
        dir.write("SCREEN.BIN", screen);
        expect_quiet_success(run(dir, {"show", "--xb", "SCREEN.XB", "--ice", "SCREEN.BIN"}));
        EXPECT_EQ((dir.read("SCREEN.XB").at(10) & 0x04) != 0, compressed);
        expect_quiet_success(
            run(dir, {"show", "--png", "show.png", "--cell", "8", "--ice", "SCREEN.BIN"}));
        const BinaryRun drawing = run_binary(
            dir.path(), other_program(std::string(kAnsilove),
                                      {"-q", "-o", (dir / "ansilove.png").string(), "SCREEN.XB"}));
        ASSERT_EQ(drawing.exit_status, 0) << describe(drawing);
        const RgbPicture theirs = decode_with_netpbm(PNGTOPNM, (dir / "ansilove.png").string());
        const RgbPicture ours = decode_with_netpbm(PNGTOPNM, (dir / "show.png").string());
        ASSERT_EQ(theirs.error, "");
        ASSERT_EQ(ours.error, "");
        EXPECT_EQ(theirs.width, 640U);
        EXPECT_EQ(theirs.height, 400U);
        EXPECT_EQ(theirs.width, ours.width);
        EXPECT_EQ(theirs.height, ours.height);
        EXPECT_TRUE(theirs.pixels == ours.pixels);
    }
}

// Wrong use: the problem and the usage, exit status 2; a bad file: one line,
// exit status 1; nothing written either way. A look other than the VGA's:
// taken, with one line.
TEST(TextArtBinary, WrongUseBadFilesAndNotes) {
    const Bytes cells = screen_bytes(6);
    Bytes palette(48, 63);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err; // its first line
        bool written = false;
    };
    const std::vector<Case> cases = {
        {{"pack", "--bare", "--bare", "IN.XB", "OUT"}, 2, "screenlift pack: --bare given twice"},
        {{"pack", "--bare", "IN.BMP", "OUT"},
         2,
         "screenlift pack: --bare is for text screens, and IN.BMP is a BMP picture"},
        {{"pack", "WIDE.XB", "OUT"},
         1,
         "screenlift: WIDE.XB: an XBin of 80x50 cells; expected 80x25"},
        {{"show", "--xb", "OUT", "--sauce", "OUT2", "IN.BIN"},
         2,
         "screenlift show: --xb and --sauce exclude each other"},
        {{"pack", "--bare", "IN.XB", "OUT"},
         0,
         "screenlift: IN.XB: its palette is not the VGA's; the game will draw the cells with its "
         "own colours",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const TempDir dir;
        dir.write("IN.BIN", cells);
        dir.write("IN.XB", xbin_header(80, 25, 16, 0x01) + palette + cells);
        dir.write("WIDE.XB", xbin_header(80, 50, 16, 0) + cells + cells);
        BmpLayout layout;
        layout.width = 8;
        layout.height = 1;
        layout.pixels = Bytes(8, 1);
        dir.write("IN.BMP", one_bit_bmp(layout));
        const std::vector<std::string> before = dir.names();
        const BinaryRun result = run(dir, c.args);
        EXPECT_EQ(result.exit_status, c.status) << describe(result);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.err);
        if (c.status != 2) {
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line";
        }
        if (c.written) {
            EXPECT_EQ(dir.read("OUT"), cells);
        } else {
            EXPECT_EQ(dir.names(), before);
        }
    }
}

} // namespace
} // namespace screenlift::testing
