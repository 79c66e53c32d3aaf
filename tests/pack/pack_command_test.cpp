// The pack command in-process on a real directory: what each input becomes,
// what is refused and that a refusal leaves OUT as it was; and on the
// in-memory host, text screens as text-art editors save them.

#include "pack/pack_command.h"

#include "formats/xbin_format.h"
#include "look/vga_look.h"
#include "platform/host.h"
#include "platform/memory/memory_os.h"
#include "services/command_error.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_decoding.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace screenlift::testing {
namespace {

// The shared end of the messages for input of a kind that pack does not take; it is compared word
// for word.
constexpr const char* kWhatIsTaken = "expected a BMP or PNG picture, a bare 4000-byte text screen, "
                                     "an 80x25 XBin or 80x25 binary text with a SAUCE record";

// One byte a pixel, 0 or 1, from the lowest bit of each number. The C++ standard fixes the
// sequence of std::mt19937, so a seed gives the same pixels with any library.
Bytes noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(count);
    for (std::uint8_t& pixel : out) {
        pixel = static_cast<std::uint8_t>(random() & 1U);
    }
    return out;
}

BmpLayout noise_bmp(std::int32_t width, std::int32_t height, unsigned seed) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pixels = noise(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), seed);
    return layout;
}

// For binary text the file type of a SAUCE record is half the width: 40 means 80 columns and 80
// means 160. The 1Ah in front is the end-of-file byte between the cells and the record.
Bytes binary_text_record(std::uint32_t file_size, std::uint8_t file_type) {
    testing::SauceLayout layout;
    layout.file_size = file_size;
    layout.file_type = file_type;
    return Bytes{0x1A} + testing::sauce_record(layout);
}

class PackCommandTest : public ::testing::Test {
protected:
    // The message `pack IN OUT` ends with, or nothing when it packs.
    std::optional<std::string> pack(const std::string& input, const std::string& output,
                                    ScreenForm form = ScreenForm::Image) {
        // Turns a CommandError into its message, so a test can compare the outcome in one line.
        // Other exceptions pass through and fail the test, and so does a refusal of another kind,
        // such as Usage.
        try {
            pack_file(m_os, input, output, form);
        } catch (const CommandError& error) {
            EXPECT_EQ(error.failure(), CommandFailure::Error);
            return error.message();
        }
        return std::nullopt;
    }

    TempDir m_dir;
    // Must stay below m_dir: members are initialised in the order of their declaration, and the
    // host is made from the directory's path.
    HostOs m_os{m_dir.path().string()};
};

TEST_F(PackCommandTest, ABmpOfEitherRowOrderAndPaletteBecomesItsPixels) {
    // BMP rows are padded to 4 bytes. At one bit a pixel, 31 pixels leave one bit of the 32 unused
    // and 33 spill into a second group, so wrong padding shows up on either side.
    for (const auto& [width, height] : {std::pair{320, 200}, {31, 5}, {33, 4}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        BmpLayout layout = noise_bmp(width, height, static_cast<unsigned>(width));
        // The output of the first of six layouts, two row orders times three palettes. It is
        // decoded and checked against the pixels; the other five need only equal it byte for byte.
        std::optional<Bytes> first;
        for (const auto rows : {BmpLayout::Rows::BottomUp, BmpLayout::Rows::TopDown}) {
            for (const auto palette : {std::array<std::uint32_t, 2>{0x000000, 0xFFFFFF},
                                       std::array<std::uint32_t, 2>{0xFFFFFF, 0x000000},
                                       std::array<std::uint32_t, 2>{0x545454, 0xA800A8}}) {
                layout.rows = rows;
                layout.palette = palette;
                m_dir.write("IN.BMP", one_bit_bmp(layout));
                ASSERT_EQ(pack("IN.BMP", "OUT.BIN"), std::nullopt);
                const Bytes out = m_dir.read("OUT.BIN");
                // Pixels are palette indices, whatever the colours.
                if (first.has_value()) {
                    EXPECT_EQ(out, *first);
                    continue;
                }
                first = out;
                const testing::DecodedPicture decoded = testing::decode_with_the_run(out);
                EXPECT_EQ(decoded.width, width);
                EXPECT_EQ(decoded.height, height);
                EXPECT_EQ(decoded.pixels, layout.pixels);
                // One sum for each row, each equal to the width: the runs must cover the row with
                // nothing left over.
                EXPECT_EQ(testing::run_list_sums(out),
                          std::vector<std::int64_t>(static_cast<std::size_t>(height), width));
            }
        }
    }
    // A working file left behind would show up here as a third name.
    EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"IN.BMP", "OUT.BIN"}));
}

