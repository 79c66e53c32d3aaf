// `screenlift show` as a user runs it: every pixel of its PNGs as netpbm's
// decoder reads them, every cell of its terminal text as tmux shows it, and
// what it does with bad input and wrong use.

#include "cli/usage.h"
#include "formats/bmp_reader.h"
#include "look/cell_colours.h"
#include "look/code_page_437.h"
#include "look/glyph_table.h"
#include "tests/support/fixtures.h"
#include "tests/support/netpbm.h"
#include "tests/support/png_readers.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_cells.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace screenlift::testing {
namespace {

// The build passes this path in as a macro. Tests that reach the tool through sh, tmux or strace
// have to put it into their own command line.
constexpr const char* kBinary = SCREENLIFT_BINARY;

// What the BMP reader says of a file it does not take.
std::string read_bmp_problem(const Bytes& file) {
    // BadFiles builds one expected message from this, so the command is held to the reader's own
    // wording and the text isn't repeated in the test.
    return read_bmp(file).problem;
}

// The directory is the working directory of the run, so tests name their files without a path. The
// arguments come by value because "show" is put in front of them.
BinaryRun show(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "show");
    return run_binary(dir.path(), with_args(args));
}

// All 256 characters in turn, over random attributes.
Bytes random_screen(unsigned seed) {
    // The standard fixes the sequence of mt19937 for a given seed, so a failing screen comes back
    // the same in the next run.
    std::mt19937 random(seed);
    Bytes screen(kScreenBytes);
    // The cast to a byte wraps: cell 256 holds character 0 again, and the 2000 cells go through
    // the whole character set seven times and part of an eighth.
    for (std::size_t cell = 0; cell < kScreenBytes / 2; ++cell) {
        screen[cell * 2] = static_cast<std::uint8_t>(cell);
        screen[cell * 2 + 1] = static_cast<std::uint8_t>(random());
    }
    return screen;
}

// Packs a palette entry as 0xRRGGBB, the form the decoded pixels are compared in: red AA, green
// 55, blue 00 gives 0xAA5500. at() throws for an index past the palette instead of reading beyond
// it.
std::uint32_t vga(unsigned index) {
    const Rgb& colour = kVgaColours.at(index);
    return std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
}

// The colours a cell's attribute gives, worked out here from the bits.
struct Expected {
    std::uint32_t foreground;
    std::uint32_t background;
    bool blinks;
};

// Bit 7 is either the blink bit or the top bit of the background, never both. Attribute 0x9E has
// foreground 14; with ice its background is 9 and it stands still, without ice the background is 1
// and it blinks.
Expected expected_colours(std::uint8_t attribute, bool ice) {
    return {vga(attribute & 0x0FU), vga(ice ? attribute >> 4 : (attribute >> 4) & 0x07U),
            !ice && (attribute & 0x80) != 0};
}

// Every pixel of the decoded PNG against the glyph table and the palette.
void expect_screen_pixels(const RgbPicture& picture, const Bytes& screen, int cell_width,
                          bool ice) {
    // The ASSERT macros need a function that returns void, and they leave this helper alone, not
    // the test that called it. Error and size are checked before the loops, which index the
    // picture and the screen by them.
    const GlyphTable& glyphs = cell_width == 9 ? kGlyphs9 : kGlyphs8;
    ASSERT_EQ(picture.error, "");
    ASSERT_EQ(picture.width, 80U * static_cast<unsigned>(cell_width));
    ASSERT_EQ(picture.height, 400U);
    for (std::size_t y = 0; y < picture.height; ++y) {
        for (std::size_t x = 0; x < picture.width; ++x) {
            const std::size_t cell = y / 16 * 80 + x / static_cast<std::size_t>(cell_width);
            const std::uint8_t character = screen[cell * 2];
            const Expected colours = expected_colours(screen[cell * 2 + 1], ice);
            const bool dot =
                glyphs.dot(character, static_cast<int>(x) % cell_width, static_cast<int>(y % 16));
            // Stops at the first wrong pixel; going on could print a failure for each of the
            // 288000 pixels of a 9-dot screen.
            ASSERT_EQ(picture.at(x, y), dot ? colours.foreground : colours.background)
                << "pixel " << x << "," << y << " (character " << int{character} << ")";
        }
    }
}

