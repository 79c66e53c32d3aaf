// End-to-end runs of the built tool on run-length pictures and text screen
// images: every file it leaves and every byte of its redirected output are
// compared with the expected ones. The expected BMP comes from the plain
// reference conversion in the test support, not from the tool's code; a few
// small pictures are also spelled out byte by byte.

#include "tests/support/fixtures.h"
#include "tests/support/reference_decoder.h"
#include "tests/support/report_text.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace screenlift::testing {
namespace {

// A header template whose every byte differs from its neighbours, 70 bytes
// long, so that any byte taken from the wrong place, and any template byte
// past the 62nd, shows.
Bytes marked_template(std::size_t size = 70) {
    Bytes out(size);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>((i * 37 + 11) & 0xFFU);
    }
    return out;
}

Bytes filled(std::size_t size, const std::function<std::uint8_t(std::size_t)>& byte) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = byte(i);
    }
    return out;
}

std::uint8_t byte_at(const Bytes& bytes, std::size_t position) {
    return position >= 1 && position <= bytes.size() ? bytes[position - 1] : 0;
}

std::string row_line(const std::string& text, std::int64_t row) {
    return text + " " + std::to_string(row) + " \r\n";
}

struct Conversion {
    Bytes bmp;
    std::string console; // the row lines, decode pass then pack pass
};

// `header_file` is what HEADER.000 holds (empty when absent), `old_scratch`
// what TEMP.000 held before the run (empty when absent).
Conversion reference_conversion(const Bytes& input, int episode, const Bytes& header_file,
                                const Bytes& old_scratch) {
    const auto reference = reference_bitmap(input, episode, header_file, old_scratch);
    if (!reference) {
        ADD_FAILURE() << "reference: the file size cannot be written";
        return {};
    }
    return {reference->bmp, reference->console};
}

// ---------------------------------------------------------------------------
// Runs and comparisons

std::string episode_line(int episode) {
    return "Looking for episode " + std::to_string(episode) + " data...\r\n";
}

// The whole redirected output of a run that finds no executable: the six
// episode lines, each followed by what that episode's stages print.
std::string run_console(const std::map<int, std::string>& after_episode = {}) {
    std::string out;
    for (int episode = 1; episode <= 6; ++episode) {
        out += episode_line(episode);
        const auto found = after_episode.find(episode);
        if (found != after_episode.end()) {
            out += found->second;
        }
    }
    return out;
}

// Equal bytes, or the first position (1-based) that differs.
::testing::AssertionResult same_bytes(const Bytes& actual, const Bytes& expected) {
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "first difference at position " << i + 1 << ": " << hex_text(actual[i])
                   << " written, " << hex_text(expected[i]) << " expected (lengths "
                   << actual.size() << " and " << expected.size() << ")";
        }
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "length " << actual.size() << ", expected "
                                             << expected.size() << " (equal up to there)";
    }
    return ::testing::AssertionSuccess();
}

// Equal text, or where it first differs, with a little context.
::testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    const auto diff = static_cast<std::size_t>(
        std::mismatch(actual.begin(),
                      actual.begin() +
                          static_cast<std::ptrdiff_t>(std::min(actual.size(), expected.size())),
                      expected.begin())
            .first -
        actual.begin());
    const std::size_t from = diff > 40 ? diff - 40 : 0;
    return ::testing::AssertionFailure()
           << "differs at byte " << diff << " (lengths " << actual.size() << " and "
           << expected.size() << ")\n  written:  \"" << actual.substr(from, 80)
           << "\"\n  expected: \"" << expected.substr(from, 80) << "\"";
}

std::string bitmap_input(int episode, int index) {
    return std::to_string(episode) + "MSC000" + std::to_string(index) + ".BIN";
}

std::string bitmap_output(int episode, int index) {
    return std::to_string(episode) + "MSC000" + std::to_string(index) + ".BMP";
}

