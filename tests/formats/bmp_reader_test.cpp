/*
 * Checks two readers of BMP bytes, read_bmp for 1-bit pictures and read_bmp_colours for colour
 * ones, on files built in memory. The 1-bit cases start from a layout that one_bit_bmp turns into
 * a valid file, which a test may then patch at fixed header offsets before reading it. The colour
 * cases go through colour_bmp, which writes the header itself so that it can also hold depths,
 * methods and masks that a reader must refuse. Results come back as a value with a problem text:
 * an accepted file is compared pixel by pixel, a refused one by its words and by having no pixels.
 */
#include "formats/bmp_reader.h"

#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::BmpLayout;
using testing::Bytes;
using testing::one_bit_bmp;

// A picture whose every row and column differ, so a flipped, shifted or
// mirrored reading shows.
std::vector<std::uint8_t> pattern(std::int32_t width, std::int32_t height) {
    // A zero width or height pushes nothing, so the cases with no rows or no columns expect an
    // empty vector.
    std::vector<std::uint8_t> pixels;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 3 + x / 5) % 3 == 0));
        }
    }
    return pixels;
}

// Sets the size and pixels and leaves the rest of BmpLayout at its defaults; a test that needs
// another row order, header size or palette sets it on the result before building the file.
BmpLayout layout_of(std::int32_t width, std::int32_t height) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pixels = pattern(width, height);
    return layout;
}