TEST(ShowPng, EveryPixelOfAScreen) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int cell_width;
        bool ice;
        bool as_image; // the screen in a text screen image
    };
    // The cell width is given in both spellings, "--cell 8" and "--cell=8", and the first case
    // leaves it out to pin the default of 9 dots.
    const Case cases[] = {
        {"9-dot cells", {}, 9, false, false},
        {"8-dot cells", {"--cell", "8"}, 8, false, false},
        {"9-dot, bright backgrounds", {"--ice"}, 9, true, false},
        {"8-dot, bright backgrounds, image", {"--cell=8", "--ice"}, 8, true, true},
        {"9-dot, image", {"--cell", "9"}, 9, false, true},
    };
    // A new seed for each case gives it other attributes, so the cases together try more colour
    // pairs.
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const Bytes screen = random_screen(seed++);
        dir.write("SCREEN.BIN", c.as_image ? text_screen_image(screen) : screen);
        std::vector<std::string> args{"--png", "out.png"};
        // The options go between OUT and FILE, so the parser has to take them after --png has had
        // its name.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.emplace_back("SCREEN.BIN");
        const BinaryRun run = show(dir, args);
        ASSERT_EQ(run.exit_status, 0) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        // The whole listing is compared, so a temporary file left beside the PNG fails the test
        // too.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"SCREEN.BIN", "out.png"}));
        const Bytes png = dir.read("out.png");
        // A PNG starts with 8 bytes of signature, then 8 of chunk length and type, then 4 each of
        // width and height. That puts the bit depth at byte 24 and the colour type at 25. Four
        // bits are enough to index 16 colours.
        ASSERT_GT(png.size(), 25U);
        EXPECT_EQ(png[24], 4) << "bit depth";
        EXPECT_EQ(png[25], 3) << "colour type: palette";
        expect_screen_pixels(decode_png((dir / "out.png").string()), screen, c.cell_width, c.ice);
    }
}

TEST(ShowPng, BmpsKeepTheirSizeAndColours) {
    // A width of 33 is one pixel past a 32-bit boundary: a BMP row then takes 5 bytes of pixels
    // and is padded to 8. Rows stored top-down and two colours that aren't black and white add to
    // what could go wrong.
    BmpLayout odd;
    odd.width = 33;
    odd.height = 7;
    odd.rows = BmpLayout::Rows::TopDown;
    odd.palette = {0xA800A8, 0x102030};
    std::mt19937 random(5);
    for (int i = 0; i < odd.width * odd.height; ++i) {
        odd.pixels.push_back(static_cast<std::uint8_t>(random() & 1));
    }
    // The second layout has rows of exactly 40 bytes, with no padding, stored bottom-up, so the
    // two layouts cover both row orders.
    BmpLayout wide = odd;
    wide.width = 320;
    wide.height = 200;
    wide.rows = BmpLayout::Rows::BottomUp;
    wide.palette = {0x000000, 0x545454}; // as the run writes episode 4's
    // The copy brought the 231 pixels of the small picture along. Left in, they would shift the
    // whole new pattern.
    wide.pixels.clear();
    for (int i = 0; i < wide.width * wide.height; ++i) {
        // Runs of seven pixels that move from row to row, so a flipped or shifted picture doesn't
        // match by chance. In the first row pixels 0 to 6 are set, 7 to 20 are clear and 21 to 27
        // are set again.
        wide.pixels.push_back(static_cast<std::uint8_t>((i / 7 + i / 320) % 3 == 0));
    }
    for (const BmpLayout* layout : {&odd, &wide}) {
        SCOPED_TRACE(layout->width);
        const TempDir dir;
        dir.write("PICTURE.BMP", one_bit_bmp(*layout));
        const BinaryRun run = show(dir, {"--png", "out.png", "PICTURE.BMP"});
        ASSERT_EQ(run.exit_status, 0) << describe(run);
        // The reference is a separate decoder reading the same BMP, so a mistake in the tool's own
        // reader can't hide on both sides of the comparison.
        const RgbPicture bmp = decode_with_netpbm(BMPTOPNM, (dir / "PICTURE.BMP").string());
        const RgbPicture png = decode_png((dir / "out.png").string());
        ASSERT_EQ(bmp.error, "");
        ASSERT_EQ(png.error, "");
        EXPECT_EQ(png.width, static_cast<std::size_t>(layout->width));
        EXPECT_EQ(png.height, static_cast<std::size_t>(layout->height));
        EXPECT_EQ(png.pixels, bmp.pixels);
    }
}