std::string text_output(int episode, int index) {
    return std::to_string(episode) + "SCREEN" + std::to_string(index) + ".BIN";
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

BinaryRun run_in(const TempDir& dir) {
    return run_binary(dir.path());
}

// ---------------------------------------------------------------------------
// Bitmap screens: a table of pictures, each converted alone.

struct PictureCase {
    PictureCase(const char* case_name, int case_episode, int case_index, Bytes case_input)
        : name(case_name), episode(case_episode), index(case_index), input(std::move(case_input)) {}

    PictureCase header_file(std::optional<Bytes> bytes) && {
        header = std::move(bytes);
        return std::move(*this);
    }
    PictureCase scratch_file(Bytes bytes) && {
        old_scratch = std::move(bytes);
        return std::move(*this);
    }
    PictureCase bitmap_file(Bytes bytes) && {
        old_bmp = std::move(bytes);
        return std::move(*this);
    }

    const char* name;
    int episode;
    int index;
    Bytes input;
    std::optional<Bytes> header = marked_template(); // HEADER.000, or none
    std::optional<Bytes> old_scratch;                // TEMP.000 before the run
    std::optional<Bytes> old_bmp;                    // the BMP before the run
};

class PictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureTest, WritesTheReferenceBitmap) {
    const PictureCase& c = GetParam();
    TempDir dir;
    const std::string input = bitmap_input(c.episode, c.index);
    const std::string output = bitmap_output(c.episode, c.index);
    dir.write(input, c.input);
    if (c.header) {
        dir.write("HEADER.000", *c.header);
    }
    if (c.old_scratch) {
        dir.write("TEMP.000", *c.old_scratch);
    }
    if (c.old_bmp) {
        dir.write(output, *c.old_bmp);
    }
    const Conversion expected = reference_conversion(c.input, c.episode, c.header.value_or(Bytes{}),
                                                     c.old_scratch.value_or(Bytes{}));

    const BinaryRun run = run_in(dir);

    ASSERT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_TRUE(same_text(run.out, run_console({{c.episode, expected.console}})));
    EXPECT_TRUE(same_bytes(dir.read(output), expected.bmp));
    // The scratch file is gone, the inputs are untouched, an absent template
    // is left behind empty, and nothing else appears.
    EXPECT_EQ(dir.names(), sorted({input, output, "HEADER.000"}));
    EXPECT_TRUE(same_bytes(dir.read(input), c.input));
    EXPECT_TRUE(same_bytes(dir.read("HEADER.000"), c.header.value_or(Bytes{})));
}

const Bytes kFiveWide = words({2, 5, 8, 14, 2, 3, kEndOfRow, 0, 5, kEndOfRow});
const Bytes kThirtyTwoWide = words({2, 32, 8, 16, 8, 8, 16, kEndOfRow, 0, 1, 30, 1, kEndOfRow});

// Row r of a 32-wide picture: runs that vary with r and add up to 32.
std::vector<std::uint16_t> varied_row(std::size_t r) {
    const auto a = static_cast<std::uint16_t>(r % 17);
    const auto b = static_cast<std::uint16_t>((r * 5) % (32 - a + 1));
    return {a, b, static_cast<std::uint16_t>(32 - a - b)};
}

