/*
 * Reads BMPs from a ByteSource: the header first, then the pixels row by row. read_bmp_header
 * checks sizes, masks, palette and offsets against the file; the row readers rely on those checks,
 * so they need a header it accepted. BmpRows hands out uncompressed rows as stored, read in
 * blocks, and BmpColourRows turns them, or RLE data it decodes itself, into 16-bit colours.
 * read_bmp and read_bmp_colours run these over a file in memory and fill a whole picture. Failures
 * come back as text, some of them only while rows are read.
 */
#include "formats/bmp_reader.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string_view>

namespace screenlift {
namespace {

// The headers' fields all lie in the first bytes: every info header the
// reader takes is at least 40 bytes long.
constexpr std::int64_t kFieldBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
// Rows are read in blocks of about this many bytes (at least one row).
constexpr std::int64_t kBlockBytes = std::int64_t{256} * 1024;

// Puts the bytes together by value, so the host's byte order does not matter. Each is widened
// before its shift, since a byte promoted to int could overflow when shifted by 24. The caller
// must see that offset + 3 lies inside `bytes`.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::int64_t offset) {
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8U |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16U |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24U;
}

std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::int64_t offset) {
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8U);
}

// Keeps the bits and reads them as two's complement: FF FF FF FF is -1, which is how a top-down
// height comes out negative.
std::int32_t i32_at(std::span<const std::uint8_t> bytes, std::int64_t offset) {
    return static_cast<std::int32_t>(u32_at(bytes, offset));
}

// For messages only, so it also names methods that read_bmp_header does not take.
std::string compression_name(std::uint32_t method) {
    switch (method) {
    case 1:
        return "RLE8";
    case 2:
        return "RLE4";
    case 3:
        return "bit fields";
    case 4:
        return "JPEG";
    case 5:
        return "PNG";
    case 6:
        return "alpha bit fields";
    default:
        return "method " + std::to_string(method);
    }
}

// The header that goes with a refusal is a default one; only the "too large" refusal fills in the
// sides afterwards.
BmpHeaderReading bmp_refused(std::string problem) {
    return BmpHeaderReading{BmpHeader{}, std::move(problem)};
}

// "a 4-bit", "an 8-bit", "an 11000-bit": the depth with the article it is
// read with, which the number's first group of three digits decides (eight,
// eighty, eight hundred; eleven and eighteen as themselves or thousands).
std::string depth_phrase(int bits) {
    const std::string number = std::to_string(bits);
    // Length of the first group: "11000" has 5 digits, 5 % 3 = 2, so the group is "11" and takes
    // "an". "110" is a group of three, differs from "11" and takes "a".
    const std::size_t lead = number.size() % 3 == 0 ? 3 : number.size() % 3;
    const std::string group = number.substr(0, lead);
    const bool vowel = group[0] == '8' || group == "11" || group == "18";
    return (vowel ? "an " : "a ") + number + "-bit";
}

std::string hex_word(std::uint32_t value) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    std::string text = "0x";
    // From the highest nibble down, so there are eight digits with leading zeros: 0x7C00 becomes
    // "0x00007C00".
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += kDigits[(value >> static_cast<unsigned>(shift)) & 0xFU];
    }
    return text;
}

std::string cut_short(std::string_view what, std::int64_t end, std::int64_t size) {
    return "a BMP cut short: " + std::string(what) + " ends at byte " + std::to_string(end) +
           ", the file has " + std::to_string(size) + " bytes";
}

} // namespace