// Every side the BMP reader takes is drawn, past any limit a PNG library
// sets by default (a million pixels), and only the tool speaks: nothing on
// standard error.
TEST(ShowPng, EverySideTheReaderTakes) {
    // One long side at a time, which keeps the picture at 1000001 pixels: just past the million,
    // and small enough for the product to fit an int.
    for (const auto& [width, height] : {std::pair{1, 1000001}, std::pair{1000001, 1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        BmpLayout layout;
        layout.width = width;
        layout.height = height;
        layout.palette = {0x0000AA, 0xFFFF55};
        std::mt19937 random(static_cast<unsigned>(width));
        for (int i = 0; i < width * height; ++i) {
            layout.pixels.push_back(static_cast<std::uint8_t>(random() & 1U));
        }
        const TempDir dir;
        dir.write("TALL.BMP", one_bit_bmp(layout));
        const BinaryRun run = show(dir, {"--png", "out.png", "TALL.BMP"});
        ASSERT_EQ(run.exit_status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        const RgbPicture png = decode_png((dir / "out.png").string());
        ASSERT_EQ(png.error, "");
        ASSERT_EQ(png.width, static_cast<std::size_t>(width));
        ASSERT_EQ(png.height, static_cast<std::size_t>(height));
        // With a side of one pixel, index i is simply the place along the other side, so the PNG's
        // pixels can be held against the layout's without a decoder for the BMP.
        for (std::size_t i = 0; i < layout.pixels.size(); ++i) {
            ASSERT_EQ(png.pixels[i], layout.palette.at(layout.pixels[i])) << "pixel " << i;
        }
    }
}

// Every screen and BMP a run writes, and the text screen images it reads,
// can be shown: the screens both ways.
TEST(Show, EveryFileTheRunWrites) {
    const TempDir dir;
    // The order matters: the sample directory is filled first, then the tool runs there without
    // arguments and adds its own files, and only then is the directory listed.
    ASSERT_EQ(run_binary("/", other_program(MAKE_SAMPLE_DIR, {dir.path().string()})).exit_status,
              0);
    ASSERT_EQ(run_binary(dir.path()).exit_status, 0);
    // The PNGs go to a directory of their own, so they don't mix with the files under test.
    const TempDir out;
    int shown = 0;
    for (const std::string& name : dir.names()) {
        const bool bmp = name.ends_with(".BMP");
        // These two share the .BIN ending with the screens but can't be shown, so they are picked
        // out by name.
        const bool picture_list = name.ends_with("MSC0001.BIN") || name.ends_with("MSC0002.BIN");
        const bool screen = name.ends_with(".BIN") && !picture_list;
        if (!bmp && !screen) {
            continue;
        }
        SCOPED_TRACE(name);
        ++shown;
        const std::string input = (dir / name).string();
        const BinaryRun png = show(out, {"--png", name + ".png", input});
        ASSERT_EQ(png.exit_status, 0) << describe(png);
        EXPECT_EQ(decode_png((out / (name + ".png")).string()).error, "");
        if (bmp) {
            // A BMP has no terminal form, so its check ends here. Its pixels are compared in full,
            // while for the screens it is enough that the PNG decodes, as EveryPixelOfAScreen
            // checks their drawing.
            EXPECT_EQ(decode_png((out / (name + ".png")).string()).pixels,
                      decode_with_netpbm(BMPTOPNM, input).pixels);
            continue;
        }
        const BinaryRun text = show(out, {input});
        ASSERT_EQ(text.exit_status, 0) << describe(text);
        const ShownText read = read_terminal_text(text.out);
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.lines.size(), 25U);
    }
    // 6 screens from the executables, 6 stripped images, the 6 images, 6 BMPs.
    EXPECT_EQ(shown, 24);
}

// The terminal text as a terminal shows it: tmux runs the tool in a
// detached 80-column pane tall enough that nothing scrolls away. The shell
// prints a marker line after the tool has ended; once the pane shows it, all
// the tool wrote before it has been taken in, and the first 25 lines are
// captured with their colours. (The wait-for channel only saves polling
// while the tool runs; the marker is what orders the capture after the
// tool's bytes.)
struct Captured {
    std::string status; // the tool's exit status, as the shell printed it
    std::string cells;  // capture-pane -p -N -e of the first 25 lines
};

// The file name is pasted between single quotes in a shell script, which a caller can use to pass
// an option as well. Failures are recorded with EXPECT, since ASSERT can't be used in a function
// that returns a value and would skip the kill-server at the end.
Captured show_in_tmux(const TempDir& dir, const std::string& file) {
    static int sessions = 0;
    // The process id keeps test programs running side by side apart, and the counter does so for
    // calls within one program. Each call thus has a tmux server to itself, which kill-server can
    // end without touching another.
    const std::string socket =
        "screenlift-show-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    constexpr std::string_view kMarker = "#shown";
    // The status is stored before the marker is printed, so a visible marker means the file is
    // complete. The marker has no newline and stays on the last line looked at. The sleep keeps
    // the pane open for the capture.
    const std::string script = "'" + std::string(kBinary) + "' show '" + file +
                               "'; echo $? > status; printf '" + std::string(kMarker) +
                               "'; tmux -L " + socket + " wait-for -S ended; exec sleep 600";
    // -u and -f /dev/null: UTF-8 whatever the locale, and no user settings.
    const std::vector<std::string> tmux{"-u", "TMUX", "LC_ALL=C", "tmux",     "-u",
                                        "-L", socket, "-f",       "/dev/null"};
    auto run_tmux = [&](std::vector<std::string> args) {
        args.insert(args.begin(), tmux.begin(), tmux.end());
        return run_binary(dir.path(), other_program("/usr/bin/env", args));
    };
    Captured captured;
    // Thirty rows hold the 25 of the screen and the marker line with some to spare, and a width of
    // 80 makes a pane row one screen row.
    const BinaryRun started =
        run_tmux({"new-session", "-d", "-x", "80", "-y", "30", "-s", "show", "sh", "-c", script});
    EXPECT_EQ(started.exit_status, 0) << describe(started);
    if (started.exit_status == 0) {
        // Bounded, so that a tool that never ends fails the test instead of
        // hanging it.
        RunOptions wait = other_program("/usr/bin/env", tmux);
        wait.args.insert(wait.args.end(), {"wait-for", "ended"});
        wait.timeout_ms = 60000;
        // tmux remembers a signal sent before anyone waits, so it doesn't matter if the tool is
        // done before this call starts.
        const BinaryRun ended = run_binary(dir.path(), wait);
        EXPECT_EQ(ended.exit_status, 0) << describe(ended);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string pane;
        while (std::chrono::steady_clock::now() < deadline) {
            const BinaryRun capture =
                run_tmux({"capture-pane", "-p", "-N", "-e", "-S", "0", "-E", "25", "-t", "show"});
            if (capture.exit_status != 0) {
                ADD_FAILURE() << describe(capture);
                break;
            }
            pane = capture.out;
            // Starting at size - 2 steps over the newline that ends the capture and finds the one
            // before the last line. In "a\n#shown\n", 9 bytes long, the search starts at 7 and
            // stops at 1. The marker then counts on the last line alone, not within the screen's
            // own characters.
            const std::size_t last_line = pane.rfind('\n', pane.size() - 2);
            if (last_line != std::string::npos &&
                pane.find(kMarker, last_line) != std::string::npos) {
                // Cuts off the marker line and keeps the newline of the line before it. A
                // non-empty result is also what tells success from running out of time.
                captured.cells = pane.substr(0, last_line + 1);
                break;
            }
        }
        EXPECT_NE(captured.cells, "") << "the marker never showed:\n" << pane;
        const Bytes status = dir.read("status");
        captured.status.assign(status.begin(), status.end());
    }
    // Ends the sleeping shell and the server, after a failure as well. The result is ignored
    // because there may be no server if the session didn't start.
    run_tmux({"kill-server"});
    return captured;
}

TEST(ShowTerminal, EveryCellAsTmuxShowsIt) {
    for (const bool ice : {false, true}) {
        SCOPED_TRACE(ice ? "--ice" : "blink");
        const TempDir dir;
        const Bytes screen = random_screen(ice ? 11 : 12);
        dir.write("SCREEN.BIN", screen);
        // The quotes inside the string close and reopen those of the script, so the shell sees two
        // words, --ice and SCREEN.BIN.
        const Captured captured = show_in_tmux(dir, ice ? "--ice' 'SCREEN.BIN" : "SCREEN.BIN");
        EXPECT_EQ(captured.status, "0\n");
        const ShownText shown = read_terminal_text(captured.cells);
        ASSERT_EQ(shown.error, "");
        ASSERT_EQ(shown.lines.size(), 25U);
        for (std::size_t row = 0; row < 25; ++row) {
            ASSERT_EQ(shown.lines[row].size(), 80U) << "row " << row;
            for (std::size_t column = 0; column < 80; ++column) {
                const std::size_t cell = row * 80 + column;
                const Expected colours = expected_colours(screen[cell * 2 + 1], ice);
                // The character is expected as the Unicode one that code page 437 has for the
                // byte, since the terminal gets text and not dots.
                const ShownCell expected{kCodePage437[screen[cell * 2]], colours.foreground,
                                         colours.background, colours.blinks};
                ASSERT_EQ(shown.lines[row][column], expected)
                    << "row " << row << " column " << column;
            }
        }
    }
}

// ESC, BEL, LF and CR as characters: a terminal that got them raw would
// ring, move the cursor or start a sequence, and the lines would break.
TEST(ShowTerminal, ControlBytesShowAsSymbols) {
    Bytes screen;
    for (std::size_t cell = 0; cell < kScreenBytes / 2; ++cell) {
        const std::uint8_t controls[] = {0x1B, 0x07, 0x0A, 0x0D};
        screen.push_back(controls[cell % 4]);
        // The attribute is the next control byte in the cycle, so both bytes of a cell are tried:
        // cell 3 has character 0D and attribute 1B. As 80 is a multiple of 4, each row starts with
        // ESC.
        screen.push_back(controls[(cell + 1) % 4]);
    }
    const TempDir dir;
    dir.write("CONTROL.BIN", screen);
    const BinaryRun run = show(dir, {"CONTROL.BIN"});
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    // The raw output may hold ESC only as the start of a "[" sequence, and no other control byte
    // than the newline.
    for (std::size_t at = 0; at < run.out.size(); ++at) {
        const auto byte = static_cast<unsigned char>(run.out[at]);
        if (byte == 0x1B) {
            EXPECT_EQ(run.out.substr(at, 2), "\x1b[") << "at " << at;
        } else if (byte < 0x20 || byte == 0x7F) {
            EXPECT_EQ(byte, '\n') << "a raw control byte at " << at;
        }
    }
    const Captured captured = show_in_tmux(dir, "CONTROL.BIN");
    EXPECT_EQ(captured.status, "0\n");
    const ShownText shown = read_terminal_text(captured.cells);
    ASSERT_EQ(shown.error, "");
    ASSERT_EQ(shown.lines.size(), 25U);
    // In the order of the control bytes above: 1B, 07, 0A, 0D.
    const char32_t symbols[] = {U'\u2190', U'\u2022', U'\u25D9', U'\u266A'}; // ← • ◙ ♪
    for (std::size_t row = 0; row < 25; ++row) {
        ASSERT_EQ(shown.lines[row].size(), 80U) << "row " << row;
        for (std::size_t column = 0; column < 80; ++column) {
            EXPECT_EQ(shown.lines[row][column].character, symbols[(row * 80 + column) % 4]);
        }
    }
}

TEST(ShowTerminal, TheSameBytesToAPipeAsToAFile) {
    const TempDir dir;
    dir.write("SCREEN.BIN", random_screen(3));
    const BinaryRun to_file = show(dir, {"SCREEN.BIN"});
    // A shell pipeline ends with the status of its last command, here cat, so it is the comparison
    // of the bytes that speaks for the tool.
    const BinaryRun to_pipe = run_binary(
        dir.path(), other_program("/bin/sh", {"-c", "'" + std::string(kBinary) +
                                                        "' show SCREEN.BIN | cat; exit $?"}));
    ASSERT_EQ(to_file.exit_status, 0) << describe(to_file);
    ASSERT_EQ(to_pipe.exit_status, 0) << describe(to_pipe);
    EXPECT_EQ(to_pipe.out, to_file.out);
    EXPECT_EQ(read_terminal_text(to_file.out).lines.size(), 25U);
}

// Each kind of bad FILE or OUT: one line on standard error naming the file
// and what it is, exit status 1, nothing on standard output and no file
// written (an OUT already there keeps its bytes).
TEST(ShowErrors, BadFiles) {
    // Two endings, because --png takes a BMP as well, while the terminal, --xb and --sauce take
    // text screens alone.
    constexpr const char* kNotAScreen =
        "; expected a bare 4000-byte text screen or a text screen image (starting with FD 00 B8 "
        "00 00 A0 0F)";
    constexpr const char* kNotAScreenOrBmp =
        "; expected a bare 4000-byte text screen, a text screen image (starting with FD 00 B8 00 "
        "00 A0 0F) or a 1-bit BMP";
    constexpr const char* kPackIt = " (screenlift pack --bare makes a bare screen of it)";
    BmpLayout four_bit;
    four_bit.width = 8;
    four_bit.height = 2;
    four_bit.pixels.assign(16, 1);
    // The picture is built as a valid 1-bit BMP and then has one header byte changed, so the bit
    // depth is what the reader objects to. Byte 28 is 14 bytes of file header plus 14 into the
    // next one. The unchanged layout still serves for PICTURE.BMP.
    Bytes four_bit_bmp = one_bit_bmp(four_bit);
    four_bit_bmp[28] = 4; // bits per pixel
    struct Case {
        std::vector<std::string> args;
        std::string message; // after "screenlift: "
    };
    // Where the input is the problem, OUT is mostly old.png, which exists, so the case also shows
    // that a refused input leaves OUT alone.
    const std::vector<Case> cases = {
        {{"NOPE.BIN"}, "NOPE.BIN: cannot open it: No such file or directory"},
        {{"DIR"}, "DIR: a directory; expected a regular file"},
        {{"FIFO"}, "FIFO: a FIFO; expected a regular file"},
        {{"EMPTY.BIN"}, std::string("EMPTY.BIN: empty") + kNotAScreen},
        {{"SHORT.BIN"},
         std::string("SHORT.BIN: 3999 bytes without a text screen image's header") + kNotAScreen},
        {{"--png", "old.png", "LONG.BIN"},
         std::string("LONG.BIN: 4001 bytes without a text screen image's header") +
             kNotAScreenOrBmp},
        {{"PICTURE.BMP"},
         "PICTURE.BMP: a BMP picture; the terminal shows text screens only "
         "(draw it with --png OUT.png)"},
        {{"--png", "old.png", "FOUR.BMP"}, "FOUR.BMP: " + read_bmp_problem(four_bit_bmp)},
        {{"--xb", "old.png", "PICTURE.BMP"},
         "PICTURE.BMP: a BMP picture; an XBin holds text screens only (draw it with --png "
         "OUT.png)"},
        {{"--sauce", "old.png", "SHORT.BIN"},
         std::string("SHORT.BIN: 3999 bytes without a text screen image's header") + kNotAScreen},
        {{"SCREEN.XB"}, std::string("SCREEN.XB: an XBin") + kNotAScreen + kPackIt},
        {{"--png", "old.png", "SCREEN.SAU"},
         std::string("SCREEN.SAU: binary text with a SAUCE record") + kNotAScreenOrBmp + kPackIt},
        {{"--png", "old.png", "NARROW.BMP"},
         "NARROW.BMP: a BMP of 0 by 2 pixels; expected at least 1 by 1 for a PNG"},
        {{"--png", "old.png", "HUGE.BIN"},
         "HUGE.BIN: 16777217 bytes or more; expected at most 16777216"},
        {{"--png", "NODIR/out.png", "SCREEN.BIN"},
         "NODIR/out.png: cannot create a temporary file beside it: No such file or directory"},
        {{"--png", "DIR", "SCREEN.BIN"}, "DIR: a directory, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Each case gets a fresh directory with all the files, so nothing one case does can reach
        // the next.
        const TempDir dir;
        std::filesystem::create_directory(dir / "DIR");
        // Nothing ever writes to this FIFO. A plain open for reading would block, so the tool has
        // to look at the kind of file before it opens and waits.
        ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0600), 0);
        dir.write("EMPTY.BIN", Bytes{});
        // One byte less and, below, one byte more than the 4000 of a bare screen: the size has to
        // match exactly.
        dir.write("SHORT.BIN", Bytes(3999, 7));
        dir.write("LONG.BIN", Bytes(4001, 7));
        dir.write("SCREEN.BIN", Bytes(4000, 7));
        dir.write("SCREEN.XB", xbin_header(80, 25, 16, 0) + Bytes(4000, 7));
        SauceLayout sauce;
        dir.write("SCREEN.SAU", Bytes(4000, 7) + sauce_record(sauce));
        dir.write("PICTURE.BMP", one_bit_bmp(four_bit));
        dir.write("FOUR.BMP", four_bit_bmp);
        BmpLayout narrow = four_bit;
        // The pixels have to go along with the width, as 0 by 2 leaves none.
        narrow.width = 0;
        narrow.pixels.clear();
        dir.write("NARROW.BMP", one_bit_bmp(narrow));
        dir.write("HUGE.BIN", Bytes{});
        // 16777217 bytes, one past the limit the message names. Growing the file leaves a hole, so
        // the case costs no disk space.
        std::filesystem::resize_file(dir / "HUGE.BIN", 16 * 1024 * 1024 + 1); // sparse
        dir.write("old.png", std::string("old bytes"));
        // Taken after the last file is made, so a difference later can come only from the tool.
        const std::vector<std::string> before = dir.names();

        const BinaryRun run = show(dir, c.args);
        EXPECT_EQ(run.exit_status, 1) << describe(run);
        EXPECT_EQ(run.out, "");
        // The whole of standard error is compared, so a second line or a library's own message
        // fails the case.
        EXPECT_EQ(run.err, "screenlift: " + c.message + "\n");
        EXPECT_EQ(dir.names(), before);
        EXPECT_EQ(dir.read("old.png"), (Bytes{'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'}));
    }
}

// A signal while OUT is being written (strace delivers it as the temporary
// file is synced): the command ends by the signal, OUT is as it was and no
// temporary is left.
TEST(ShowErrors, CtrlCWhileWritingLeavesOutAsItWas) {
    if (!std::filesystem::exists("/usr/bin/strace")) {
        GTEST_SKIP() << "no strace";
    }
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        TempDir dir;
        dir.write("SCREEN.BIN", screen_bytes(5));
        dir.write("OUT.png", std::string("old"));
        // when=1 sends the signal at the first fsync and at no later one. -f follows child
        // processes too, and the trace goes to /dev/null so that it doesn't mix with the tool's
        // messages.
        RunOptions options = other_program(
            "/usr/bin/strace", {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                "inject=fsync:signal=" + std::to_string(signal_number) + ":when=1",
                                kBinary, "show", "--force", "--png", "OUT.png", "SCREEN.BIN"});
        options.timeout_ms = 60000;
        const BinaryRun result = run_binary(dir.path(), options);
        // strace ends itself by the signal that ended the program it ran, so this is how the tool
        // died. A tool that caught the signal and exited with a status would fail here.
        EXPECT_EQ(result.signal, signal_number) << describe(result);
        EXPECT_EQ(dir.read("OUT.png"), Bytes({'o', 'l', 'd'}));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"OUT.png", "SCREEN.BIN"}));
    }
}