std::vector<PictureCase> picture_cases() {
    std::vector<std::vector<std::uint16_t>> forty_nine;
    for (std::size_t r = 0; r < 49; ++r) {
        forty_nine.push_back(varied_row(r));
    }
    return {
        {"FiveWideExample", 4, 1, kFiveWide},
        {"ThirtyTwoWideExample", 5, 2, kThirtyTwoWide},
        {"Width32", 4, 1, run_length_picture(32, {{0, 32}, {16, 16}})},
        {"Width33", 5, 1, run_length_picture(33, {{33}, {0, 33}, {1, 31, 1}})},
        {"Width320", 6, 1,
         run_length_picture(320, {{320}, {0, 320}, {100, 20, 200}, {0, 1, 318, 1}})},
        {"WidthZero", 4, 2, run_length_picture(0, {{}, {5}, {}})},
        {"HeightZero", 4, 1, words({0, 5})},
        // 62 + 49 x 4: the file size needs both bytes (2, 1).
        {"FileSize258", 5, 1, run_length_picture(32, forty_nine)},
        // 62 + 16368 x 4 = 65534, the largest size that can be written.
        {"LargestFileSize", 6, 1,
         shared_lists(16368, 32, {{5, 27, kEndOfRow}, {0, 1, 30, 1, kEndOfRow}},
                      [](std::size_t row) { return row % 2; })},
        // Row 1 falls 3 short, row 2 runs 2 over: later rows start shifted.
        {"RowsShortOfWidth", 4, 1, run_length_picture(8, {{0, 5}, {3, 5}, {8}, {0, 8}})},
        {"RowsOverWidth", 4, 2, run_length_picture(8, {{2, 9}, {8}, {0, 8}, {4, 4}})},
        {"SharedRunLists", 5, 1,
         shared_lists(5, 6, {{0, 6, kEndOfRow}, {2, 2, 2, kEndOfRow}},
                      [](std::size_t row) { return row == 1 || row == 3 ? 1 : 0; })},
        // Row 1 names an offset past the end: no pixel; row 2 lands at 1.
        {"RowOffsetPastEnd", 4, 1, words({2, 4, 0xFFF0, 8, 0, 4, kEndOfRow})},
        // No row offset table at all: both rows read their list from offset
        // 0, runs 2 and 4, and end at the end of the file.
        {"TableWordsPastEnd", 4, 1, words({2, 4})},
        // The last list has no end-of-row word: the row ends with the file.
        {"ListEndsWithFile", 4, 1, words({2, 8, 8, 14, 0, 8, kEndOfRow, 3, 5})},
        // ...and with an odd last byte, whose high byte lies past the end.
        {"ListEndsInOddByte", 4, 1, words({1, 8, 6, 3}) + Bytes{5}},
        // FF 00 is a run of 255; 00 FF, 7F FF and FF FF end a row.
        {"EndOfRowWords", 6, 2,
         laid_out(255, {{255, kEndOfRow}, {0, 255, 0xFF7F}, {0, 0, 255, 0xFFFF}})},
        // FF FE is a run of 65279, far past what the pack pass reads.
        {"BigRunWord", 4, 1, laid_out(40, {{0xFEFF, kEndOfRow}, {0, 40, kEndOfRow}})},
        // 4, 0, 4 is eight pixels of value 0; 0, 3 three of value 1.
        {"ZeroLengthRuns", 4, 1, run_length_picture(8, {{4, 0, 4}, {0, 3}, {0, 8}})},
        // The padding bits and the rows the pixels never reach read the old
        // scratch bytes; past them, 0.
        PictureCase("StaleScratchInPadding", 4, 1, kFiveWide)
            .scratch_file(
                filled(64, [](std::size_t i) { return static_cast<std::uint8_t>(i % 3); })),
        PictureCase("StaleScratchInUnreachedRows", 6, 1,
                    run_length_picture(8, {{0, 5}, {3}, {}, {}}))
            .scratch_file(
                filled(30, [](std::size_t i) { return static_cast<std::uint8_t>(i * 5); })),
        PictureCase("StaleScratchLongerThanRead", 5, 2, kThirtyTwoWide)
            .scratch_file(Bytes(5000, 0xC3)),
        PictureCase("HeaderAbsent", 5, 1, kThirtyTwoWide).header_file(std::nullopt),
        PictureCase("HeaderShort", 4, 1, kFiveWide).header_file(marked_template(40)),
        PictureCase("HeaderEmpty", 6, 1, kFiveWide).header_file(Bytes{}),
        PictureCase("ExistingBitmapReplaced", 4, 1, kFiveWide).bitmap_file(Bytes(300, 0xEE)),
    };
}