TEST_F(PackCommandTest, ABareScreenGetsTheTextScreenImageHeader) {
    const Bytes screen = testing::screen_bytes(9);
    m_dir.write("4SCREEN0.BIN", screen);
    // OUT starts as the image of another screen, so the pack has to replace a file that is already
    // there.
    m_dir.write("4MSC0000.BIN", testing::text_screen_image(testing::screen_bytes(1)));
    ASSERT_EQ(pack("4SCREEN0.BIN", "4MSC0000.BIN"), std::nullopt);
    EXPECT_EQ(m_dir.read("4MSC0000.BIN"), testing::text_screen_image(screen));

    // A screen may begin with the letters B and M: it is no BMP, so a screen.
    Bytes bm_screen = screen;
    bm_screen[0] = 'B';
    bm_screen[1] = 'M';
    m_dir.write("BM.BIN", bm_screen);
    ASSERT_EQ(pack("BM.BIN", "OUT.BIN"), std::nullopt);
    EXPECT_EQ(m_dir.read("OUT.BIN"), testing::text_screen_image(bm_screen));
}

TEST_F(PackCommandTest, WhatCannotBePackedIsToldAndLeavesOutAsItWas) {
    // A row of 16 pixels takes 2 bytes, padded to 4. With pixels from byte 62, the file has 62 + 3
    // * 4 = 74 bytes, the figure the messages below build on.
    const Bytes good = one_bit_bmp(noise_bmp(16, 3, 1));
    // Sets one byte in a copy, so the good file stays whole for the next case. Byte 28 holds the
    // bits a pixel and byte 30 the compression. Byte 11 is the second of the pixel offset: 62 is
    // 3Eh, and 10h there makes 103Eh = 4158.
    auto changed = [&good](std::size_t offset, std::uint8_t value) {
        Bytes bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    BmpLayout wide;
    wide.width = 70000;
    wide.height = 1;
    wide.pixels = Bytes(70000, 0);
    BmpLayout tall;
    tall.width = 1;
    // With this many rows the offset table would be too long as well, 4 + 2 * 70000 bytes, so the
    // message expected below also shows that the height is checked first.
    tall.height = 70000;
    tall.pixels = Bytes(70000, 1);
    BmpLayout busy;
    busy.width = 512;
    busy.height = 161;
    for (std::int64_t y = 0; y < 161; ++y) {
        for (std::int64_t x = 0; x < 512; ++x) {
            // The pixel at x = y makes each row different, so no two can share a run list, and the
            // alternating pixels from x 312 on make the lists long. The lists start at 4 + 2 * 161
            // = 326; 160 of them at 408 bytes each put the last at 65606, just past 65535.
            busy.pixels.push_back(x == y || (x >= 312 && (x - 312) % 2 == 0) ? 1 : 0);
        }
    }
    const struct {
        const char* name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"2-bit BMP", changed(28, 2),
         "IN: a 2-bit BMP; expected 1, 4, 8, 16, 24 or 32 bits a pixel"},
        {"compressed BMP", changed(30, 2),
         "IN: a compressed BMP (RLE4); expected an uncompressed 1-bit BMP"},
        {"BMP cut short", Bytes(good.begin(), good.end() - 1),
         "IN: a BMP cut short: its 3 rows of 4 bytes from byte 62 ends at byte 74, the file "
         "has 73 bytes"},
        {"pixel offset outside", changed(11, 0x10),
         "IN: a BMP whose pixel data would start at byte 4158, past its end (74 bytes)"},
        {"too wide", one_bit_bmp(wide),
         "IN: a picture 70000 pixels wide; a run-length picture's width is a 16-bit word, so "
         "at most 65535"},
        {"too tall", one_bit_bmp(tall),
         "IN: a picture of 70000 rows; a run-length picture's height is a 16-bit word, so at "
         "most 65535"},
        {"lists past the offsets", one_bit_bmp(busy),
         "IN: row 161 (counted from 1 at the top): its run list would start at offset 65606; "
         "the row offsets are 16-bit words, so every run list must start below 65536 (fewer "
         "different rows, or simpler ones, fit)"},
        {"a screen image already", testing::text_screen_image(testing::screen_bytes(1)),
         std::string("IN: already a text screen image (its 7-byte header and a 4000-byte "
                     "screen); ") +
             kWhatIsTaken},
        {"a byte short of a screen", Bytes(3999, 7),
         std::string("IN: 3999 bytes that are not a picture or a text screen; ") + kWhatIsTaken},
        {"empty", Bytes{},
         std::string("IN: 0 bytes that are not a picture or a text screen; ") + kWhatIsTaken},
        {"an XBin of 80x50", testing::xbin_header(80, 50, 16, 0) + Bytes(8000, 7),
         "IN: an XBin of 80x50 cells; expected 80x25"},
        {"an XBin cut short", testing::xbin_header(80, 25, 16, 0) + Bytes(3999, 7),
         "IN: an XBin cut short: its cells end at byte 4011, the file has 4010 bytes"},
        {"an XBin's runs past its end", testing::xbin_header(80, 25, 16, 0x04) + Bytes{0xFF, 'x'},
         "IN: an XBin whose compressed cells run past its end: its 13 bytes hold 0 of the 2000 "
         "cells (row 1 is cut short)"},
        {"an XBin of 512 characters", testing::xbin_header(80, 25, 16, 0x12) + Bytes(12192, 0),
         "IN: an XBin with a font of 512 characters; expected 256"},
        {"binary text 160 wide", testing::screen_bytes(2) + binary_text_record(4000, 80),
         "IN: binary text 160 columns wide, as its SAUCE record says; expected 80"},
        {"binary text of 1000 cells", Bytes(2000, 7) + binary_text_record(2000, 40),
         "IN: binary text of 1000 cells before its SAUCE record; expected 2000 (80x25)"},
    };
    // Written to OUT anew for each case, so that a refusal which had touched the file would be
    // seen, whatever the case before it did.
    const Bytes old{'o', 'l', 'd'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.write("IN", c.bytes);
        m_dir.write("OUT.BIN", old);
        EXPECT_EQ(pack("IN", "OUT.BIN"), c.message);
        EXPECT_EQ(m_dir.read("OUT.BIN"), old);
        EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"IN", "OUT.BIN"}));
    }
    // An input that cannot be opened must not leave an empty OUT behind either.
    EXPECT_EQ(pack("MISSING.BMP", "NEW.BIN"),
              "MISSING.BMP: cannot open it: No such file or directory");
    EXPECT_FALSE(m_dir.exists("NEW.BIN"));
}