// Wrong use: the problem and the usage on standard error, exit status 2,
// nothing read or written.
TEST(ShowErrors, WrongUse) {
    // The last case names a file that doesn't exist and still expects the complaint about the
    // options, so the arguments have to be checked in full before FILE is opened.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no FILE given"},
        // The one name is OUT's.
        {{"--png", "out.png"}, "--png takes OUT.png and then FILE"},
        {{"--xb", "SCREEN.BIN"}, "--xb takes OUT.XB and then FILE"},
        {{"--blink", "SCREEN.BIN"}, "unknown option --blink"},
        {{"--png", "out.png", "--cell", "7", "SCREEN.BIN"}, "--cell takes 9 or 8, not 7"},
        {{"--cell", "8", "SCREEN.BIN"}, "--cell needs --png or --sauce"},
        {{"--xb", "out.xb", "--png", "out.png", "SCREEN.BIN"}, "--xb and --png exclude each other"},
        {{"SCREEN.BIN", "OTHER.BIN"}, "more than one FILE"},
        {{"--png", "out.png", "NOPE.BIN", "--png"}, "--png given twice"},
    };
    for (const auto& [args, problem] : cases) {
        SCOPED_TRACE(problem);
        const TempDir dir;
        dir.write("SCREEN.BIN", Bytes(4000, 7));
        const BinaryRun run = show(dir, args);
        EXPECT_EQ(run.exit_status, 2) << describe(run);
        EXPECT_EQ(run.out, "");
        // The first line with its newline. If there is none, npos + 1 wraps to 0 and the empty
        // string fails the comparison.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "screenlift show: " + problem + "\n");
        EXPECT_NE(run.err.find("usage: screenlift show [--ice] FILE\n"), std::string::npos);
        // Neither out.png nor out.xb may appear, even where the arguments before the mistake were
        // good.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"SCREEN.BIN"});
    }
    // Asked for, the usage is a result and not a complaint: it goes to standard output, with
    // status 0 and nothing on standard error.
    const TempDir dir;
    const BinaryRun help = show(dir, {"--help"});
    EXPECT_EQ(help.exit_status, 0) << describe(help);
    EXPECT_EQ(help.out, show_usage());
    EXPECT_EQ(help.err, "");
}

} // namespace
} // namespace screenlift::testing
