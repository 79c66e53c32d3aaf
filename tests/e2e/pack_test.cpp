// `screenlift pack` through the built binary: the edit loop a modder runs
// (lift, edit, pack, lift again gives the edit back), and what wrong use and
// bad input print and leave.

#include "formats/bmp_reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace screenlift::testing {
namespace {

// Only the signal test needs this path, because there strace is the program started and the tool
// is one of its arguments; the other tests reach the tool through run().
constexpr const char* kBinary = SCREENLIFT_BINARY;

// A 320x200 picture with a slanted bar in every row, as runs.
Bytes sample_picture() {
    // Each row is three runs (clear, set, clear) that must add up to the width: start + 10 + (310
    // - start) = 320. Row 57 has start 7, so it is 7 clear pixels, 10 set and 303 clear. Where r
    // is a multiple of 50 the first run is 0, which makes the row begin with a set pixel.
    std::vector<std::vector<std::uint16_t>> rows;
    for (std::uint16_t r = 0; r < 200; ++r) {
        const auto start = static_cast<std::uint16_t>(r % 50);
        rows.push_back({start, 10, static_cast<std::uint16_t>(310 - start)});
    }
    return run_length_picture(320, rows);
}

// With no arguments this is the lifting run over the whole directory; the pack command is chosen
// by passing "pack" first. File names in args are relative to dir, where the tool is run.
BinaryRun run(const TempDir& dir, const std::vector<std::string>& args = {}) {
    return run_binary(dir.path(), with_args(args));
}

TEST(PackBinary, TheEditLoopGivesTheEditBack) {
    TempDir dir;
    dir.write("HEADER.000", bmp_template());
    dir.write("4MSC0001.BIN", sample_picture());
    dir.write("4MSC0000.BIN", text_screen_image(screen_bytes(4)));
    const BinaryRun lift = run(dir);
    ASSERT_EQ(lift.exit_status, 0) << describe(lift);
    // Taken after the lift, so the list already holds the output files; packing over existing
    // names must leave it unchanged.
    const std::vector<std::string> lifted = dir.names();

    // Edit the BMP as an editor would: set a block of pixels and clear
    // another, in the file's own bottom-up rows.
    Bytes bmp = dir.read("4MSC0001.BMP");
    // One row is 320 / 8 = 40 bytes, already a multiple of 4, so BMP row padding adds nothing.
    // Another width could need padding here.
    constexpr std::size_t kStride = 40;
    const auto set_pixel = [&](std::size_t x, std::size_t y, bool on) {
        // The pixel data starts at 62: a 14-byte file header, a 40-byte info header and two 4-byte
        // palette entries. Row 199 is stored first. Pixel (200, 100) is in byte 62 + 99 * 40 + 25
        // = 4047, and as 200 % 8 is 0 its bit is 0x80, the leftmost.
        const std::size_t at = 62 + (199 - y) * kStride + x / 8;
        const auto bit = static_cast<std::uint8_t>(0x80U >> (x % 8));
        bmp[at] = static_cast<std::uint8_t>(on ? bmp[at] | bit : bmp[at] & ~bit);
    };
    // Clearing columns 0 to 29 cuts into the slanted bars: row 100 loses its whole bar (columns 0
    // to 9), and row 125 keeps only columns 30 to 34. The block at 200 to 259 lies where no bar
    // reaches, so both directions of change are tested.
    for (std::size_t y = 100; y < 140; ++y) {
        for (std::size_t x = 0; x < 320; ++x) {
            if (x >= 200 && x < 260) {
                set_pixel(x, y, true);
            } else if (x < 30) {
                set_pixel(x, y, false);
            }
        }
    }
    dir.write("4MSC0001.BMP", bmp);
    // Decoded before packing, as the expected value for the end of the test. Comparing pixels
    // leaves the relifted file free to differ in bytes that do not affect the picture.
    const BmpReading edited = read_bmp(bmp);
    ASSERT_TRUE(edited.ok()) << edited.problem;

    // And the screen: a new first line.
    Bytes screen = dir.read("4SCREEN0.BIN");
    // 160 bytes are 80 cells of two bytes each. The letter depends on the cell, (i / 2) % 26, so
    // cell 26 starts again at 'A'.
    for (std::size_t i = 0; i < 160; i += 2) {
        screen[i] = static_cast<std::uint8_t>('A' + i / 2 % 26);
        screen[i + 1] = 0x1E;
    }
    dir.write("4SCREEN0.BIN", screen);

    for (const auto& [from, to] :
         {std::pair{"4MSC0001.BMP", "4MSC0001.BIN"}, std::pair{"4SCREEN0.BIN", "4MSC0000.BIN"}}) {
        const BinaryRun pack = run(dir, {"pack", from, to});
        EXPECT_EQ(pack.exit_status, 0) << describe(pack);
        EXPECT_EQ(pack.out, "");
        EXPECT_EQ(pack.err, "");
    }
    EXPECT_EQ(dir.names(), lifted); // no temporary left behind

    // This run lifts from the packed .BIN files, so the edits can only match below if pack carried
    // them into those files.
    const BinaryRun again = run(dir);
    ASSERT_EQ(again.exit_status, 0) << describe(again);
    const BmpReading relifted = read_bmp(dir.read("4MSC0001.BMP"));
    ASSERT_TRUE(relifted.ok()) << relifted.problem;
    EXPECT_EQ(relifted.picture.width, 320);
    EXPECT_EQ(relifted.picture.height, 200);
    EXPECT_EQ(relifted.picture.pixels, edited.picture.pixels);
    EXPECT_EQ(dir.read("4SCREEN0.BIN"), screen);
}

TEST(PackBinary, WrongUseShowsTheUsageAndTouchesNothing) {
    TempDir dir;
    dir.write("IN.BIN", screen_bytes(1));
    const std::vector<std::vector<std::string>> wrong = {
        {"pack"},
        {"pack", "IN.BIN"},
        {"pack", "IN.BIN", "OUT.BIN", "MORE"},
        {"pack", "--force", "--force", "IN.BIN", "OUT.BIN"},
        {"pack", "-", "IN.BIN", "OUT.BIN"}};
    for (const auto& args : wrong) {
        SCOPED_TRACE(args.size());
        const BinaryRun result = run(dir, args);
        EXPECT_EQ(result.exit_status, 2) << describe(result);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("screenlift pack: ", 0), 0U) << result.err;
        EXPECT_NE(result.err.find("usage: screenlift pack [--bare] [--force] FILE [OUT]"),
                  std::string::npos);
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"IN.BIN"});

    const BinaryRun help = run(dir, {"pack", "--help"});
    EXPECT_EQ(help.exit_status, 0) << describe(help);
    EXPECT_EQ(help.out.rfind("usage: screenlift pack [--bare] [--force] FILE [OUT]\n", 0), 0U);
    const BinaryRun run_help = run(dir, {"--help"});
    EXPECT_NE(run_help.out.find("screenlift pack"), std::string::npos);

    // After "--" a name may start with a dash.
    dir.write("-screen", screen_bytes(2));
    const BinaryRun dashed = run(dir, {"pack", "--", "-screen", "-out"});
    EXPECT_EQ(dashed.exit_status, 0) << describe(dashed);
    EXPECT_EQ(dir.read("-out"), text_screen_image(screen_bytes(2)));
}