TEST_F(PackCommandTest, BareWithABmpIsWrongUse) {
    m_dir.write("IN.BMP", one_bit_bmp(noise_bmp(8, 2, 3)));
    try {
        // This call has to throw; the line after it is reached only when pack_file returns.
        pack_file(m_os, "IN.BMP", "OUT.BIN", ScreenForm::Bare);
        ADD_FAILURE() << "packed";
    } catch (const CommandError& error) {
        EXPECT_EQ(error.failure(), CommandFailure::Usage);
        // Compares the first line and leaves the text after it open. If there is no line break,
        // find gives npos and substr takes the whole message.
        EXPECT_EQ(error.message().substr(0, error.message().find('\n')),
                  "screenlift pack: --bare is for text screens, and IN.BMP is a BMP picture");
    }
    // The refusal comes before OUT is made.
    EXPECT_EQ(m_dir.names(), std::vector<std::string>{"IN.BMP"});
}

// A screen and what `pack` makes of a file that holds it, in both forms.
struct Taken {
    // The 4000 bytes of cells alone; image has the same cells behind the 7-byte header.
    Bytes bare;
    Bytes image;
    std::string errors; // standard error of the --bare pack
};

// A refusal is not caught here, so the CommandError ends the calling test as a failure.
Taken pack_both(MemoryOs& os, const std::string& input) {
    Taken taken;
    for (const ScreenForm form : {ScreenForm::Bare, ScreenForm::Image}) {
        // Emptied before each pack, so that what is kept belongs to that pack alone.
        os.errors.clear();
        pack_file(os, input, "BACK.BIN", form);
        (form == ScreenForm::Bare ? taken.bare : taken.image) = *os.file("BACK.BIN");
        if (form == ScreenForm::Bare) {
            taken.errors = os.errors;
        }
    }
    return taken;
}

