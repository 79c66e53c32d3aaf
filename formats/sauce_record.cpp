/*
 * Builds SAUCE records and recognises one at the end of a file. make_sauce_record fills the fixed
 * fields, and with_sauce_record joins content, EOF byte and record. find_trailing_sauce works
 * backwards from the file's end, over the record and then any comment block, and accepts the
 * result only if the recorded file size agrees with where it arrived.
 */
#include "formats/sauce_record.h"

#include <algorithm>

namespace screenlift {
namespace {

using Record = std::array<std::uint8_t, kSauceRecordBytes>;

// `text` cut to `bytes`, the rest of the field `pad`.
void put_text(Record& record, std::size_t offset, std::size_t bytes, std::string_view text,
              std::uint8_t pad) {
    // Text that is too long loses its end without notice, and then no padding is written.
    const std::size_t taken = std::min(text.size(), bytes);
    std::copy_n(text.begin(), taken, record.begin() + static_cast<std::ptrdiff_t>(offset));
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(offset + taken), bytes - taken, pad);
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

// Little-endian; the caller makes sure that four bytes stand at `at`. Each byte is widened first
// so that the shift by 24 stays unsigned.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8U |
           std::uint32_t{bytes[at + 2]} << 16U | std::uint32_t{bytes[at + 3]} << 24U;
}

} // namespace

std::array<std::uint8_t, kSauceRecordBytes> make_sauce_record(const SauceFields& fields) {
    // Starts all zero, which the fields not set below rely on.
    Record record{};
    put_text(record, 0, kSauceId.size(), kSauceId, ' ');
    put_text(record, kSauceTitleOffset, kSauceTitleBytes, fields.title, ' ');
    put_text(record, kSauceAuthorOffset, kSauceAuthorBytes, {}, ' ');
    put_text(record, kSauceGroupOffset, kSauceGroupBytes, {}, ' ');
    put_text(record, kSauceDateOffset, kSauceDateBytes, fields.date, ' ');
    for (std::size_t i = 0; i < 4; ++i) {
        record[kSauceFileSizeOffset + i] = static_cast<std::uint8_t>(fields.file_size >> (8 * i));
    }
    record[kSauceDataTypeOffset] = fields.data_type;
    record[kSauceFileTypeOffset] = fields.file_type;
    // The info words and the comment count stay 0.
    record[kSauceFlagsOffset] = fields.flags;
    put_text(record, kSauceFontOffset, kSauceFontBytes, fields.font_name, 0);
    return record;
}

std::vector<std::uint8_t> with_sauce_record(std::span<const std::uint8_t> content,
                                            SauceFields fields) {
    // `fields` is a copy, so the caller's own stays unchanged.
    fields.file_size = static_cast<std::uint32_t>(content.size());
    const Record record = make_sauce_record(fields);
    std::vector<std::uint8_t> file;
    file.reserve(content.size() + 1 + record.size());
    file.insert(file.end(), content.begin(), content.end());
    file.push_back(kEndOfFileByte);
    file.insert(file.end(), record.begin(), record.end());
    return file;
}

std::optional<TrailingSauce> find_trailing_sauce(std::span<const std::uint8_t> file) {
    if (file.size() < kSauceRecordBytes) {
        return std::nullopt;
    }
    const std::size_t record_at = file.size() - kSauceRecordBytes;
    const auto record = file.subspan(record_at);
    if (!starts_with(record, kSauceId)) {
        return std::nullopt;
    }
    // Counts the bytes ahead of the record and, further down, ahead of the comment block too.
    std::size_t before = record_at;
    if (const std::size_t lines = record[kSauceCommentsOffset]; lines > 0) {
        // Two comment lines make a block of 5 + 2 * 64 = 133 bytes. Comparing it with `before`
        // first keeps the subtraction from wrapping below 0.
        const std::size_t block = kSauceCommentId.size() + lines * kSauceCommentLineBytes;
        if (block > before || !starts_with(file.subspan(before - block), kSauceCommentId)) {
            return std::nullopt;
        }
        before -= block;
    }
    // The file size tells whether the byte before is an EOF byte or content
    // that happens to be 1Ah.
    const std::uint32_t file_size = u32_at(record, kSauceFileSizeOffset);
    // With 1000 bytes of content and an EOF byte, `before` is 1001 and the record says 1000, so
    // byte 1000 must be 1Ah. Without the EOF byte both are 1000.
    if (file_size != before &&
        !(before > 0 && file[before - 1] == kEndOfFileByte && file_size == before - 1)) {
        return std::nullopt;
    }
    return TrailingSauce{file_size, record[kSauceDataTypeOffset], record[kSauceFileTypeOffset],
                         record[kSauceFlagsOffset]};
}

} // namespace screenlift
