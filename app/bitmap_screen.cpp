#include "app/bitmap_screen.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace screenlift {
namespace {

constexpr const char* kHeaderTemplateName = "HEADER.000";
constexpr const char* kScratchName = "TEMP.000";
constexpr std::int32_t kFileSizeField = 3;
constexpr std::int32_t kWidthField = 19;
constexpr std::int32_t kHeightField = 23;
constexpr std::int32_t kImageSizeField = 35;
constexpr std::int32_t kColourField = 59; // palette entry 1: blue, green, red
// The template is used as it is, zero bytes for what it lacks, so the BMPs
// come out without a proper header; the user is told how to mend that.
constexpr const char* kNoTemplateNote =
    "the BMP files have no proper header: HEADER.000 is missing or shorter than 62 bytes; "
    "put the first 62 bytes of a 1-bit BMP file there and run again";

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

// Eight scratch pixels as one BMP byte: a bit is 1 when its pixel's byte is
// not 0, the first pixel in the high bit. The eight are loaded at once and
// tested together: each byte's top bit is set when the byte is not 0, and one
// multiplication gathers the eight top bits into the high byte, in the order
// the bytes lie in memory.
std::uint8_t pack_eight(const std::uint8_t* pixels) {
    std::uint64_t word = 0;
    std::memcpy(&word, pixels, sizeof word);
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kTop = 0x8080808080808080ULL;
    const std::uint64_t nonzero = ((((word & kLow7) + kLow7) | word) & kTop) >> 7U;
    // Byte i's bit goes to bit 63 - i: from bit 8i where the first pixel is
    // the word's low byte, from bit 56 - 8i where it is the high byte.
    constexpr std::uint64_t kGather =
        std::endian::native == std::endian::little ? 0x8040201008040201ULL : 0x0102040810204080ULL;
    return static_cast<std::uint8_t>((nonzero * kGather) >> 56U);
}

#if defined(__SSE2__)
// Each byte with its bits in the opposite order.
constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            reversed |= ((byte >> bit) & 1U) << (7U - bit);
        }
        table[byte] = static_cast<std::uint8_t>(reversed);
    }
    return table;
}();
#endif

// Sixteen scratch pixels as two BMP bytes, as pack_eight makes them: one
// compare of all sixteen with 0 gathers a bit per pixel, the first pixel in
// the low bit, which the table turns round.
void pack_sixteen(const std::uint8_t* pixels, std::uint8_t* out) {
#if defined(__SSE2__)
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const auto zero =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_setzero_si128())));
    const unsigned set = ~zero;
    out[0] = kReversedBits[set & 0xFFU];
    out[1] = kReversedBits[(set >> 8U) & 0xFFU];
#else
    out[0] = pack_eight(pixels);
    out[1] = pack_eight(pixels + 8);
#endif
}

} // namespace

void pack_rows(RunState& state, std::int64_t height, std::int64_t width, std::int64_t stride,
               const std::vector<std::uint8_t>& scratch, std::span<std::uint8_t> rows) {
    Console& console = state.console;
    for (std::int64_t row = 1; row <= height; ++row) {
        std::int64_t pixel = (row - 1) * width; // 0-based index into the scratch pixels
        // Picture row 1 is the last in the file.
        std::uint8_t* out = rows.data() + (height - row) * stride;
        const std::uint8_t* in = scratch.data() + pixel;
        std::int64_t byte = 0;
        for (; byte + 2 <= stride; byte += 2) {
            pack_sixteen(in, out + byte);
            in += 16;
        }
        if (byte < stride) {
            out[byte] = pack_eight(in);
        }
        console.print_progress("Writing row", row);
    }
}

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
            state.console.note(kNoTemplateNote);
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

    // The pixels are kept in memory for the pack pass. A scratch file left by
    // an earlier run supplies the bytes where no decoded pixel lands, is
    // written over with the decoded pixels and deleted after the pack pass;
    // without one, none is made, since it would be deleted again unread.
    std::vector<std::uint8_t> background(static_cast<std::size_t>(pack_read_limit(height, width)));
    const bool old_scratch = channels.name_exists(kScratchName);
    if (old_scratch) {
        channels.open_binary(kScratchName, kScratchChannel);
        if (!background.empty()) {
            channels.read_at(kScratchChannel, 1, background);
        }
    }
    const DecodedRows decoded = decode_rows(state, height, std::move(background));
    if (old_scratch) {
        channels.write_at(kScratchChannel, 1,
                          std::span<const std::uint8_t>(decoded.pixels.data(),
                                                        static_cast<std::size_t>(decoded.decoded)));
    }
    channels.close_channel(kInputChannel);

    std::vector<std::uint8_t> rows(static_cast<std::size_t>(height * stride));
    pack_rows(state, height, width, stride, decoded.pixels, rows);
    if (!rows.empty()) {
        channels.write_at(kOutputChannel, static_cast<std::int32_t>(kBmpHeaderBytes + 1), rows);
    }
    state.console.keep_log_current();

    channels.close_channel(kOutputChannel);
    if (old_scratch) {
        channels.close_channel(kScratchChannel);
        channels.delete_file(kScratchName);
    }
}

} // namespace screenlift
