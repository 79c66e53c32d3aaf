#pragma once

// A SAUCE record: the 128 bytes that text-art editors put at the end of a
// file to say what it holds. Its layout, all numbers little-endian:
//
//   offset  bytes  field
//        0      5  "SAUCE"
//        5      2  version "00"
//        7     35  title, blank-padded
//       42     20  author, blank-padded
//       62     20  group, blank-padded
//       82      8  date, CCYYMMDD
//       90      4  file size: the bytes before the EOF byte
//       94      1  data type (5 binary text, 6 XBin)
//       95      1  file type (for binary text: the width divided by two)
//       96      8  four 16-bit info words
//      104      1  number of comment lines
//      105      1  flags
//      106     22  font name, NUL-padded
//
// Before the record may come a comment block ("COMNT", then 64 bytes a
// line), and before that an EOF byte 1Ah, which ends the file's content for
// readers that stop there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace screenlift {

constexpr std::size_t kSauceRecordBytes = 128;
constexpr std::string_view kSauceId = "SAUCE00"; // "SAUCE" and the version
constexpr std::string_view kSauceCommentId = "COMNT";
constexpr std::size_t kSauceCommentLineBytes = 64;
constexpr std::uint8_t kEndOfFileByte = 0x1A;

constexpr std::size_t kSauceTitleOffset = 7;
constexpr std::size_t kSauceTitleBytes = 35;
constexpr std::size_t kSauceAuthorOffset = 42;
constexpr std::size_t kSauceAuthorBytes = 20;
constexpr std::size_t kSauceGroupOffset = 62;
constexpr std::size_t kSauceGroupBytes = 20;
constexpr std::size_t kSauceDateOffset = 82;
constexpr std::size_t kSauceDateBytes = 8;
constexpr std::size_t kSauceFileSizeOffset = 90;
constexpr std::size_t kSauceDataTypeOffset = 94;
constexpr std::size_t kSauceFileTypeOffset = 95;
constexpr std::size_t kSauceInfoOffset = 96; // four 16-bit words
constexpr std::size_t kSauceCommentsOffset = 104;
constexpr std::size_t kSauceFlagsOffset = 105;
constexpr std::size_t kSauceFontOffset = 106;
constexpr std::size_t kSauceFontBytes = 22;

constexpr std::uint8_t kSauceBinaryText = 5;
constexpr std::uint8_t kSauceXbin = 6;

// The flags of binary text: bit 0 the non-blink mode (attribute bit 7 a
// bright background), bits 1-2 the letter spacing (01b 8-dot cells, 10b
// 9-dot), bits 3-4 the aspect ratio (01b: made for a legacy display, shown
// stretched).
constexpr std::uint8_t kSauceNonBlink = 0x01;
constexpr std::uint8_t kSauceEightDotCells = 0x02;
constexpr std::uint8_t kSauceNineDotCells = 0x04;
constexpr std::uint8_t kSauceLegacyAspect = 0x08;

// What a record holds, as far as this tool writes or reads it.
struct SauceFields {
    std::string_view title; // cut to 35 bytes
    std::string_view date;  // CCYYMMDD; cut or blank-padded to 8 bytes
    std::uint32_t file_size = 0;
    std::uint8_t data_type = 0;
    std::uint8_t file_type = 0;
    std::uint8_t flags = 0;
    std::string_view font_name; // cut to 22 bytes
};

// The 128 bytes of a record with `fields`, a blank author and group, info
// words 0 and no comment lines.
std::array<std::uint8_t, kSauceRecordBytes> make_sauce_record(const SauceFields& fields);

// `content`, the EOF byte and a record with `fields` whose file size is
// content.size() (the caller's file_size is not used). Requires content of
// fewer than 2^32 bytes.
std::vector<std::uint8_t> with_sauce_record(std::span<const std::uint8_t> content,
                                            SauceFields fields);

// A record found at the end of a file.
struct TrailingSauce {
    std::size_t content_bytes = 0; // the file's bytes before the EOF byte, comments and record
    std::uint8_t data_type = 0;
    std::uint8_t file_type = 0;
    std::uint8_t flags = 0;
};

// The record at the end of `file`, taken only as a whole: the last 128
// bytes start with "SAUCE00"; when they count comment lines, a comment block
// of that many lines stands right before them; and the file size they give
// is the number of bytes before that (or before one EOF byte 1Ah there).
// Anything else is no record, and the file's bytes are all content.
std::optional<TrailingSauce> find_trailing_sauce(std::span<const std::uint8_t> file);

} // namespace screenlift