bool has_bmp_signature(std::span<const std::uint8_t> file) {
    return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

// Takes the fields in an order where each check makes the next one meaningful: signature, header
// size, then the fields the header holds, then what lies behind it. Nothing is read beyond the end
// of the file, because each end is compared with `size` before its read.
BmpHeaderReading read_bmp_header(ByteSource& file, std::int64_t max_side) {
    const std::int64_t size = file.size();
    // Starts as zeros and is filled only as far as the file reaches, so a short file leaves zeros,
    // not stray values, behind its last byte.
    std::array<std::uint8_t, kFieldBytes> fields{};
    const std::span<std::uint8_t> head = std::span(fields).first(
        static_cast<std::size_t>(std::min<std::int64_t>(size, kFieldBytes)));
    file.read(0, head);
    if (!has_bmp_signature(head)) {
        return bmp_refused("not a BMP (it does not start with \"BM\"); expected a 1-bit BMP");
    }
    if (size < kBmpHeaderSizeField + 4) {
        return bmp_refused(cut_short("the file header", kBmpHeaderSizeField + 4, size));
    }
    const std::int64_t header_bytes = u32_at(fields, kBmpHeaderSizeField);
    if (header_bytes == kBmpCoreHeaderBytes) {
        return bmp_refused("a BMP with the 12-byte OS/2 header; expected a BITMAPINFOHEADER "
                           "(40 bytes) or a later header");
    }
    if (header_bytes < kBmpInfoHeaderBytes) {
        return bmp_refused("a BMP whose info header is " + std::to_string(header_bytes) +
                           " bytes; expected a BITMAPINFOHEADER (40 bytes) or a later header");
    }
    const std::int64_t palette_offset = kBmpFileHeaderBytes + header_bytes;
    // With at least 40 header bytes this offset is at least 54, so passing the test also proves
    // that every byte of `fields` came from the file. The fields below need that.
    if (palette_offset > size) {
        return bmp_refused(cut_short("its " + std::to_string(header_bytes) + "-byte info header",
                                     palette_offset, size));
    }

    const std::int64_t width = i32_at(fields, kBmpWidthField);
    const std::int64_t signed_height = i32_at(fields, kBmpHeightField);
    // Worked out in 64 bits, so the lowest 32-bit height, -2147483648, has an absolute value too.
    const std::int64_t height = std::abs(signed_height);
    const std::uint16_t planes = u16_at(fields, kBmpPlanesField);
    const std::uint16_t bits = u16_at(fields, kBmpBitsPerPixelField);
    const std::uint32_t compression = u32_at(fields, kBmpCompressionField);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return bmp_refused(depth_phrase(bits) +
                           " BMP; expected 1, 4, 8, 16, 24 or 32 bits a pixel");
    }
    // A method counts only together with its own depth: RLE8 with 8 bits is taken, RLE8 with 4
    // bits is not.
    const bool compression_taken = compression == 0 || (compression == 1 && bits == 8) ||
                                   (compression == 2 && bits == 4) ||
                                   (compression == 3 && (bits == 16 || bits == 32));
    if (!compression_taken) {
        return bmp_refused(bits == 1 ? "a compressed BMP (" + compression_name(compression) +
                                           "); expected an uncompressed 1-bit BMP"
                                     : depth_phrase(bits) + " BMP compressed as " +
                                           compression_name(compression) +
                                           "; expected none, RLE8 for 8 bits, RLE4 for 4 or "
                                           "bit fields for 16 and 32");
    }
    const bool rle = compression == 1 || compression == 2;
    if (planes != 1) {
        return bmp_refused("a BMP with " + std::to_string(planes) + " colour planes; expected 1");
    }
    if (width < 0) {
        return bmp_refused("a BMP of width " + std::to_string(width) + "; expected 0 or more");
    }
    if (rle && signed_height < 0) {
        return bmp_refused("a compressed BMP stored top-down; expected RLE rows bottom-up");
    }
    // A caller can lower the limit but not raise it past kMaxBmpSide. Together with the checks for
    // negative values this bounds the products of the sides further down.
    max_side = std::min(max_side, kMaxBmpSide);
    if (width > max_side || height > max_side) {
        BmpHeaderReading too_large =
            bmp_refused("a BMP of " + std::to_string(width) + " by " + std::to_string(height) +
                        " pixels; expected at most " + std::to_string(max_side) + " each way");
        // The sides go along with the refusal, so that read_bmp and read_bmp_colours can still
        // pass on the size of a picture they did not load.
        too_large.header.width = width;
        too_large.header.height = height;
        return too_large;
    }

    // Bit fields follow a 40-byte header; a longer one holds them.
    std::int64_t masks_end = palette_offset;
    std::array<std::uint32_t, 4> masks{};
    if (compression == 3) {
        // With a 40-byte header the masks end at 54 + 12 = 66, past the header's end at 54. With a
        // 56-byte one they lie inside it, and its end at 70 stands.
        masks_end = std::max(palette_offset, kBmpMasksField + kBmpMaskBytes);
        if (masks_end > size) {
            return bmp_refused(cut_short("its bit fields", masks_end, size));
        }
        std::array<std::uint8_t, 16> mask_bytes{};
        const bool alpha = header_bytes >= kBmpAlphaMaskHeaderBytes;
        // The fourth mask ends at 54 + 16 = 70, inside any header of 56 bytes or more, whose end
        // was checked above. Without it masks[3] stays 0, which means opaque.
        file.read(kBmpMasksField, std::span(mask_bytes).first(alpha ? 16 : 12));
        for (std::size_t i = 0; i < 4; ++i) {
            masks[i] = u32_at(mask_bytes, static_cast<std::int64_t>(4 * i));
        }
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint32_t mask = masks[i];
            // The lowest set bit. Added to a single run of bits it carries out of the run: 0x03E0
            // + 0x0020 = 0x0400, which shares no bit with the mask. With a gap, as in 0x5, the sum
            // 0x6 still shares 0x4 and the mask is refused. A run up to bit 31 wraps to 0 and
            // passes.
            const std::uint32_t low = mask & (~mask + 1);
            const bool contiguous = ((mask + low) & mask) == 0;
            // A zero mask is refused for the colours but allowed for alpha, the entry at index 3.
            if ((mask == 0 && i < 3) || !contiguous || (bits == 16 && mask > 0xFFFF)) {
                return bmp_refused("a BMP whose " +
                                   std::string(i == 0   ? "red"
                                               : i == 1 ? "green"
                                               : i == 2 ? "blue"
                                                        : "alpha") +
                                   " bit field is " + hex_word(mask) +
                                   "; expected one run of bits inside the pixel");
            }
        }
    } else if (bits == 16) {
        masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (bits == 32) {
        // The zero alpha mask keeps the fourth byte from being read as transparency.
        masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    }

    // A 1-bit palette holds two entries; a smaller count is taken as given,
    // a larger one only names entries no pixel can use. A 4- or 8-bit one
    // holds the entries it says it uses, all its depth can index at most.
    const std::uint32_t colours_used = u32_at(fields, kBmpColoursUsedField);
    const std::int64_t indexed = bits <= 8 ? std::int64_t{1} << bits : 0;
    // A 4-bit BMP gets 16 entries for a count of 0 or of 20, and 10 for a count of 10. Indices
    // past a short palette are caught later, by colour_index.
    const std::int64_t entries =
        bits == 1 ? (colours_used == 1 ? 1 : 2)
        : bits <= 8
            ? (colours_used == 0 || colours_used > indexed ? indexed : std::int64_t{colours_used})
            : 0;
    const std::int64_t palette_start = masks_end;
    const std::int64_t palette_end = palette_start + entries * kBmpPaletteEntryBytes;
    if (palette_end > size) {
        return bmp_refused(cut_short("its palette", palette_end, size));
    }

    const std::int64_t pixel_offset = u32_at(fields, kBmpPixelOffsetField);
    // An offset equal to the size passes, as a picture without rows needs no pixel data.
    if (pixel_offset > size) {
        return bmp_refused("a BMP whose pixel data would start at byte " +
                           std::to_string(pixel_offset) + ", past its end (" +
                           std::to_string(size) + " bytes)");
    }
    const std::int64_t stride = row_stride(width, bits);
    const std::int64_t pixels_end = pixel_offset + stride * height;
    // The length of RLE data is not known before it is decoded, so read_rle checks its end
    // instead. For other BMPs this test lets BmpRows read without checks of its own.
    if (!rle && pixels_end > size) {
        return bmp_refused(cut_short("its " + std::to_string(height) + " rows of " +
                                         std::to_string(stride) + " bytes from byte " +
                                         std::to_string(pixel_offset),
                                     pixels_end, size));
    }

    BmpHeaderReading reading;
    BmpHeader& header = reading.header;
    header.width = width;
    header.height = height;
    header.order = signed_height > 0 ? BmpRowOrder::BottomUp : BmpRowOrder::TopDown;
    header.pixel_offset = pixel_offset;
    header.bits = bits;
    header.compression = compression == 0   ? BmpCompression::None
                         : compression == 1 ? BmpCompression::Rle8
                         : compression == 2 ? BmpCompression::Rle4
                                            : BmpCompression::BitFields;
    header.masks = masks;
    std::vector<std::uint8_t> palette(static_cast<std::size_t>(entries * kBmpPaletteEntryBytes));
    file.read(palette_start, palette);
    for (std::size_t i = 0; i < static_cast<std::size_t>(entries); ++i) {
        const std::size_t entry = i * kBmpPaletteEntryBytes;
        // Stored as blue, green, red, hence the reversed indices.
        header.colours.push_back(BmpColour{palette[entry + 2], palette[entry + 1], palette[entry]});
        // header.palette has a fixed size and gets only the first entries; header.colours holds
        // them all. An entry the file lacks keeps its initial value.
        if (i < header.palette.size()) {
            header.palette[i] = header.colours.back();
        }
    }
    return reading;
}