INSTANTIATE_TEST_SUITE_P(Screens, PictureTest, ::testing::ValuesIn(picture_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Small pictures spelled out byte by byte, independent of the reference.
TEST(BitmapBytes, FiveWidePicture) {
    TempDir dir;
    dir.write("4MSC0001.BIN", kFiveWide);
    ASSERT_EQ(kFiveWide.size(), 20U);
    // TEMP.000 is deleted at the end; a second name for it lets the scratch
    // pixels survive.
    dir.write("SCRATCH", Bytes{});
    std::filesystem::create_hard_link(dir / "SCRATCH", dir / "TEMP.000");

    const BinaryRun run = run_in(dir);

    ASSERT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_TRUE(same_text(run.out, run_console({{4, "Decompressing row 1 \r\n"
                                                    "Decompressing row 2 \r\n"
                                                    "Writing row 1 \r\n"
                                                    "Writing row 2 \r\n"}})));
    EXPECT_TRUE(same_bytes(dir.read("SCRATCH"), Bytes{0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_FALSE(dir.exists("TEMP.000"));
    Bytes expected(70, 0); // HEADER.000 absent: zero but for the written fields
    expected[2] = 70;
    expected[18] = 5;
    expected[22] = 2;
    expected[34] = 8;
    expected[58] = 84;
    expected[59] = 84;
    expected[60] = 84;
    const Bytes row2{0xF8, 0x00, 0x00, 0x00};
    const Bytes row1{0x3F, 0xC0, 0x00, 0x00};
    std::copy(row2.begin(), row2.end(), expected.begin() + 62);
    std::copy(row1.begin(), row1.end(), expected.begin() + 66);
    EXPECT_TRUE(same_bytes(dir.read("4MSC0001.BMP"), expected));
    EXPECT_EQ(dir.names(), sorted({"4MSC0001.BIN", "4MSC0001.BMP", "HEADER.000", "SCRATCH"}));
}

TEST(BitmapBytes, ThirtyTwoWidePicture) {
    const Bytes input{0x02, 0x00, 0x20, 0x00, 0x08, 0x00, 0x10, 0x00, 0x08, 0x00, 0x08, 0x00, 0x10,
                      0x00, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x1E, 0x00, 0x01, 0x00, 0x00, 0xFF};
    ASSERT_EQ(input, kThirtyTwoWide);
    TempDir dir;
    dir.write("5MSC0002.BIN", input);
    const Bytes header = bmp_template();
    dir.write("HEADER.000", header);

    const BinaryRun run = run_in(dir);

    ASSERT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_TRUE(same_text(run.out, run_console({{5, "Decompressing row 1 \r\n"
                                                    "Decompressing row 2 \r\n"
                                                    "Writing row 1 \r\n"
                                                    "Writing row 2 \r\n"}})));
    Bytes expected = header;
    expected.resize(70);
    expected[2] = 70;
    expected[3] = 0;
    expected[18] = 32;
    expected[22] = 2;
    expected[34] = 8;
    expected[58] = 0;
    expected[59] = 0;
    expected[60] = 168;
    const Bytes rows{0x80, 0x00, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00};
    std::copy(rows.begin(), rows.end(), expected.begin() + 62);
    EXPECT_TRUE(same_bytes(dir.read("5MSC0002.BMP"), expected));
}

// Each episode's palette entry 1 at positions 59-61; entry 0 and the byte at
// 62 stay the template's.
TEST(BitmapBytes, EpisodeColours) {
    const std::map<int, Bytes> colours{{4, {84, 84, 84}}, {5, {0, 0, 168}}, {6, {168, 0, 168}}};
    TempDir dir;
    const Bytes header = marked_template();
    dir.write("HEADER.000", header);
    for (const auto& [episode, colour] : colours) {
        dir.write(bitmap_input(episode, 1), kFiveWide);
    }
    const BinaryRun run = run_in(dir);
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    for (const auto& [episode, colour] : colours) {
        SCOPED_TRACE(episode);
        const Bytes bmp = dir.read(bitmap_output(episode, 1));
        ASSERT_EQ(bmp.size(), 70U);
        EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 58),
                  Bytes(header.begin() + 54, header.begin() + 58));
        EXPECT_EQ(Bytes(bmp.begin() + 58, bmp.begin() + 61), colour);
        EXPECT_EQ(bmp[61], header[61]);
    }
}

// A row of `stride` bytes whose bits first_one to end_one - 1 are set.
Bytes bit_row(std::size_t stride, std::size_t first_one, std::size_t end_one) {
    Bytes out(stride, 0);
    for (std::size_t bit = first_one; bit < end_one; ++bit) {
        out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | (0x80U >> (bit % 8)));
    }
    return out;
}

// W = 32, 33 and 320 give rows of 4, 8 and 40 bytes. Rows 0, 1, 0: row 1's
// padding carries row 2's ones, row 2's carries row 3's zeros.
TEST(BitmapBytes, RowStrides) {
    const std::vector<std::pair<std::uint16_t, std::size_t>> widths{{32, 4}, {33, 8}, {320, 40}};
    for (const auto& [width, stride] : widths) {
        SCOPED_TRACE(width);
        TempDir dir;
        dir.write("4MSC0001.BIN", run_length_picture(width, {{width}, {0, width}, {width}}));
        const BinaryRun run = run_in(dir);
        ASSERT_EQ(run.exit_status, 0) << describe(run);
        const std::size_t image = 3 * stride;
        Bytes expected(62, 0);
        expected[2] = static_cast<std::uint8_t>((62 + image) % 256);
        expected[3] = static_cast<std::uint8_t>((62 + image) / 256);
        expected[18] = static_cast<std::uint8_t>(width % 256);
        expected[19] = static_cast<std::uint8_t>(width / 256);
        expected[22] = 3;
        expected[34] = static_cast<std::uint8_t>(image % 256);
        expected[35] = static_cast<std::uint8_t>(image / 256);
        expected[58] = 84;
        expected[59] = 84;
        expected[60] = 84;
        expected = expected + bit_row(stride, 0, 0) + bit_row(stride, 0, width) +
                   bit_row(stride, width, 8 * stride);
        EXPECT_TRUE(same_bytes(dir.read("4MSC0001.BMP"), expected));
    }
}

// W = 0 makes S = 0: the BMP is 62 bytes with the extending zero at 62, and
// every row still prints its two lines.
TEST(BitmapBytes, WidthZeroPrintsEveryRow) {
    TempDir dir;
    const Bytes header = marked_template();
    dir.write("HEADER.000", header);
    dir.write("4MSC0001.BIN", run_length_picture(0, {{}, {}, {}}));
    const BinaryRun run = run_in(dir);
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    const Bytes bmp = dir.read("4MSC0001.BMP");
    ASSERT_EQ(bmp.size(), 62U);
    EXPECT_NE(header[61], 0);
    EXPECT_EQ(bmp[61], 0);
    EXPECT_EQ(bmp[2], 62);
    EXPECT_EQ(bmp[3], 0);
    EXPECT_TRUE(same_text(run.out, run_console({{4, "Decompressing row 1 \r\nDecompressing row 2 "
                                                    "\r\nDecompressing row 3 \r\n"
                                                    "Writing row 1 \r\nWriting row 2 \r\n"
                                                    "Writing row 3 \r\n"}})));
}

// The largest file size, 65534, is written as FE FF.
TEST(BitmapBytes, LargestFileSizeBytes) {
    TempDir dir;
    dir.write("6MSC0002.BIN",
              shared_lists(16368, 32, {{32, kEndOfRow}}, [](std::size_t) { return 0; }));
    const BinaryRun run = run_in(dir);
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    const Bytes bmp = dir.read("6MSC0002.BMP");
    ASSERT_EQ(bmp.size(), 65534U);
    EXPECT_EQ(bmp[2], 254);
    EXPECT_EQ(bmp[3], 255);
    EXPECT_EQ(bmp[34], 192); // 65472
    EXPECT_EQ(bmp[35], 255);
    EXPECT_EQ(bmp[22], 0xF0); // 16368
    EXPECT_EQ(bmp[23], 0x3F);
}

// A 2-byte input FF FE asks for 65279 rows, each reading its list from offset
// 0: one run of 65279 pixels, then the end of the file. W = 0, so nothing is
// kept; the run ends normally.
TEST(BitmapBytes, TwoByteInputWithBillionsOfPixels) {
    TempDir dir;
    const Bytes header = bmp_template();
    dir.write("HEADER.000", header);
    dir.write("4MSC0001.BIN", Bytes{0xFF, 0xFE});
    const BinaryRun run = run_in(dir);
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    std::string rows;
    for (int row = 1; row <= 65279; ++row) {
        rows += row_line("Decompressing row", row);
    }
    for (int row = 1; row <= 65279; ++row) {
        rows += row_line("Writing row", row);
    }
    EXPECT_TRUE(same_text(run.out, run_console({{4, rows}})));
    Bytes expected = header;
    expected[2] = 62;
    expected[3] = 0;
    expected[18] = 0;
    expected[19] = 0;
    expected[22] = 0xFF;
    expected[23] = 0xFE;
    expected[34] = 0;
    expected[35] = 0;
    expected[58] = 84;
    expected[59] = 84;
    expected[60] = 84;
    expected[61] = 0;
    EXPECT_TRUE(same_bytes(dir.read("4MSC0001.BMP"), expected));
    EXPECT_EQ(dir.names(), sorted({"4MSC0001.BIN", "4MSC0001.BMP", "HEADER.000"}));
}

// ---------------------------------------------------------------------------
// File sizes that do not fit 16 bits end the run before the file grows.

struct OversizeCase {
    const char* name;
    std::uint16_t height;
    std::uint16_t width;
    const char* message;
};

class OversizeTest : public ::testing::TestWithParam<OversizeCase> {};

TEST_P(OversizeTest, ReportsAndLeavesTheTemplate) {
    const OversizeCase& c = GetParam();
    TempDir dir;
    const Bytes header = marked_template();
    dir.write("HEADER.000", header);
    const Bytes input = words({c.height, c.width});
    dir.write("4MSC0001.BIN", input);

    const BinaryRun run = run_in(dir);

    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_TRUE(ends_in_reports(run.out, progress_lines(4), {c.message})) << describe(run);

    const std::int64_t file_size = 62 + std::int64_t{c.height} * row_stride(c.width);
    Bytes expected(header.begin(), header.begin() + 62);
    expected[2] = static_cast<std::uint8_t>(file_size % 256);
    EXPECT_TRUE(same_bytes(dir.read("4MSC0001.BMP"), expected));
    // The run ended in the middle: the empty patch script stays, the scratch
    // file was never made.
    EXPECT_EQ(dir.names(), sorted({"4MSC0001.BIN", "4MSC0001.BMP", "HEADER.000", "PATCH.PAT"}));
    EXPECT_TRUE(dir.read("PATCH.PAT").empty());
}

INSTANTIATE_TEST_SUITE_P(Screens, OversizeTest,
                         ::testing::Values(
                             // 62 + 65476 = 65538: low byte 2, high byte 256.
                             OversizeCase{"FirstFailingSize", 16369, 32, "Illegal function call"},
                             // 62 + 65535 x 128: high byte 32767, the last that is no overflow.
                             OversizeCase{"HighByte32767", 65535, 1024, "Illegal function call"},
                             // 62 + 65535 x 132: high byte 33791.
                             OversizeCase{"HighByteOver32767", 65535, 1056, "Overflow"},
                             // 62 + 65535 x 8192, over 500 MB if it were made.
                             OversizeCase{"LargestPicture", 65535, 65535, "Overflow"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Text screens

struct TextCase {
    const char* name;
    int episode;
    int index;
    Bytes input;
    std::optional<Bytes> old_output;
};

class TextScreenTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextScreenTest, WritesTheBytesBehindTheHeader) {
    const TextCase& c = GetParam();
    TempDir dir;
    const std::string input = bitmap_input(c.episode, c.index);
    const std::string output = text_output(c.episode, c.index);
    dir.write(input, c.input);
    if (c.old_output) {
        dir.write(output, *c.old_output);
    }
    Bytes expected(4000);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expected[i] = byte_at(c.input, i + 8);
    }

    const BinaryRun run = run_in(dir);

    ASSERT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_TRUE(same_text(run.out, run_console()));
    EXPECT_TRUE(same_bytes(dir.read(output), expected));
    EXPECT_TRUE(same_bytes(dir.read(input), c.input));
    // The bitmap stage never reads index 0 or 3: no BMP, no template.
    EXPECT_EQ(dir.names(), sorted({input, output}));
}

Bytes ten_bytes() {
    return Bytes{1, 2, 3, 4, 5, 6, 7, 0xA1, 0xB2, 0xC3};
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TextScreenTest,
    ::testing::Values(
        TextCase{"TenBytes", 4, 0, ten_bytes(), std::nullopt},
        TextCase{"FullImage", 5, 3, text_screen_image(screen_bytes(9)), std::nullopt},
        TextCase{"LongerImage", 6, 0, text_screen_image(screen_bytes(77)) + Bytes(1500, 0x5A),
                 std::nullopt},
        // The header is dropped whatever it holds.
        TextCase{
            "NotAnImage", 4, 3,
            filled(4100, [](std::size_t i) { return static_cast<std::uint8_t>(255 - i % 251); }),
            std::nullopt},
        TextCase{"LongerOutputReplaced", 6, 3, ten_bytes(), Bytes(9000, 0x77)},
        TextCase{"OutputReplaced", 5, 0, text_screen_image(screen_bytes(3)),
                 text_screen_image(screen_bytes(4))}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Whole runs

// Each stage acts only for its own indices: a run-length picture under index 0
// or 3 is copied as a text screen image, a text screen image under index 1
// or 2 is converted as a picture.
TEST(ScreenRun, EachStageReadsOnlyItsIndices) {
    TempDir dir;
    const Bytes header = bmp_template();
    dir.write("HEADER.000", header);
    const Bytes image = text_screen_image(screen_bytes(21));
    for (const int index : {0, 1, 2, 3}) {
        dir.write(bitmap_input(4, index), index == 0 || index == 3 ? kFiveWide : image);
    }
    const Conversion picture = reference_conversion(image, 4, header, {});

    const BinaryRun run = run_in(dir);

    ASSERT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_TRUE(same_text(run.out, run_console({{4, picture.console + picture.console}})));
    Bytes screen(4000, 0);
    std::copy(kFiveWide.begin() + 7, kFiveWide.end(), screen.begin());
    EXPECT_TRUE(same_bytes(dir.read("4SCREEN0.BIN"), screen));
    EXPECT_TRUE(same_bytes(dir.read("4SCREEN3.BIN"), screen));
    EXPECT_TRUE(same_bytes(dir.read("4MSC0001.BMP"), picture.bmp));
    EXPECT_TRUE(same_bytes(dir.read("4MSC0002.BMP"), picture.bmp));
    EXPECT_EQ(dir.names(), sorted({"4MSC0000.BIN", "4MSC0001.BIN", "4MSC0002.BIN", "4MSC0003.BIN",
                                   "4MSC0001.BMP", "4MSC0002.BMP", "4SCREEN0.BIN", "4SCREEN3.BIN",
                                   "HEADER.000"}));
}

// Every screen file of every episode in one run: the row lines come after
// their episode's line, index 1 before index 2.
TEST(ScreenRun, AllEpisodesInOrder) {
    TempDir dir;
    const Bytes header = bmp_template();
    dir.write("HEADER.000", header);
    std::map<int, std::string> console;
    std::map<std::string, Bytes> expected;
    std::set<std::string> names{"HEADER.000"};
    for (int episode = 4; episode <= 6; ++episode) {
        for (const int index : {0, 1, 2, 3}) {
            const std::string input = bitmap_input(episode, index);
            const auto seed = static_cast<std::uint8_t>(episode * 4 + index);
            names.insert(input);
            if (index == 0 || index == 3) {
                const Bytes screen = screen_bytes(seed);
                dir.write(input, text_screen_image(screen));
                expected[text_output(episode, index)] = screen;
            } else {
                std::vector<std::vector<std::uint16_t>> rows;
                for (std::size_t r = 0; r < std::size_t{seed} % 5 + 2; ++r) {
                    rows.push_back(varied_row(r + seed));
                }
                const Bytes picture = run_length_picture(32, rows);
                dir.write(input, picture);
                const Conversion c = reference_conversion(picture, episode, header, {});
                console[episode] += c.console;
                expected[bitmap_output(episode, index)] = c.bmp;
            }
        }
    }

    const BinaryRun run = run_in(dir);

    ASSERT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_TRUE(same_text(run.out, run_console(console)));
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        names.insert(name);
        EXPECT_TRUE(same_bytes(dir.read(name), bytes));
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>(names.begin(), names.end()));
}

// Empty screen files are deleted by both stages, and nothing is made for
// them, not even the template.
TEST(ScreenRun, EmptyInputsAreDeleted) {
    TempDir dir;
    for (int episode = 4; episode <= 6; ++episode) {
        for (const int index : {0, 1, 2, 3}) {
            dir.write(bitmap_input(episode, index), Bytes{});
        }
    }
    const BinaryRun run = run_in(dir);
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_TRUE(same_text(run.out, run_console()));
    EXPECT_TRUE(dir.names().empty()) << ::testing::PrintToString(dir.names());
}

// The scratch file of a conversion holds the decoded pixels over the bytes an
// older TEMP.000 held, and is deleted afterwards.
TEST(ScreenRun, StaleScratchFileIsOverwrittenThenDeleted) {
    TempDir dir;
    const Bytes old_scratch(50, 0x07);
    dir.write("SCRATCH", old_scratch);
    std::filesystem::create_hard_link(dir / "SCRATCH", dir / "TEMP.000");
    dir.write("4MSC0001.BIN", kFiveWide);

    const BinaryRun run = run_in(dir);

    ASSERT_EQ(run.exit_status, 0) << describe(run);
    Bytes scratch = old_scratch;
    const Bytes pixels{0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    std::copy(pixels.begin(), pixels.end(), scratch.begin());
    EXPECT_TRUE(same_bytes(dir.read("SCRATCH"), scratch));
    EXPECT_FALSE(dir.exists("TEMP.000"));
    // Row 1 reads pixels 1-32, row 2 pixels 6-37: past pixel 10, the old 07s.
    const Bytes bmp = dir.read("4MSC0001.BMP");
    ASSERT_EQ(bmp.size(), 70U);
    EXPECT_EQ(Bytes(bmp.begin() + 62, bmp.end()),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF}));
}

} // namespace
} // namespace screenlift::testing
