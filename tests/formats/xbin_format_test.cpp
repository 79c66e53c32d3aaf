// The XBin writer and reader: the writer's header, look and choice of
// compression, each kind of run read from hand-made rows, every refusal, and
// screens that go out and come back the same.

#include "formats/xbin_format.h"

#include "formats/sauce_record.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace screenlift::testing {
namespace {

// Where the cells start in what write_xbin gives: 11 bytes of header, 48 of palette and 4096 of
// font make 4155. The refusals below spell out the same sums, the palette ending at byte 59 and
// the font at 4155.
constexpr std::size_t kLookEnd = kXbinHeaderBytes + kXbinPaletteBytes + kXbinFontBytes;

// A look whose bytes tell their places, so a shifted copy fails a comparison. The palette runs
// from 0 to 47; the font starts at 5 and steps by 13, wrapping at 256, so its first bytes are 5,
// 18 and 31.
XbinLook numbered_look() {
    XbinLook look;
    for (std::size_t i = 0; i < look.palette.size(); ++i) {
        look.palette[i] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = 0; i < look.font.size(); ++i) {
        look.font[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    return look;
}

// Copies as many bytes as ScreenBytes holds. The input must be at least that long, as copy_n does
// not check it; bytes after that are dropped without a word.
ScreenBytes cells_of(const Bytes& screen) {
    ScreenBytes cells{};
    std::copy_n(screen.begin(), cells.size(), cells.begin());
    return cells;
}

// A screen of one cell over and over, `row` put in its first row.
Bytes screen_with_first_row(const Bytes& row) {
    // The count is in bytes, so 4000 is 2000 cells of two bytes. The row laid over it may be
    // longer than 160 bytes, as in the crossing test, but not longer than the screen.
    Bytes screen = repeated({'x', 0x07}, 4000);
    std::copy(row.begin(), row.end(), screen.begin());
    return screen;
}

// Rows 2 to 25 of a compressed XBin: each one cell 'x' on 07, repeated.
Bytes filler_rows() {
    // The top two bits of a run byte give its kind, the low six its count less one. 0xFF repeats
    // one cell 63 + 1 = 64 times and 0xCF 15 + 1 = 16 times, together a row of 80. The 24 rows
    // take 144 bytes.
    Bytes rows;
    for (int row = 1; row < 25; ++row) {
        rows = rows + Bytes{0xFF, 'x', 0x07, 0xCF, 'x', 0x07};
    }
    return rows;
}

// The first row must unpack to exactly 80 cells, or the filler no longer brings the total to 2000.
// The compressed flag stands alone, so the runs follow the header at byte 11 with no palette or
// font between.
Bytes compressed_xbin(const Bytes& first_row) {
    return xbin_header(80, 25, 16, kXbinCompressed) + first_row + filler_rows();
}

TEST(XbinWriter, HeaderLookAndRawCells) {
    const XbinLook look = numbered_look();
    const Bytes screen = every_character_screen(1);
    for (const XbinBit7 bit7 : {XbinBit7::Blink, XbinBit7::NonBlink}) {
        SCOPED_TRACE(bit7 == XbinBit7::Blink ? "blink" : "non-blink");
        const std::vector<std::uint8_t> xbin = write_xbin(cells_of(screen), look, bit7);
        // Random attributes do not compress: the cells are raw.
        ASSERT_EQ(xbin.size(), kLookEnd + 4000);
        // Palette is 0x01, font 0x02 and non-blink 0x08, so the two modes differ in one bit. The
        // compressed bit, 0x04, must stay clear because the cells are raw.
        const std::uint8_t flags = bit7 == XbinBit7::Blink ? 0x03 : 0x0B;
        EXPECT_EQ(Bytes(xbin.begin(), xbin.begin() + 11), xbin_header(80, 25, 16, flags));
        EXPECT_TRUE(std::equal(look.palette.begin(), look.palette.end(), xbin.begin() + 11));
        EXPECT_TRUE(std::equal(look.font.begin(), look.font.end(), xbin.begin() + 59));
        EXPECT_EQ(Bytes(xbin.begin() + kLookEnd, xbin.end()), screen);
    }
}

TEST(XbinWriter, CompressesRowByRowWhenThatIsShorter) {
    // One cell all over: each row a run of 64 and one of 16.
    Bytes uniform_row{0xFF, ' ', 0x07, 0xCF, ' ', 0x07};
    // Ten blanks, a to z in one colour, then x in 44 colours: one run of
    // each kind but raw, 3 + 28 + 46 bytes where raw cells take 163.
    Bytes mixed_screen = repeated({' ', 0x07}, 4000);
    // 0xC9 repeats a blank 9 + 1 = 10 times. 0x99 is an attribute run of 25 + 1 = 26 cells: the
    // shared 0x1E comes once and the letters follow it.
    Bytes mixed_row{0xC9, ' ', 0x07, 0x99, 0x1E};
    for (std::size_t letter = 0; letter < 26; ++letter) {
        // The letters fill cells 10 to 35. The character comes before the attribute, so 'a' goes
        // to byte 20 and its colour to byte 21.
        mixed_screen[2 * (10 + letter)] = static_cast<std::uint8_t>('a' + letter);
        mixed_screen[2 * (10 + letter) + 1] = 0x1E;
        mixed_row.push_back(static_cast<std::uint8_t>('a' + letter));
    }
    // 0x6B is a character run of 43 + 1 = 44 cells: 'x' once, then an attribute for each cell. 10
    // + 26 + 44 makes the 80 cells of the row.
    mixed_row = mixed_row + Bytes{0x6B, 'x'};
    for (std::size_t attribute = 0; attribute < 44; ++attribute) {
        mixed_screen[2 * (36 + attribute)] = 'x';
        mixed_screen[2 * (36 + attribute) + 1] = static_cast<std::uint8_t>(attribute);
        mixed_row.push_back(static_cast<std::uint8_t>(attribute));
    }
    // Raw cells in the first row, too busy for any other run.
    Bytes raw_screen = repeated({' ', 0x07}, 4000);
    // Six bits of count allow 64 cells at most, so 80 raw cells need two runs: 0x3F for 64 and
    // 0x0F for the last 16, 162 bytes in all.
    Bytes raw_row{0x3F};
    for (std::size_t cell = 0; cell < 80; ++cell) {
        // Neighbours differ by 3 in character and by 5 in attribute, so no two cells side by side
        // share either one.
        raw_screen[2 * cell] = static_cast<std::uint8_t>(cell * 3);
        raw_screen[2 * cell + 1] = static_cast<std::uint8_t>(cell * 5 + 1);
        // The second run byte has to go in before cell 64 does, between the two groups of cells.
        if (cell == 64) {
            raw_row.push_back(0x0F);
        }
        raw_row = raw_row + Bytes{raw_screen[2 * cell], raw_screen[2 * cell + 1]};
    }
    struct Case {
        const char* name;
        Bytes screen;
        Bytes first_row;
    };
    const Case cases[] = {
        {"one cell", repeated({' ', 0x07}, 4000), uniform_row},
        {"each kind of run", mixed_screen, mixed_row},
        {"raw run", raw_screen, raw_row},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> xbin =
            write_xbin(cells_of(c.screen), numbered_look(), XbinBit7::Blink);
        // 0x07 is palette, font and compressed together. The raw row does not tip the choice: its
        // 162 bytes and 24 rows of 6 make 306, against 4000 for raw cells.
        EXPECT_EQ(xbin[kXbinFlagsOffset], 0x07);
        Bytes expected = c.first_row;
        // Each row starts its own runs, even where the cell is the same as in the row above. The
        // screen of one cell must give 25 pairs of 64 and 16, not runs of 64 up to the end.
        for (int row = 1; row < 25; ++row) {
            expected = expected + uniform_row;
        }
        EXPECT_EQ(Bytes(xbin.begin() + kLookEnd, xbin.end()), expected);
        EXPECT_EQ(read_xbin(xbin).screen, cells_of(c.screen));
    }
}

TEST(XbinReader, EachKindOfRun) {
    // Builds the 160 bytes of a row from a function of the column. That function must return
    // values that are bytes already, since braces do not allow narrowing; this is why the cases go
    // through pair.
    const auto row_of = [](auto cell) {
        Bytes row;
        for (std::size_t i = 0; i < 80; ++i) {
            const auto [character, attribute] = cell(i);
            row = row + Bytes{character, attribute};
        }
        return row;
    };
    // Values going up by one: counting(64, 16) gives 64 to 79, the part of a row that the second
    // run covers.
    const auto counting = [](std::size_t from, std::size_t count) {
        Bytes bytes;
        for (std::size_t i = 0; i < count; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(from + i));
        }
        return bytes;
    };
    const auto pair = [](std::size_t character, std::size_t attribute) {
        return std::pair{static_cast<std::uint8_t>(character),
                         static_cast<std::uint8_t>(attribute)};
    };
    Bytes raw_runs{0x3F};
    for (std::size_t i = 0; i < 80; ++i) {
        if (i == 64) {
            raw_runs.push_back(0x0F);
        }
        raw_runs =
            raw_runs + Bytes{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 100)};
    }
    struct Case {
        const char* name;
        Bytes runs;     // the first row's compressed cells
        Bytes expected; // its 80 cells
    };
    // Splitting a row into 64 and 16 tries the longest run and the step to the next. A character
    // run puts its character before the attributes, an attribute run its attribute before the
    // characters, so a reader that mixed up the two would fail here.
    const Case cases[] = {
        {"raw", raw_runs, row_of([&](std::size_t i) { return pair(i, i + 100); })},
        {"character", Bytes{0x7F, 'A'} + counting(0, 64) + Bytes{0x4F, 'B'} + counting(64, 16),
         row_of([&](std::size_t i) { return pair(i < 64 ? 'A' : 'B', i); })},
        {"attribute", Bytes{0xBF, 0x1E} + counting(0, 64) + Bytes{0x8F, 0x4F} + counting(64, 16),
         row_of([&](std::size_t i) { return pair(i, i < 64 ? 0x1E : 0x4F); })},
        {"repeated", Bytes{0xFF, 'C', 0x2A, 0xCF, 'D', 0x3B},
         row_of([&](std::size_t i) { return i < 64 ? pair('C', 0x2A) : pair('D', 0x3B); })},
        {"all four in a row",
         Bytes{0x01, 'a', 1, 'b', 2, 0x41, 'c', 3, 4, 0x81, 5, 'd', 'e', 0xFF, 'f', 6, 0xC9, 'f',
               6},
         row_of([&](std::size_t i) {
             // The first six cells come from three runs of two: 0x01 raw, 0x41 with one character,
             // 0x81 with one attribute. Then 0xFF and 0xC9 give 64 + 10 cells of 'f', which fills
             // the 80.
             const std::pair<std::uint8_t, std::uint8_t> first[] = {pair('a', 1), pair('b', 2),
                                                                    pair('c', 3), pair('c', 4),
                                                                    pair('d', 5), pair('e', 5)};
             return i < 6 ? first[i] : pair('f', 6);
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XbinReading reading = read_xbin(compressed_xbin(c.runs));
        ASSERT_EQ(reading.problem, "");
        EXPECT_EQ(reading.screen, cells_of(screen_with_first_row(c.expected)));
        // The header's flags name neither palette nor font, and the reading must say so.
        EXPECT_FALSE(reading.palette_given);
        EXPECT_FALSE(reading.font_given);
    }

    // A run may cross a row: 96 cells as 64 + 32 repeated, then the rest of
    // row 2 and rows 3 to 25.
    const Bytes filler = filler_rows();
    // 0xDF repeats 31 + 1 = 32 times, so 'y' fills row 1 and 16 cells of row 2, and 64 of 'x' end
    // row 2 at cell 160. One row of filler, 6 bytes, is dropped to keep the total at 2000.
    const Bytes crossing = xbin_header(80, 25, 16, kXbinCompressed) +
                           Bytes{0xFF, 'y', 1, 0xDF, 'y', 1, 0xFF, 'x', 7} +
                           Bytes(filler.begin() + 6, filler.end());
    const XbinReading across = read_xbin(crossing);
    ASSERT_EQ(across.problem, "");
    EXPECT_EQ(across.screen, cells_of(screen_with_first_row(repeated({'y', 1}, 192))));
}

TEST(XbinReader, PaletteFontAndARecordAfterIt) {
    const XbinLook look = numbered_look();
    const Bytes screen = every_character_screen(2);
    Bytes file = xbin_header(80, 25, 16, kXbinPalette | kXbinFont) +
                 Bytes(look.palette.begin(), look.palette.end()) +
                 Bytes(look.font.begin(), look.font.end()) + screen;
    SauceFields fields;
    fields.data_type = kSauceXbin;
    const std::vector<std::uint8_t> with_record = with_sauce_record(file, fields);
    // The same file is read without and with a record behind its cells, and the record must change
    // nothing in the result. The size in the trace tells which of the two failed.
    for (const Bytes& bytes : {file, Bytes(with_record.begin(), with_record.end())}) {
        SCOPED_TRACE(bytes.size());
        const XbinReading reading = read_xbin(bytes);
        ASSERT_EQ(reading.problem, "");
        EXPECT_EQ(reading.screen, cells_of(screen));
        EXPECT_TRUE(reading.palette_given);
        EXPECT_EQ(reading.palette, look.palette);
        EXPECT_TRUE(reading.font_given);
        EXPECT_EQ(reading.font_height, 16U);
        EXPECT_EQ(reading.font, Bytes(look.font.begin(), look.font.end()));
    }
}

TEST(XbinReader, WhatDiffersFromALook) {
    const XbinLook look = numbered_look();
    const Bytes palette(look.palette.begin(), look.palette.end());
    const Bytes font(look.font.begin(), look.font.end());
    const Bytes cells(4000, 0);
    Bytes other_palette = palette;
    // The last palette byte goes from 47 to 46, so a comparison that stops early would miss it.
    other_palette[47] ^= 1;
    Bytes other_font = font;
    // Byte 256 * 16 - 1 = 4095 is the last row of the last glyph; one dot of it changes.
    other_font[4095] ^= 0x80;
    struct Case {
        const char* name;
        Bytes file;
        bool palette;
        bool font;
    };
    // What a file does not give does not count as a difference, so a file with neither palette nor
    // font answers false twice. A font 8 dots high has 256 * 8 = 2048 bytes and counts as another
    // font.
    const Case cases[] = {
        {"the same look", xbin_header(80, 25, 16, 0x03) + palette + font + cells, false, false},
        {"neither given", xbin_header(80, 25, 16, 0x00) + cells, false, false},
        {"palette alone, the same", xbin_header(80, 25, 16, 0x01) + palette + cells, false, false},
        {"another palette", xbin_header(80, 25, 16, 0x03) + other_palette + font + cells, true,
         false},
        {"another glyph", xbin_header(80, 25, 16, 0x02) + other_font + cells, false, true},
        {"8 dots high", xbin_header(80, 25, 8, 0x03) + palette + Bytes(2048, 0) + cells, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XbinReading reading = read_xbin(c.file);
        ASSERT_EQ(reading.problem, "");
        const XbinLookDifference difference = compare_look(reading, look);
        EXPECT_EQ(difference.palette, c.palette);
        EXPECT_EQ(difference.font, c.font);
    }
}

TEST(XbinReader, Refusals) {
    const Bytes cells(4000, 0);
    const Bytes raw = xbin_header(80, 25, 16, 0) + cells;
    // The look ends at 11 + 48 + 4096 = 4155, so cuts at 58 and 4154 leave the palette and the
    // font one byte short.
    const Bytes with_look = xbin_header(80, 25, 16, 0x03) + Bytes(48 + 4096, 0) + cells;
    SauceFields fields;
    // With the record the file is longer than the 4011 bytes its header and cells need. The
    // missing byte shows only if the reader leaves the record out of its count.
    const std::vector<std::uint8_t> cut_with_record =
        with_sauce_record(Bytes(raw.begin(), raw.end() - 1), fields);
    // Row 25's second run lacks its attribute.
    Bytes compressed = compressed_xbin(Bytes{0xFF, 'x', 7, 0xCF, 'x', 7});
    // A run of 64 in the last row where only 16 cells are left.
    Bytes too_many = compressed;
    // The third byte from the end is the last run byte, 0xCF. As 0xFF it asks for 64 cells after
    // 1984 are filled; the message counts cells from 1, hence 1985.
    too_many[too_many.size() - 3] = 0xFF;
    struct Case {
        const char* name;
        Bytes file;
        std::string problem;
    };
    // The files of the wrong size still hold their 8000 bytes of cells, and the one of 512
    // characters its 512 * 16 = 8192 bytes of font, so length is not what gets them refused. The
    // last case changes just the fifth byte, 1Bh for 1Ah.
    const Case cases[] = {
        {"80x50", xbin_header(80, 50, 16, 0) + cells + cells,
         "an XBin of 80x50 cells; expected 80x25"},
        {"160x25", xbin_header(160, 25, 16, 0) + cells + cells,
         "an XBin of 160x25 cells; expected 80x25"},
        {"512 characters", xbin_header(80, 25, 16, 0x12) + Bytes(8192, 0) + cells,
         "an XBin with a font of 512 characters; expected 256"},
        {"header cut short", Bytes(raw.begin(), raw.begin() + 10),
         "an XBin cut short: its header ends at byte 11, the file has 10 bytes"},
        {"palette cut short", Bytes(with_look.begin(), with_look.begin() + 58),
         "an XBin cut short: its palette ends at byte 59, the file has 58 bytes"},
        {"font cut short", Bytes(with_look.begin(), with_look.begin() + 4154),
         "an XBin cut short: its font ends at byte 4155, the file has 4154 bytes"},
        {"raw cells cut short", Bytes(raw.begin(), raw.end() - 1),
         "an XBin cut short: its cells end at byte 4011, the file has 4010 bytes"},
        {"cut short before a record", Bytes(cut_with_record.begin(), cut_with_record.end()),
         "an XBin cut short: its cells end at byte 4011, the file has 4010 bytes before its SAUCE "
         "record"},
        {"compressed run past the end", Bytes(compressed.begin(), compressed.end() - 1),
         "an XBin whose compressed cells run past its end: its 160 bytes hold 1984 of the 2000 "
         "cells (row 25 is cut short)"},
        {"compressed cells stop early", Bytes(compressed.begin(), compressed.end() - 3),
         "an XBin whose compressed cells run past its end: its 158 bytes hold 1984 of the 2000 "
         "cells (row 25 is cut short)"},
        {"compressed cells past the screen", too_many,
         "an XBin whose compressed cells run past its 2000 cells: a run of 64 starts at cell "
         "1985"},
        {"no signature", Bytes{'X', 'B', 'I', 'N', 0x1B} + Bytes(raw.begin() + 5, raw.end()),
         "not an XBin (it does not start with \"XBIN\" 1Ah); expected an XBin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_xbin(c.file).problem, c.problem);
    }
}

TEST(Xbin, ScreensComeBackAsTheyWent) {
    Bytes stripes(4000);
    for (std::size_t i = 0; i < stripes.size(); ++i) {
        // Even bytes are characters and odd ones attributes, so each row is one cell repeated.
        // Byte 800 opens row 5, counted from 0: its character is 0xB0 + 5 % 3 = 0xB2, and the
        // attribute beside it is 801 / 320 = 2.
        stripes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 0xB0 + i / 160 % 3 : i / 320);
    }
    // Random attributes leave the cells raw, while rows of one cell compress, so both ways of
    // storing them make the trip.
    const Bytes screens[] = {every_character_screen(3),
                             every_character_screen(4),
                             stripes,
                             Bytes(4000, 0),
                             Bytes(4000, 0xFF),
                             screen_bytes(5)};
    for (const Bytes& screen : screens) {
        for (const XbinBit7 bit7 : {XbinBit7::Blink, XbinBit7::NonBlink}) {
            const std::vector<std::uint8_t> xbin =
                write_xbin(cells_of(screen), numbered_look(), bit7);
            SauceFields fields;
            fields.data_type = kSauceXbin;
            const XbinReading reading = read_xbin(with_sauce_record(xbin, fields));
            ASSERT_EQ(reading.problem, "");
            EXPECT_EQ(reading.screen, cells_of(screen));
            const XbinLookDifference difference = compare_look(reading, numbered_look());
            EXPECT_FALSE(difference.palette || difference.font);
        }
    }
}

} // namespace
} // namespace screenlift::testing