// An empty text means the header fits. read_bmp needs this because it picks single bits out of the
// rows; a 1-bit header that was accepted is also uncompressed.
std::string one_bit_problem(const BmpHeader& header) {
    if (header.bits != 1) {
        return depth_phrase(header.bits) + " BMP; expected a 1-bit BMP";
    }
    return "";
}

// At least one row a block, even when a row is longer than kBlockBytes. The inner maximum avoids
// dividing by the stride of 0 that a width of 0 gives. A 1-bit row of 640 pixels takes 80 bytes,
// so a block holds 262144 / 80 = 3276 rows.
BmpRows::BmpRows(ByteSource& file, const BmpHeader& header)
    : m_file(file), m_header(header),
      m_stride(static_cast<std::size_t>(row_stride(header.width, header.bits))),
      m_rows_per_block(std::max<std::int64_t>(
          1, kBlockBytes / std::max<std::int64_t>(row_stride(header.width, header.bits), 1))) {}

// Gives the next row from the top, whatever the stored order. The span points into m_block and is
// good only until the next call, which may refill it. Call it at most height times: the end is not
// checked here.
std::span<const std::uint8_t> BmpRows::next() {
    if (m_next >= m_block_first + m_block_rows) {
        // The next block of rows from the top, which a bottom-up file holds
        // as one stretch ending where the row above it starts.
        m_block_first = m_next;
        m_block_rows = std::min(m_rows_per_block, m_header.height - m_next);
        m_block.resize(static_cast<std::size_t>(m_block_rows) * m_stride);
        const std::int64_t last = m_block_first + m_block_rows - 1;
        const std::int64_t start = m_header.order == BmpRowOrder::BottomUp
                                       ? m_header.row_offset(last)
                                       : m_header.row_offset(m_block_first);
        m_file.read(start, m_block);
    }
    const auto in_block = static_cast<std::size_t>(m_next - m_block_first);
    // A bottom-up block holds its rows in reverse. With rows 0 to 3 in the block, row 0 is the
    // last one stored, at 4 - 1 - 0 = 3.
    const std::size_t stored = m_header.order == BmpRowOrder::BottomUp
                                   ? static_cast<std::size_t>(m_block_rows) - 1 - in_block
                                   : in_block;
    ++m_next;
    return std::span<const std::uint8_t>(m_block).subspan(stored * m_stride, m_stride);
}

