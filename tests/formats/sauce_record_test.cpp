// The SAUCE record: every field where an editor looks for it, and which
// endings of a file are taken as a record (only a whole one).

#include "formats/sauce_record.h"

#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace screenlift::testing {
namespace {

// Copies a field out as a string, zero bytes included, so padding is compared too. The caller
// keeps offset + bytes within 128; nothing checks it here.
std::string text_at(const std::array<std::uint8_t, 128>& record, std::size_t offset,
                    std::size_t bytes) {
    return {record.begin() + static_cast<std::ptrdiff_t>(offset),
            record.begin() + static_cast<std::ptrdiff_t>(offset + bytes)};
}

TEST(SauceRecord, FieldsAtTheirOffsets) {
    SauceFields fields;
    fields.title = "4SCREEN0.BIN";
    fields.date = "20261226";
    // Four different bytes, so that a wrong byte order cannot go unnoticed.
    fields.file_size = 0x01020304;
    fields.data_type = 5;
    fields.file_type = 40;
    fields.flags = 0x0D;
    fields.font_name = "IBM VGA";
    const auto record = make_sauce_record(fields);
    EXPECT_EQ(text_at(record, 0, 7), "SAUCE00");
    // Text fields are padded with spaces: 12 characters and 23 spaces fill the 35 bytes.
    EXPECT_EQ(text_at(record, 7, 35), "4SCREEN0.BIN" + std::string(23, ' '));
    EXPECT_EQ(text_at(record, 42, 40), std::string(40, ' ')) << "author and group";
    EXPECT_EQ(text_at(record, 82, 8), "20261226");
    // The size is stored with its lowest byte first.
    EXPECT_EQ(text_at(record, 90, 4), "\x04\x03\x02\x01");
    EXPECT_EQ(record[94], 5);
    EXPECT_EQ(record[95], 40);
    EXPECT_EQ(text_at(record, 96, 8), std::string(8, '\0')) << "info words";
    EXPECT_EQ(record[104], 0) << "comment lines";
    EXPECT_EQ(record[105], 0x0D);
    // Unlike the title, the font name is padded with zeros: 7 + 15 = 22 bytes, which end the
    // record at 128.
    EXPECT_EQ(text_at(record, 106, 22), "IBM VGA" + std::string(15, '\0'));

    // The fixture's record, built field by field, is the same bytes.
    SauceLayout layout;
    // Only size and flags are set on the layout, so its defaults have to match everything else
    // left in `fields`; that is why the title changes to T below.
    layout.file_size = 4000;
    layout.flags = 0x0D;
    fields.title = "T";
    fields.file_size = 4000;
    const auto same = make_sauce_record(fields);
    EXPECT_EQ(Bytes(same.begin(), same.end()), sauce_record(layout));
}

// Each text is longer than its field: 40 characters for 35, 30 for 22 and a date of 10 for 8.
TEST(SauceRecord, LongTextIsCutAndTheSizeIsTheContents) {
    const std::string title(40, 'x');
    const std::string font(30, 'f');
    SauceFields fields;
    fields.title = title;
    fields.font_name = font;
    fields.date = "2026122699";
    fields.file_size = 77; // replaced by the content's size
    const Bytes content{1, 2, 3};
    const std::vector<std::uint8_t> file = with_sauce_record(content, fields);
    // Content, one 1Ah byte, then the record. Being an assertion, it also guards the copy below,
    // which would overrun `record` if more than 128 bytes followed.
    ASSERT_EQ(file.size(), 3U + 1 + 128);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{1, 2, 3, 0x1A}));
    std::array<std::uint8_t, 128> record{};
    std::copy(file.begin() + 4, file.end(), record.begin());
    EXPECT_EQ(text_at(record, 7, 35), std::string(35, 'x'));
    // The first byte after the title is still a space, so the cut title did not run on into the
    // next field.
    EXPECT_EQ(text_at(record, 42, 1), " ");
    EXPECT_EQ(text_at(record, 82, 8), "20261226");
    // The length is given because a string made from the literal alone would stop at its first
    // zero.
    EXPECT_EQ(text_at(record, 90, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(text_at(record, 106, 22), std::string(22, 'f'));
}

TEST(SauceRecord, OnlyAWholeRecordAtTheEndIsFound) {
    const Bytes cells = screen_bytes(3);
    const Bytes eof{0x1A};
    // A comment block is a 5-byte mark and 64 bytes a line, so two lines take 133 bytes.
    const auto comments = [](std::size_t lines) {
        Bytes block{'C', 'O', 'M', 'N', 'T'};
        block.resize(5 + 64 * lines, 'c');
        return block;
    };
    const auto record = [](std::uint32_t file_size, std::uint8_t lines = 0,
                           std::string version = "00") {
        SauceLayout layout;
        layout.file_size = file_size;
        layout.comment_lines = lines;
        layout.version = std::move(version);
        return sauce_record(layout);
    };
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::size_t> content; // nothing: no record
    };
    // Kept in a variable because one case takes both begin and end from it; two separate calls
    // would give iterators into different vectors.
    const Bytes bare_record = record(0);
    // The stated size has to account for the bytes before the record, give or take one 1Ah. With
    // 4000 cells and a 1Ah, 4000 fits and so does 4001, which counts the 1Ah as content; 3999
    // leaves two bytes over, and 4129 is the whole file, record included. Comment lines have to
    // match their count as well: three lines would need 197 bytes where only 69 precede the
    // record.
    const Case cases[] = {
        {"EOF byte and record", cells + eof + record(4000), 4000},
        {"record alone", cells + record(4000), 4000},
        {"comments, EOF byte", cells + eof + comments(2) + record(4000, 2), 4000},
        {"comments, no EOF byte", cells + comments(1) + record(4000, 1), 4000},
        // The content may end in 1Ah itself: the file size tells.
        {"content ending in 1Ah", eof + eof + record(2), 2},
        {"nothing before it", record(0), 0},
        {"file size one short", cells + eof + record(3999), std::nullopt},
        {"file size counting the EOF byte", cells + eof + record(4001), 4001},
        {"file size of the whole file", cells + eof + record(4129), std::nullopt},
        {"comments counted, none there", cells + eof + record(4000, 1), std::nullopt},
        {"comments there, not counted", cells + eof + comments(1) + record(4000), std::nullopt},
        {"fewer comment lines than counted", cells + comments(1) + record(4000, 2), std::nullopt},
        {"comment count past the start", comments(1) + record(0, 3), std::nullopt},
        {"another version", cells + eof + record(4000, 0, "01"), std::nullopt},
        {"a byte after it", cells + eof + record(4000) + eof, std::nullopt},
        {"127 bytes of a record", Bytes(bare_record.begin() + 1, bare_record.end()), std::nullopt},
        {"no record", cells, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TrailingSauce> found = find_trailing_sauce(c.file);
        // Stops the test on a mismatch, so the content size is read below only where both sides
        // have a value.
        ASSERT_EQ(found.has_value(), c.content.has_value());
        if (found) {
            EXPECT_EQ(found->content_bytes, *c.content);
            EXPECT_EQ(found->data_type, 5);
            EXPECT_EQ(found->file_type, 40);
        }
    }
}

} // namespace
} // namespace screenlift::testing