// Writes low byte first, as BMP headers store numbers: 58 becomes 3A 00 00 00. It overwrites in
// place and does not grow the file, so offset + 4 must lie within it.
void set_u32(Bytes& file, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The two-byte form of set_u32, for the header's planes (offset 26) and bits a pixel (offset 28);
// writing four bytes at 26 would overwrite the depth too.
void set_u16(Bytes& file, std::size_t offset, std::uint16_t value) {
    file[offset] = static_cast<std::uint8_t>(value);
    file[offset + 1] = static_cast<std::uint8_t>(value >> 8U);
}

TEST(BmpReader, ReadsEveryLayoutToTheSamePixelsTopRowFirst) {
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        BmpLayout::Rows rows;
        std::uint32_t header;
    };
    // Rows are padded to whole 4-byte units, so 31 and 32 pixels take 4 bytes and 33 take 8, which
    // puts the widths on both sides of that step. The 108 and 124-byte headers move the palette
    // and rows further into the file.
    const Case cases[] = {
        {"1x1 bottom-up", 1, 1, BmpLayout::Rows::BottomUp, 40},
        {"31 wide", 31, 3, BmpLayout::Rows::BottomUp, 40},
        {"32 wide", 32, 3, BmpLayout::Rows::BottomUp, 40},
        {"33 wide top-down", 33, 4, BmpLayout::Rows::TopDown, 40},
        {"version 4 header", 17, 5, BmpLayout::Rows::BottomUp, 108},
        {"version 5 header, top-down", 40, 2, BmpLayout::Rows::TopDown, 124},
        {"no rows", 8, 0, BmpLayout::Rows::BottomUp, 40},
        {"no columns", 0, 3, BmpLayout::Rows::BottomUp, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout layout = layout_of(c.width, c.height);
        layout.rows = c.rows;
        layout.info_header_bytes = c.header;
        const BmpReading reading = read_bmp(one_bit_bmp(layout));
        ASSERT_TRUE(reading.ok()) << reading.problem;
        EXPECT_EQ(reading.picture.width, c.width);
        EXPECT_EQ(reading.picture.height, c.height);
        // The expected pixels are the layout's own for both row orders, so the order in the file
        // must not show in the picture.
        EXPECT_EQ(reading.picture.pixels, layout.pixels);
    }
}

TEST(BmpReader, PaletteEntriesComeBackAsRedGreenBlue) {
    BmpLayout layout = layout_of(4, 1);
    // Red is the high byte here, while a BMP palette entry is stored blue, green, red, 0. Three
    // different bytes in each colour make a swapped channel visible.
    layout.palette = {0x102030, 0xA0B0C0};
    const BmpReading reading = read_bmp(one_bit_bmp(layout));
    ASSERT_TRUE(reading.ok()) << reading.problem;
    EXPECT_EQ(reading.picture.palette[0], (BmpColour{0x10, 0x20, 0x30}));
    EXPECT_EQ(reading.picture.palette[1], (BmpColour{0xA0, 0xB0, 0xC0}));

    // One colour used: the second entry need not be in the file.
    Bytes one_colour = one_bit_bmp(layout_of(0, 0));
    // Offset 46 holds the number of palette entries used; a 0 there would mean the full two for 1
    // bit.
    set_u32(one_colour, 46, 1);
    // Keeps the file header, the info header and one 4-byte entry, 58 bytes in all. The 0x0
    // picture has no rows to lose.
    one_colour.resize(14 + 40 + 4);
    // The pixel offset has to follow the cut: 62 would now lie past the end of the 58-byte file,
    // which is a problem of its own.
    set_u32(one_colour, 10, 58);
    const BmpReading single = read_bmp(one_colour);
    ASSERT_TRUE(single.ok()) << single.problem;
    // The entry that the file does not hold reads as black.
    EXPECT_EQ(single.picture.palette[1], (BmpColour{0, 0, 0}));
}

TEST(BmpReader, PixelsAreFoundWhereTheOffsetSays) {
    const BmpLayout layout = layout_of(9, 2);
    Bytes file = one_bit_bmp(layout);
    // Eight bytes of something else between the palette and the rows.
    file.insert(file.begin() + 62, 8, 0xAA);
    // The rows moved from byte 62 (14 + 40 + 8) to byte 70. A reader that assumed they follow the
    // palette would take the 0xAA bytes for pixels.
    set_u32(file, 10, 70);
    const BmpReading reading = read_bmp(file);
    ASSERT_TRUE(reading.ok()) << reading.problem;
    EXPECT_EQ(reading.picture.pixels, layout.pixels);
}

TEST(BmpReader, RefusesWhatItCannotReadSayingWhatItIs) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        // A part of the expected message, not the whole of it.
        const char* problem;
    };
    // Each change spoils one thing in a valid 70-byte file, and the numbers in the messages follow
    // from that size. An info header of 4294967280 bytes after the 14-byte file header ends at
    // 4294967294. Height 0x80000000 is the lowest 32-bit signed value, whose positive counterpart
    // 2147483648 does not fit the same type. A pixel offset of 64 plus two 4-byte rows ends at 72,
    // two bytes past the end.
    const std::vector<Case> cases = {
        {"empty file", [](Bytes& f) { f.clear(); }, "not a BMP (it does not start with \"BM\")"},
        {"another format", [](Bytes& f) { f[0] = 0x89; }, "not a BMP"},
        {"file header only", [](Bytes& f) { f.resize(16); }, "cut short: the file header"},
        {"OS/2 header", [](Bytes& f) { set_u32(f, 14, 12); }, "the 12-byte OS/2 header"},
        {"short info header", [](Bytes& f) { set_u32(f, 14, 16); }, "info header is 16 bytes"},
        {"info header past the end", [](Bytes& f) { set_u32(f, 14, 0xFFFFFFF0U); },
         "cut short: its 4294967280-byte info header ends at byte 4294967294"},
        {"4 bits", [](Bytes& f) { set_u16(f, 28, 4); }, "a 4-bit BMP; expected a 1-bit BMP"},
        {"2 bits", [](Bytes& f) { set_u16(f, 28, 2); },
         "a 2-bit BMP; expected 1, 4, 8, 16, 24 or 32 bits a pixel"},
        {"RLE8", [](Bytes& f) { set_u32(f, 30, 1); },
         "a compressed BMP (RLE8); expected an uncompressed 1-bit BMP"},
        {"bit fields", [](Bytes& f) { set_u32(f, 30, 3); }, "(bit fields)"},
        {"unknown method", [](Bytes& f) { set_u32(f, 30, 77); }, "(method 77)"},
        {"two planes", [](Bytes& f) { set_u16(f, 26, 2); }, "2 colour planes; expected 1"},
        {"negative width", [](Bytes& f) { set_u32(f, 18, 0xFFFFFFFFU); },
         "width -1; expected 0 or more"},
        {"absurd width", [](Bytes& f) { set_u32(f, 18, 1U << 21U); },
         "2097152 by 2 pixels; expected at most 1048576 each way"},
        {"absurd top-down height", [](Bytes& f) { set_u32(f, 22, 0x80000000U); },
         "by 2147483648 pixels"},
        {"palette cut short", [](Bytes& f) { f.resize(14 + 40 + 6); }, "cut short: its palette"},
        {"pixel offset past the end", [](Bytes& f) { set_u32(f, 10, 1000); },
         "pixel data would start at byte 1000, past its end (70 bytes)"},
        {"last row cut short", [](Bytes& f) { f.pop_back(); },
         "cut short: its 2 rows of 4 bytes from byte 62 ends at byte 70, the file has 69 bytes"},
        {"rows cut short by a late offset", [](Bytes& f) { set_u32(f, 10, 64); },
         "from byte 64 ends at byte 72"},
        {"huge height, few bytes", [](Bytes& f) { set_u32(f, 22, 1000000); },
         "1000000 rows of 4 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = one_bit_bmp(layout_of(3, 2));
        // Pins the size that the messages quote: 62 bytes of headers and palette, then two rows of
        // 3 pixels padded to 4 bytes each. If the fixture's layout changes, this fails before the
        // messages do.
        ASSERT_EQ(file.size(), 70U);
        c.change(file);
        const BmpReading reading = read_bmp(file);
        EXPECT_FALSE(reading.ok());
        EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
        EXPECT_TRUE(reading.picture.pixels.empty());
    }
}