namespace {

// A channel picked by its mask, widened: to 8 bits and then as an 8-bit
// sample, so that the common depths of 5 and 6 bits name their colours as
// 8-bit ones do; past 8 bits, from its highest 16.
std::uint16_t masked_channel(std::uint32_t pixel, std::uint32_t mask) {
    // Needed before the rest: a zero mask would give a shift by 32 and a division by zero below.
    if (mask == 0) {
        return 0;
    }
    std::uint32_t value = (pixel & mask) >> static_cast<unsigned>(std::countr_zero(mask));
    int bits = std::popcount(mask);
    if (bits > 16) {
        value >>= static_cast<unsigned>(bits - 16);
        bits = 16;
    }
    if (bits > 8) {
        return widen_sample(value, bits);
    }
    const std::uint32_t largest = (std::uint32_t{1} << static_cast<unsigned>(bits)) - 1;
    // Rounds to the nearest of 0 to 255, then repeats the byte in both halves. A 5-bit 16 gives
    // (16 * 255 + 15) / 31 = 132, and 132 * 257 = 33924; the largest value, 31, gives 255 and so
    // 65535.
    return static_cast<std::uint16_t>((value * 255 + largest / 2) / largest * 257);
}

// Multiplying by 257 spreads 0 to 255 over 0 to 65535 exactly, the same scale masked_channel
// gives.
PixelColour palette_colour(const BmpColour& colour) {
    return PixelColour{static_cast<std::uint16_t>(colour.red * 257),
                       static_cast<std::uint16_t>(colour.green * 257),
                       static_cast<std::uint16_t>(colour.blue * 257), kOpaque};
}

} // namespace