// XBins and binary text as other editors save them: whatever their look,
// the cells are taken; a look other than the VGA's gets one line.
TEST(PackTextArt, WhatOtherEditorsSave) {
    const XbinLook& vga = vga_look();
    const Bytes palette(vga.palette.begin(), vga.palette.end());
    const Bytes font(vga.font.begin(), vga.font.end());
    Bytes other_palette = palette;
    // Makes the red of the first colour 63, the highest value of a six-bit palette entry.
    other_palette[0] = 63;
    Bytes other_font = font;
    // A glyph is 16 bytes, so this is byte 16 * 65 = 1040, the top row of 'A', with its eight dots
    // turned over.
    other_font[std::size_t{16} * 'A'] ^= 0xFF;
    const Bytes cells = testing::every_character_screen(30);
    Bytes compressed = testing::xbin_header(80, 25, 16, 0x04);
    for (int row = 0; row < 25; ++row) {
        // Each row is 64 + 16 cells in 6 bytes, so 150 bytes of runs stand for the 4000 of the
        // screen.
        compressed = compressed + Bytes{0xFF, 0xB1, 0x1E, 0xCF, 0xB1, 0x1E};
    }
    // A SAUCE comment is the five letters COMNT and 64 characters for each line, here 69 bytes
    // between the cells and the record. The comment_lines below must agree, or the block would be
    // counted with the cells.
    const Bytes comment = Bytes{'C', 'O', 'M', 'N', 'T'} + Bytes(64, ' ');
    testing::SauceLayout commented;
    commented.comment_lines = 1;
    struct Case {
        const char* name;
        Bytes file;
        Bytes screen;
        std::string note; // after "screenlift: IN: its "
    };
    // The flags say what lies between header and cells: 0x01 a palette, 0x02 a font. The 0x08 in
    // 0x0B is the non-blink bit and adds nothing to the note. Where palette and font both differ,
    // one line tells of both.
    const Case cases[] = {
        {"compressed, no look", compressed, testing::repeated({0xB1, 0x1E}, 4000), ""},
        {"the VGA's look", testing::xbin_header(80, 25, 16, 0x03) + palette + font + cells, cells,
         ""},
        {"another palette", testing::xbin_header(80, 25, 16, 0x0B) + other_palette + font + cells,
         cells, "palette is not the VGA's; the game will draw the cells with its own colours"},
        {"another font", testing::xbin_header(80, 25, 16, 0x02) + other_font + cells, cells,
         "font is not the VGA's; the game will draw the cells with its own glyphs"},
        {"an 8x8 font and another palette",
         testing::xbin_header(80, 25, 8, 0x03) + other_palette + Bytes(2048, 0x18) + cells, cells,
         "palette and font are not the VGA's; the game will draw the cells with its own colours "
         "and glyphs"},
        {"binary text with a comment, no EOF byte",
         cells + comment + testing::sauce_record(commented), cells, ""},
        {"a bare screen", cells, cells, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so no file or message carries over from the one before.
        MemoryOs os;
        os.put_file("IN", c.file);
        const Taken taken = pack_both(os, "IN");
        EXPECT_EQ(taken.bare, c.screen);
        EXPECT_EQ(taken.image, testing::text_screen_image(c.screen));
        // An empty note means that standard error must stay empty, not merely lack the line about
        // the look.
        EXPECT_EQ(taken.errors, c.note.empty() ? "" : "screenlift: IN: its " + c.note + "\n");
    }
}

} // namespace
} // namespace screenlift::testing