// A BMP of `bits` bits with a 40-byte header, `palette` entries (blue,
// green, red, 0) or bit fields after it, then `data` as stored.
Bytes colour_bmp(std::uint16_t bits, std::uint32_t compression, std::int32_t width,
                 std::int32_t height, const Bytes& after_header, const Bytes& data) {
    // The 14-byte file header and 40-byte info header start as zeros, so a field not set below
    // reads as 0.
    Bytes file(54, 0);
    file[0] = 'B';
    file[1] = 'M';
    set_u32(file, 10, static_cast<std::uint32_t>(54 + after_header.size()));
    set_u32(file, 14, 40);
    set_u32(file, 18, static_cast<std::uint32_t>(width));
    // The cast keeps the bit pattern of a negative height, so -1 is stored as FF FF FF FF, which
    // marks a top-down picture of one row.
    set_u32(file, 22, static_cast<std::uint32_t>(height));
    set_u16(file, 26, 1);
    set_u16(file, 28, bits);
    set_u32(file, 30, compression);
    // Up to 8 bits, the bytes after the header are palette entries of 4 bytes, so the 12 bytes of
    // kThreeEntries give a count of 3. Above that they are bit fields, and the count stays 0.
    if (bits <= 8) {
        set_u32(file, 46, static_cast<std::uint32_t>(after_header.size() / 4));
    }
    file.insert(file.end(), after_header.begin(), after_header.end());
    file.insert(file.end(), data.begin(), data.end());
    // Has to come after both inserts, since it records the final size.
    set_u32(file, 2, static_cast<std::uint32_t>(file.size()));
    return file;
}

// Palette entries 0 black, 1 red, 2 white.
const Bytes kThreeEntries = {0, 0, 0, 0, 0, 0, 168, 0, 255, 255, 255, 0};

// Each pixel as 0 black, 1 red, 2 white, 3 anything else.
std::vector<int> colour_indices(const BmpColourPicture& picture) {
    std::vector<int> indices;
    for (const PixelColour& c : picture.pixels) {
        // Channels are 16 bits wide, and multiplying by 257 repeats an 8-bit value in both bytes:
        // 168 (0xA8) becomes 0xA8A8 and 255 becomes 0xFFFF. No expected list holds a 3, so an
        // unexpected colour or opacity fails the comparison.
        indices.push_back(c == PixelColour{0, 0, 0, kOpaque}                  ? 0
                          : c == PixelColour{168 * 257, 0, 0, kOpaque}        ? 1
                          : c == PixelColour{0xFFFF, 0xFFFF, 0xFFFF, kOpaque} ? 2
                                                                              : 3);
    }
    return indices;
}