// RLE data starts with the bottom row, hence m_rle_y at height - 1. m_rows is set up for RLE
// pictures too, but it reads nothing until its next() is called. The palette is converted once
// here, so each pixel is only a lookup.
BmpColourRows::BmpColourRows(ByteSource& file, const BmpHeader& header)
    : m_file(file), m_header(header), m_rows(file, header),
      m_pixels(static_cast<std::size_t>(header.width)),
      m_indices(static_cast<std::size_t>(header.width)), m_rle_at(header.pixel_offset),
      m_rle_y(header.height - 1) {
    for (const BmpColour& colour : header.colours) {
        m_palette.push_back(palette_colour(colour));
    }
}

// Sets pixel x of the current row, which must lie inside the width. A bad index leaves a text in
// m_problem, and next_row then gives no more rows.
bool BmpColourRows::colour_index(std::uint8_t index, std::int64_t x, std::int64_t y) {
    if (index >= m_palette.size()) {
        m_problem = "a BMP with palette index " + std::to_string(index) + " at x " +
                    std::to_string(x) + ", y " + std::to_string(y) +
                    " (counted from 0 at the top left), past its " +
                    std::to_string(m_palette.size()) + " palette entries";
        return false;
    }
    m_pixels[static_cast<std::size_t>(x)] = m_palette[index];
    return true;
}

bool BmpColourRows::colour_stored_row(std::span<const std::uint8_t> stored, std::int64_t y) {
    const int bits = m_header.bits;
    for (std::int64_t x = 0; x < m_header.width; ++x) {
        const auto at = static_cast<std::size_t>(x * bits / 8);
        if (bits <= 8) {
            // The first pixel sits in the highest bits. At 4 bits, x = 3 is in byte 12 / 8 = 1
            // with a shift of 8 - 4 - 4 = 0, the low nibble.
            const auto shift = static_cast<unsigned>(8 - bits - x * bits % 8);
            const auto index =
                static_cast<std::uint8_t>((stored[at] >> shift) & ((1U << bits) - 1U));
            if (!colour_index(index, x, y)) {
                return false;
            }
            continue;
        }
        PixelColour& colour = m_pixels[static_cast<std::size_t>(x)];
        if (bits == 24) {
            colour = PixelColour{static_cast<std::uint16_t>(stored[at + 2] * 257),
                                 static_cast<std::uint16_t>(stored[at + 1] * 257),
                                 static_cast<std::uint16_t>(stored[at] * 257), kOpaque};
            continue;
        }
        std::uint32_t pixel = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(bits / 8); ++i) {
            pixel |= static_cast<std::uint32_t>(stored[at + i]) << (8 * i);
        }
        const std::array<std::uint32_t, 4>& masks = m_header.masks;
        colour = PixelColour{masked_channel(pixel, masks[0]), masked_channel(pixel, masks[1]),
                             masked_channel(pixel, masks[2]),
                             masks[3] == 0 ? kOpaque : masked_channel(pixel, masks[3])};
    }
    return true;
}