TEST(PackBinary, BadInputIsOneLineOnStandardErrorAndNoOut) {
    TempDir dir;
    BmpLayout layout;
    layout.width = 8;
    layout.height = 1;
    layout.pixels = Bytes(8, 1);
    Bytes two_bit = one_bit_bmp(layout);
    two_bit[28] = 2;
    dir.write("TWO.BMP", two_bit);
    const BinaryRun result = run(dir, {"pack", "TWO.BMP", "OUT.BIN"});
    EXPECT_EQ(result.exit_status, 1) << describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "screenlift: TWO.BMP: a 2-bit BMP; expected 1, 4, 8, 16, 24 or 32 bits a pixel\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"TWO.BMP"});
}

// What OUT leads to tells whether it may be replaced; the link is replaced.
TEST(PackBinary, OutThatIsALinkIsReplacedNotWrittenThrough) {
    TempDir dir;
    TempDir outside;
    outside.write("precious", std::string("keep me"));
    std::filesystem::create_symlink(outside / "precious", dir / "OUT.BIN");
    dir.write("SCREEN.BIN", screen_bytes(3));
    const BinaryRun refused = run(dir, {"pack", "SCREEN.BIN", "OUT.BIN"});
    EXPECT_EQ(refused.exit_status, 1) << describe(refused);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "OUT.BIN"));
    const BinaryRun result = run(dir, {"pack", "--force", "SCREEN.BIN", "OUT.BIN"});
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "OUT.BIN"));
    EXPECT_EQ(dir.read("OUT.BIN"), text_screen_image(screen_bytes(3)));
    EXPECT_EQ(outside.read("precious"), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
}

// A signal while OUT is being written (strace delivers it as the temporary
// file is synced, or as it is closed): the command ends by the signal, OUT
// is as it was and no temporary is left.
TEST(PackBinary, CtrlCWhileWritingLeavesOutAsItWas) {
    if (!std::filesystem::exists("/usr/bin/strace")) {
        GTEST_SKIP() << "no strace";
    }
    for (const char* call : {"fsync", "close"}) {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(call) + " " + std::to_string(signal_number));
            TempDir dir;
            dir.write("SCREEN.BIN", screen_bytes(5));
            dir.write("OUT.BIN", std::string("old"));
            // The first close is the temporary's: the input stays open until
            // OUT is replaced.
            RunOptions options = other_program(
                "/usr/bin/strace",
                {"-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
                 std::string("inject=") + call + ":signal=" + std::to_string(signal_number) +
                     ":when=1",
                 kBinary, "pack", "--force", "SCREEN.BIN", "OUT.BIN"});
            options.timeout_ms = 60000;
            const BinaryRun result = run_binary(dir.path(), options);
            EXPECT_EQ(result.signal, signal_number) << describe(result);
            EXPECT_EQ(dir.read("OUT.BIN"), Bytes({'o', 'l', 'd'}));
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"OUT.BIN", "SCREEN.BIN"}));
        }
    }
}

} // namespace
} // namespace screenlift::testing