TEST(BmpReader, RleRunsMovesAndEndsFillTheRowsTheyName) {
    struct Case {
        const char* name;
        std::uint32_t compression;
        Bytes data;
        std::vector<int> pixels; // 4x3, the top row first
    };
    // In the second case, 1, 2 puts one pixel of index 2 at the left of the bottom row, and x is
    // then 1. The move 0, 2, 2, 1 goes two right and one up, to x 3 in the middle row, where 1, 1
    // puts one pixel of index 1; 0, 1 ends the picture. In the RLE4 case, 4, 0x12 alternates its
    // nibbles as 1 2 1 2, while 0, 3 copies three nibbles, 2 1 2, from the two bytes after it.
    const std::vector<Case> cases = {
        // Stored bottom-up: the first row given is the picture's last.
        {"RLE8 runs and an absolute run",
         1,
         {2, 1, 2, 2, 0, 0, 0, 4, 1, 1, 1, 1, 0, 0, 4, 0, 0, 1},
         {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2}},
        {"RLE8 move right and up, the passed pixels index 0",
         1,
         {1, 2, 0, 2, 2, 1, 1, 1, 0, 1},
         {0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0}},
        {"RLE8 runs past the width are cut at it",
         1,
         {9, 1, 0, 1},
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {"RLE4 nibbles in turn, odd absolute run",
         2,
         {4, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1},
         {0, 0, 0, 0, 2, 1, 2, 0, 1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The method fixes the depth: 1 is RLE8, for 8-bit pixels, and the other method used here,
        // 2, is RLE4, for 4-bit ones.
        const std::uint16_t bits = c.compression == 1 ? 8 : 4;
        const BmpColourPicture picture =
            read_bmp_colours(colour_bmp(bits, c.compression, 4, 3, kThreeEntries, c.data));
        ASSERT_TRUE(picture.ok()) << picture.problem;
        EXPECT_EQ(colour_indices(picture), c.pixels);
    }
}

TEST(BmpReader, RefusesColourPicturesItCannotReadSayingWhy) {
    // One row of one 16-bit pixel, padded to 4 bytes.
    const Bytes rows16 = {0, 0, 0, 0};
    struct Case {
        const char* name;
        Bytes file;
        const char* problem;
    };
    // The cut RLE file is 54 bytes of headers, 12 of palette and 5 of data, so it ends at byte 71,
    // with a run's count but no index; the bottom row is done and the row 1 from the top is not.
    // In the uncompressed 4-bit case, byte 0x04 holds index 0 and then 4, which puts the bad index
    // at x 1. The mask 0x05 has a gap between its two bits, so it is not one run.
    const std::vector<Case> cases = {
        {"RLE cut short", colour_bmp(8, 1, 4, 3, kThreeEntries, {4, 1, 0, 0, 4}),
         "a BMP cut short: its RLE8 data ends at byte 71 before its last row (1 from the top)"},
        {"RLE index past the palette", colour_bmp(8, 1, 4, 1, kThreeEntries, {1, 7, 0, 1}),
         "palette index 7 at x 0, y 0 (counted from 0 at the top left), past its 3 palette "
         "entries"},
        {"index past the palette", colour_bmp(4, 0, 2, 1, kThreeEntries, {0x04, 0, 0, 0}),
         "palette index 4 at x 1, y 0"},
        {"RLE top-down", colour_bmp(8, 1, 4, -1, kThreeEntries, {0, 1}),
         "a compressed BMP stored top-down"},
        {"RLE8 at 4 bits", colour_bmp(4, 1, 4, 1, kThreeEntries, {0, 1}),
         "a 4-bit BMP compressed as RLE8; expected none, RLE8 for 8 bits"},
        {"bit fields not in one run",
         colour_bmp(16, 3, 1, 1, {0x05, 0, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, rows16),
         "red bit field is 0x00000005; expected one run of bits inside the pixel"},
        {"bit fields without blue",
         colour_bmp(16, 3, 1, 1, {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0, 0, 0, 0}, rows16),
         "blue bit field is 0x00000000"},
        {"bit fields cut short", colour_bmp(16, 3, 1, 1, {0, 0xF8, 0, 0}, {}),
         "cut short: its bit fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpColourPicture picture = read_bmp_colours(c.file);
        EXPECT_NE(picture.problem.find(c.problem), std::string::npos) << picture.problem;
        EXPECT_TRUE(picture.pixels.empty());
    }
    // A 1-bit reading of any other depth says what it is.
    EXPECT_EQ(read_bmp(colour_bmp(8, 0, 1, 1, kThreeEntries, {0, 0, 0, 0})).problem,
              "an 8-bit BMP; expected a 1-bit BMP");
    // Every depth a header can hold gets its article as the number is read.
    const std::pair<std::uint16_t, const char*> depths[] = {
        {2, "a 2-bit"},          {11, "an 11-bit"},       {18, "an 18-bit"},
        {80, "an 80-bit"},       {110, "a 110-bit"},      {180, "a 180-bit"},
        {800, "an 800-bit"},     {1100, "a 1100-bit"},    {8000, "an 8000-bit"},
        {11000, "an 11000-bit"}, {18999, "an 18999-bit"}, {12000, "a 12000-bit"},
        {65535, "a 65535-bit"},
    };
    // The article follows the number's first spoken word, not its first digits: 11 and 11000 begin
    // with "eleven" and take "an", while 110 and 1100 begin with "one" and take "a". None of these
    // depths is in the accepted list, so the rest of the message stays the same.
    for (const auto& [bits, phrase] : depths) {
        EXPECT_EQ(read_bmp(colour_bmp(bits, 0, 1, 1, {}, {})).problem,
                  std::string(phrase) + " BMP; expected 1, 4, 8, 16, 24 or 32 bits a pixel");
    }
}

} // namespace
} // namespace screenlift