// Fills `out` with the next bytes of the RLE data and moves m_rle_at past them. It either delivers
// all of them or fails with m_problem set and the position unchanged.
bool BmpColourRows::read_rle(std::span<std::uint8_t> out) {
    const std::int64_t end = m_rle_at + static_cast<std::int64_t>(out.size());
    if (end > m_file.size()) {
        m_problem = "a BMP cut short: its " +
                    std::string(m_header.compression == BmpCompression::Rle8 ? "RLE8" : "RLE4") +
                    " data ends at byte " + std::to_string(m_file.size()) +
                    " before its last row (" + std::to_string(m_rle_y) + " from the top)";
        return false;
    }
    if (end > m_block_start + static_cast<std::int64_t>(m_block.size()) ||
        m_rle_at < m_block_start) {
        // The new block starts at the read position, not at the old block's end, so a request that
        // straddles the two is served from one block. It is never shorter than the request, whose
        // end was checked against the file above.
        m_block_start = m_rle_at;
        m_block.resize(static_cast<std::size_t>(
            std::min(m_file.size() - m_rle_at,
                     std::max<std::int64_t>(kBlockBytes, static_cast<std::int64_t>(out.size())))));
        m_file.read(m_block_start, m_block);
    }
    const auto from = static_cast<std::size_t>(m_rle_at - m_block_start);
    std::copy_n(m_block.begin() + static_cast<std::ptrdiff_t>(from), out.size(), out.begin());
    m_rle_at = end;
    return true;
}

// Decodes the stored row m_rle_y into m_indices: up to the end of the row or
// of the picture, or a move to a row above it.
bool BmpColourRows::decode_rle_row() {
    // Index 0 is what pixels have that the data never sets: those behind an early end of row,
    // those a move passes, and whole rows after the end of the picture.
    std::fill(m_indices.begin(), m_indices.end(), 0);
    // Such rows use up no data. This returns before m_rle_start_x is cleared, so the column of a
    // move survives the blank rows between.
    if (m_rle_ended || m_rle_skipped_rows > 0) {
        m_rle_skipped_rows = std::max<std::int64_t>(0, m_rle_skipped_rows - 1);
        return true;
    }
    const bool four = m_header.compression == BmpCompression::Rle4;
    std::int64_t x = m_rle_start_x;
    m_rle_start_x = 0;
    // Pixels past the width are dropped, as they would fall outside the row.
    const auto put = [&](std::uint8_t index) {
        // x goes on counting past the width, so a too long run cannot write outside m_indices and
        // the decoder stays in step with the data.
        if (x < m_header.width) {
            m_indices[static_cast<std::size_t>(x)] = index;
        }
        ++x;
    };
    // Large enough for the longest literal: 255 indices of one byte and a padding byte.
    std::array<std::uint8_t, 256> literal{};
    for (;;) {
        std::array<std::uint8_t, 2> pair{};
        if (!read_rle(pair)) {
            return false;
        }
        const std::uint8_t count = pair[0];
        const std::uint8_t value = pair[1];
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                // RLE4 alternates the two nibbles: count 5 with byte 0x12 gives 1 2 1 2 1.
                put(four ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4U : value & 0xFU)
                         : value);
            }
        } else if (value == 0) {
            return true;
        } else if (value == 1) {
            m_rle_ended = true;
            return true;
        } else if (value == 2) {
            std::array<std::uint8_t, 2> move{};
            if (!read_rle(move)) {
                return false;
            }
            // A move without rows stays in this row, so decoding goes on further right.
            if (move[1] == 0) {
                x += move[0];
                continue;
            }
            // The row in hand ends here. A move of 2 right and 3 up from x = 5 leaves 2 blank
            // rows, and the row after them starts at x = 7.
            m_rle_skipped_rows = move[1] - 1;
            m_rle_start_x = x + move[0];
            return true;
        } else {
            // Five RLE4 indices take (5 + 1) / 2 = 3 bytes and one of padding. The padding has to
            // be read as well, or the next pair would start a byte early.
            const std::size_t bytes = four ? (value + 1U) / 2 : value;
            const std::span<std::uint8_t> stored = std::span(literal).first(bytes + bytes % 2);
            if (!read_rle(stored)) {
                return false;
            }
            for (std::size_t i = 0; i < value; ++i) {
                put(four ? static_cast<std::uint8_t>(i % 2 == 0 ? stored[i / 2] >> 4U
                                                                : stored[i / 2] & 0xFU)
                         : stored[i]);
            }
        }
    }
}

