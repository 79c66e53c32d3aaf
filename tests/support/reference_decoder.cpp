/*
 * Computes the expected BMP and console text of a picture in two passes. reference_bitmap checks
 * the size, lays down header and palette, then has reference_scratch expand the run lists into one
 * byte per pixel and packs those into bits. The scratch is sized by pack_read_limit, so the
 * packing loop stays inside it. Both passes count pixels through the whole picture instead of
 * restarting at each row, so a row with too few or too many pixels shifts the ones after it.
 */
#include "tests/support/reference_decoder.h"

#include "formats/run_length_format.h"

#include <algorithm>
#include <array>

namespace screenlift::testing {
namespace {

std::uint8_t byte_at(const Bytes& bytes, std::int64_t position) {
    return position >= 1 && position <= static_cast<std::int64_t>(bytes.size())
               ? bytes[static_cast<std::size_t>(position - 1)]
               : 0;
}

// Low byte first. A word that starts on the last byte of the file takes 0 as its high byte.
std::int64_t word_at(const Bytes& bytes, std::int64_t position) {
    return byte_at(bytes, position) + 256 * std::int64_t{byte_at(bytes, position + 1)};
}

std::string row_lines(const char* text, std::int64_t height) {
    std::string out;
    for (std::int64_t row = 1; row <= height; ++row) {
        out += std::string(text) + " " + std::to_string(row) + " \r\n";
    }
    return out;
}

// Palette entry 1 as blue, green, red.
std::array<std::uint8_t, 3> colour_of(int episode) {
    if (episode == 5) {
        return {0, 0, 168};
    }
    if (episode == 6) {
        return {168, 0, 168};
    }
    return {84, 84, 84};
}

// `position` is 1-based and `value` must lie in 0 to 65535. Only two bytes are written, so the
// upper half of a four-byte header field keeps what the header file held.
void put_word(Bytes& bmp, std::int64_t position, std::int64_t value) {
    bmp[static_cast<std::size_t>(position - 1)] = static_cast<std::uint8_t>(value % 256);
    bmp[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(value / 256);
}

} // namespace

std::int64_t row_stride(std::int64_t width) {
    std::int64_t stride = 0;
    // Width 32 takes one step and gives 4; width 33 also reaches column 33 and gives 8; width 0
    // gives 0.
    for (std::int64_t column = 1; column <= width; column += 32) {
        stride += 4;
    }
    return stride;
}

std::int64_t pack_read_limit(std::int64_t height, std::int64_t width) {
    // For height 3 and width 40 the stride is 8, so the last row starts after 80 pixels and reads
    // 64: the limit is 144, beyond the picture's 120 pixels.
    return height > 0 ? (height - 1) * width + 8 * row_stride(width) : 0;
}

std::optional<Bytes> reference_scratch(const Bytes& picture, std::int64_t limit, const Bytes& stale,
                                       std::int64_t word_budget) {
    Bytes scratch(static_cast<std::size_t>(limit), 0);
    std::copy_n(stale.begin(), std::min<std::size_t>(stale.size(), scratch.size()),
                scratch.begin());
    const auto length = static_cast<std::int64_t>(picture.size());
    const std::int64_t height = word_at(picture, 1);
    // Next scratch position to write, 1-based. It is not reset per row.
    std::int64_t next = 1;
    // Once the pixels pass the limit, no later row changes what is kept.
    for (std::int64_t row = 1; row <= height && next <= limit; ++row) {
        std::uint8_t value = 1;
        // The row table starts at byte 5 and holds 0-based offsets, hence the + 1.
        std::int64_t word = word_at(picture, 5 + 2 * (row - 1)) + 1;
        // A list that meets the end of the file ends there.
        for (; word <= length && next <= limit; word += 2) {
            // Every word read costs one, the end mark included. Runs of length 0 never advance
            // `next`, so the pixel limit alone would not keep such lists short.
            if (--word_budget < 0) {
                return std::nullopt;
            }
            if (is_end_of_row(static_cast<std::uint32_t>(word_at(picture, word)))) {
                break;
            }
            // Flipped before use, so each row begins with a run of 0. Runs 3 and 2 give 0 0 0 1 1,
            // and a run of 0 only switches the value.
            value ^= 1;
            for (std::int64_t n = word_at(picture, word); n > 0 && next <= limit; --n, ++next) {
                scratch[static_cast<std::size_t>(next - 1)] = value;
            }
        }
    }
    return scratch;
}

std::optional<ReferenceBitmap> reference_bitmap(const Bytes& picture, int episode,
                                                const Bytes& header_file, const Bytes& stale,
                                                std::int64_t word_budget) {
    const std::int64_t height = word_at(picture, 1);
    const std::int64_t width = word_at(picture, 3);
    const std::int64_t stride = row_stride(width);
    const std::int64_t file_size = 62 + height * stride;
    // Checked before anything is allocated, and it keeps the sizes passed to put_word within 16
    // bits.
    if (file_size > kLargestBmpBytes) {
        return std::nullopt;
    }
    ReferenceBitmap out;
    out.console = row_lines("Decompressing row", height) + row_lines("Writing row", height);
    Bytes& bmp = out.bmp;
    bmp.assign(static_cast<std::size_t>(file_size), 0);
    for (std::int64_t position = 1; position <= 62; ++position) {
        bmp[static_cast<std::size_t>(position - 1)] = byte_at(header_file, position);
    }
    // Shows only when there are no pixel bytes: the file is then 62 bytes long and this clears the
    // header's last one.
    bmp.back() = 0; // the byte that extends the file
    put_word(bmp, 3, file_size);
    put_word(bmp, 19, width);
    put_word(bmp, 23, height);
    put_word(bmp, 35, file_size - 62);
    const auto colour = colour_of(episode);
    std::copy(colour.begin(), colour.end(), bmp.begin() + 58);

    const std::optional<Bytes> scratch =
        reference_scratch(picture, pack_read_limit(height, width), stale, word_budget);
    if (!scratch) {
        // The console text and header are already complete here; the pixel bytes are all 0.
        out.rows_known = false;
        return out;
    }
    // Row 1 is the last in the file; each takes 8 x S pixels from its first.
    for (std::int64_t row = 1; row <= height; ++row) {
        const std::int64_t first_byte = file_size - row * stride;
        const std::int64_t first_pixel = (row - 1) * width;
        // Padding bits are real scratch pixels, not zeros. With width 40 and stride 8, row 1 reads
        // pixels 0 to 63, so its last 24 bits repeat the start of row 2.
        for (std::int64_t bit = 0; bit < 8 * stride; ++bit) {
            if ((*scratch)[static_cast<std::size_t>(first_pixel + bit)] != 0) {
                // The leftmost pixel is the highest bit: bit 9 sets 0x40 in the row's second byte.
                bmp[static_cast<std::size_t>(first_byte + bit / 8)] |=
                    static_cast<std::uint8_t>(0x80U >> static_cast<unsigned>(bit % 8));
            }
        }
    }
    return out;
}

} // namespace screenlift::testing
