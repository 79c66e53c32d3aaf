#include "app/bitmap_screen.h"

#include "app/whole_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

namespace screenlift {
namespace {
// The header's fields, 1-based as the channels take them.
constexpr std::int32_t kFileSizeField = kBmpFileSizeField + 1;
constexpr std::int32_t kWidthField = kBmpWidthField + 1;
constexpr std::int32_t kHeightField = kBmpHeightField + 1;
constexpr std::int32_t kImageSizeField = kBmpImageSizeField + 1;
constexpr std::int32_t kColourField = kBmpPaletteField + kBmpPaletteEntryBytes + 1; // entry 1
// Told when the template, used as it is, leaves the BMPs without a proper header.
std::string no_template_note() {
    const std::string bytes = std::to_string(kBmpHeaderBytes) + " bytes";
    return "the BMP files have no proper header: " + std::string(kHeaderTemplateName) +
           " is missing or shorter than " + bytes + "; put the first " + bytes +
           " of a 1-bit BMP file there and run again";
}

// Palette entry 1 as blue, green, red.
ByteString episode_colour(int episode) {
    std::array<int, 3> colour{84, 84, 84};
    if (episode == 5) {
        colour = {0, 0, 168};
    }
    if (episode == 6) {
        colour = {168, 0, 168};
    }
    ByteString bytes;
    for (const int code : colour) {
        bytes = concatenate(bytes, char_from_code(code));
    }
    return bytes;
}

// The two bytes of a 16-bit header field. A value that does not fit has a
// high byte that cannot be written: its conversion raises.
struct WordSplit {
    std::int32_t low;
    std::int32_t high;
};

WordSplit split_word(std::int64_t value) {
    const std::int32_t whole = round_to_integer(static_cast<double>(value), IntegerWidth::Bits32);
    const std::int32_t high = integer_divide(whole, 256);
    return WordSplit{whole - 256 * high, high};
}

ByteString byte_of(std::int32_t code) {
    return char_from_code(round_to_integer(code, IntegerWidth::Bits16));
}

void put_word(ByteString& header, std::int64_t value, std::int32_t position) {
    const WordSplit split = split_word(value);
    header.replace(static_cast<std::size_t>(position - 1), 1, byte_of(split.low));
    header.replace(static_cast<std::size_t>(position), 1, byte_of(split.high));
}

} // namespace

void put_bmp_rows(RunState& state, std::int64_t height, std::int64_t width, std::int64_t stride,
                  const PixelBits& scratch, std::span<std::uint8_t> rows) {
    // Eight bytes at a time, in the order the rows lie in memory (picture row
    // 1 is the last): a row is a whole number of 4-byte words, and the four
    // bytes its last step may write beyond it fall in the next row, which is
    // written after it. Only the last row needs its end made apart.
    for (std::int64_t row = height; row >= 1; --row) {
        const std::int64_t first = (row - 1) * width; // 0-based index of the row's first pixel
        std::uint8_t* out = rows.data() + (height - row) * stride;
        const std::int64_t whole = row == 1 ? stride / 8 * 8 : stride;
        std::int64_t byte = 0;
        for (; byte < whole; byte += 8) {
            put_big_endian(scratch.sixty_four_from(first + 8 * byte), out + byte);
        }
        if (byte < stride) {
            std::array<std::uint8_t, 8> last{};
            put_big_endian(scratch.sixty_four_from(first + 8 * byte), last.data());
            std::copy_n(last.begin(), stride - byte, out + byte);
        }
    }
    state.console.print_progress_lines("Writing row", 1, height);
}

namespace {

enum class OldScratch { Absent, Present }; // a TEMP.000 left by an earlier run

// The fast form for a picture whose rows are each exactly W pixels: the file
// is read in the decode's first call, and both passes' lines follow. False,
// with nothing printed, for any other picture; its passes read it again.
bool convert_whole_rows(RunState& state, std::int64_t height, std::int64_t width,
                        std::span<std::uint8_t> rows) {
    Channels& channels = state.channels;
    if (!whole_rows_possible(height, width)) {
        return false;
    }
    const std::int64_t length = channels.file_length(kInputChannel);
    if (length > kDecodeBlockBytes) {
        return false;
    }
    const auto size = static_cast<std::size_t>(length);
    const auto file = std::make_unique_for_overwrite<std::uint8_t[]>(size + kWholeRowsEndMark);
    const std::span<std::uint8_t> bytes(file.get(), size);
    channels.read_at(kInputChannel, 1, bytes);
    std::fill_n(file.get() + size, kWholeRowsEndMark, 255);
    if (!decode_whole_rows(bytes, height, width, rows)) {
        return false;
    }
    state.console.print_progress_lines("Decompressing row", 1, height);
    channels.close_channel(kInputChannel);
    state.console.print_progress_lines("Writing row", 1, height);
    return true;
}

// The decode pass, its pixels kept in memory, then the BMP rows made of them.
// A scratch file left by an earlier run supplies the bytes where no decoded
// pixel lands (a pixel is 1 where its byte is not 0), is written over with
// the decoded pixels, a byte of 0 or 1 each, and deleted with the rows made;
// without one, none is made, since it would be deleted again unread.
void decode_and_put_rows(RunState& state, std::int64_t height, std::int64_t width,
                         std::int64_t stride, OldScratch scratch, std::span<std::uint8_t> rows) {
    Channels& channels = state.channels;
    const std::int64_t limit = bmp_read_limit(height, width);
    std::vector<std::uint8_t> background;
    if (scratch == OldScratch::Present) {
        channels.open_binary(kScratchName, kScratchChannel);
        background.resize(static_cast<std::size_t>(limit));
        if (!background.empty()) {
            channels.read_at(kScratchChannel, 1, background);
        }
    }
    DecodedRows decoded = decode_rows(state, height, limit);
    if (scratch == OldScratch::Present) {
        for (std::int64_t position = 1; position <= decoded.decoded; ++position) {
            background[static_cast<std::size_t>(position - 1)] =
                decoded.pixels.at(position) ? 1 : 0;
        }
        for (std::int64_t position = decoded.decoded + 1; position <= limit; ++position) {
            if (background[static_cast<std::size_t>(position - 1)] != 0) {
                decoded.pixels.set_ones(position, position + 1);
            }
        }
        channels.write_at(kScratchChannel, 1,
                          std::span<const std::uint8_t>(background.data(),
                                                        static_cast<std::size_t>(decoded.decoded)));
    }
    channels.close_channel(kInputChannel);
    put_bmp_rows(state, height, width, stride, decoded.pixels, rows);
}

} // namespace

void convert_bitmap_screen(RunState& state) {
    if (state.screen_index == 0 || state.screen_index > 2) {
        return;
    }
    Channels& channels = state.channels;
    if (!channels.probe_input(state.input_name)) {
        return;
    }
    channels.open_replacing(state.output_name, kOutputChannel);

    // The template is read for the first picture of the run and kept.
    if (!state.header_template) {
        channels.open_binary(kHeaderTemplateName, kScratchChannel, Links::Follow);
        ByteString read(static_cast<std::size_t>(kBmpHeaderBytes), '\0');
        channels.read_at(kScratchChannel, 1, read);
        if (channels.file_length(kScratchChannel) < kBmpHeaderBytes) {
            state.console.note(no_template_note());
        }
        channels.close_channel(kScratchChannel);
        state.header_template = std::move(read);
    }
    ByteString header = *state.header_template;

    const auto [height, width] = read_bitmap_dimensions(state);
    const std::int64_t stride = row_stride(width);
    const std::int64_t file_size = height * stride + kBmpHeaderBytes;

    // A file size too large for its field ends the run on its high byte; the
    // BMP is then the template with the low byte of the size in it.
    const WordSplit size_bytes = split_word(file_size);
    header.replace(kFileSizeField - 1, 1, byte_of(size_bytes.low));
    if (size_bytes.high > 255) {
        channels.write_at(kOutputChannel, 1, header);
    }
    header.replace(kFileSizeField, 1, byte_of(size_bytes.high));
    put_word(header, width, kWidthField);
    put_word(header, height, kHeightField);
    put_word(header, file_size - kBmpHeaderBytes, kImageSizeField);
    header.replace(kColourField - 1, 3, episode_colour(state.episode));
    // The header, then the file at its full length before any row is decoded.
    channels.write_at(kOutputChannel, 1, header);
    channels.write_at(kOutputChannel, position_of(file_size), char_from_code(0));

    const auto row_bytes = static_cast<std::size_t>(height * stride);
    const auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(row_bytes);
    const std::span<std::uint8_t> row_span(rows.get(), row_bytes);
    // A scratch file left behind supplies the bytes no decoded pixel reaches.
    const auto scratch =
        channels.name_exists(kScratchName) ? OldScratch::Present : OldScratch::Absent;
    if (scratch == OldScratch::Present || !convert_whole_rows(state, height, width, row_span)) {
        decode_and_put_rows(state, height, width, stride, scratch, row_span);
    }
    if (row_bytes != 0) {
        channels.write_at(kOutputChannel, static_cast<std::int32_t>(kBmpHeaderBytes + 1),
                          std::span<const std::uint8_t>(rows.get(), row_bytes));
    }
    state.console.keep_log_current();

    channels.close_channel(kOutputChannel);
    if (scratch == OldScratch::Present) {
        channels.close_channel(kScratchChannel);
        channels.delete_file(kScratchName);
    }
}

} // namespace screenlift