// Returns false both at the end and on a failure, so the caller has to ask problem() which it was.
// RLE rows come from the bottom up and others from the top down; row.y says where a row belongs.
bool BmpColourRows::next_row(PictureRow& row) {
    if (!m_problem.empty() || m_next >= m_header.height) {
        return false;
    }
    std::int64_t y = m_next;
    if (m_header.compression == BmpCompression::Rle8 ||
        m_header.compression == BmpCompression::Rle4) {
        y = m_rle_y;
        if (!decode_rle_row()) {
            return false;
        }
        for (std::int64_t x = 0; x < m_header.width; ++x) {
            if (!colour_index(m_indices[static_cast<std::size_t>(x)], x, y)) {
                return false;
            }
        }
        // Moved on only after the row is coloured. Until then m_rle_y is the row that read_rle
        // names in its message.
        --m_rle_y;
    } else if (!colour_stored_row(m_rows.next(), y)) {
        return false;
    }
    ++m_next;
    row.y = y;
    row.x0 = 0;
    row.dx = 1;
    row.pixels = m_pixels;
    return true;
}

BmpReading read_bmp(std::span<const std::uint8_t> file, std::int64_t max_side) {
    MemorySource source(file);
    const BmpHeaderReading header = read_bmp_header(source, max_side);
    BmpReading reading;
    reading.problem = header.ok() ? one_bit_problem(header.header) : header.problem;
    BmpPicture& picture = reading.picture;
    // Copied before the check, so a picture refused as too large still reports its size.
    picture.width = header.header.width;
    picture.height = header.header.height;
    if (!reading.ok()) {
        return reading;
    }
    picture.palette = header.header.palette;
    picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height));
    BmpRows rows(source, header.header);
    auto out = picture.pixels.begin();
    for (std::int64_t y = 0; y < picture.height; ++y) {
        const std::span<const std::uint8_t> row = rows.next();
        for (std::int64_t x = 0; x < picture.width; ++x) {
            // The leftmost pixel is the highest bit: x = 9 is bit 7 - 1 = 6 of byte 1.
            const auto byte = row[static_cast<std::size_t>(x / 8)];
            *out++ = static_cast<std::uint8_t>((byte >> (7 - x % 8)) & 1U);
        }
    }
    return reading;
}

BmpColourPicture read_bmp_colours(std::span<const std::uint8_t> file, std::int64_t max_side) {
    MemorySource source(file);
    const BmpHeaderReading header = read_bmp_header(source, max_side);
    BmpColourPicture picture;
    picture.width = header.header.width;
    picture.height = header.header.height;
    picture.problem = header.problem;
    if (!header.ok()) {
        return picture;
    }
    picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height));
    BmpColourRows rows(source, header.header);
    PictureRow row;
    while (rows.next_row(row)) {
        // Placed by row.y and not in order of arrival, because RLE rows arrive bottom-up.
        std::copy(row.pixels.begin(), row.pixels.end(),
                  picture.pixels.begin() + static_cast<std::ptrdiff_t>(row.y * picture.width));
    }
    picture.problem = rows.problem();
    if (!picture.ok()) {
        // Rows decoded before the failure are dropped, so a caller gets the whole picture or no
        // pixels.
        picture.pixels.clear();
    }
    return picture;
}

} // namespace screenlift
