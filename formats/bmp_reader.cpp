#include "formats/bmp_reader.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace screenlift {
namespace {

// The headers' fields all lie in the first bytes: every info header the
// reader takes is at least 40 bytes long.
constexpr std::int64_t kFieldBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
// Rows are read in blocks of about this many bytes (at least one row).
constexpr std::int64_t kBlockBytes = std::int64_t{256} * 1024;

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

std::int32_t i32_at(std::span<const std::uint8_t> bytes, std::int64_t offset) {
    return static_cast<std::int32_t>(u32_at(bytes, offset));
}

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

BmpHeaderReading bmp_refused(std::string problem) {
    return BmpHeaderReading{BmpHeader{}, std::move(problem)};
}

std::string cut_short(std::string_view what, std::int64_t end, std::int64_t size) {
    return "a BMP cut short: " + std::string(what) + " ends at byte " + std::to_string(end) +
           ", the file has " + std::to_string(size) + " bytes";
}

} // namespace

bool has_bmp_signature(std::span<const std::uint8_t> file) {
    return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

BmpHeaderReading read_bmp_header(ByteSource& file, std::int64_t max_side) {
    const std::int64_t size = file.size();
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
    if (palette_offset > size) {
        return bmp_refused(cut_short("its " + std::to_string(header_bytes) + "-byte info header",
                                     palette_offset, size));
    }

    const std::int64_t width = i32_at(fields, kBmpWidthField);
    const std::int64_t signed_height = i32_at(fields, kBmpHeightField);
    const std::int64_t height = std::abs(signed_height);
    const std::uint16_t planes = u16_at(fields, kBmpPlanesField);
    const std::uint16_t bits = u16_at(fields, kBmpBitsPerPixelField);
    const std::uint32_t compression = u32_at(fields, kBmpCompressionField);
    if (bits != 1) {
        return bmp_refused("a " + std::to_string(bits) + "-bit BMP; expected a 1-bit BMP");
    }
    if (compression != 0) {
        return bmp_refused("a compressed BMP (" + compression_name(compression) +
                           "); expected an uncompressed 1-bit BMP");
    }
    if (planes != 1) {
        return bmp_refused("a BMP with " + std::to_string(planes) + " colour planes; expected 1");
    }
    if (width < 0) {
        return bmp_refused("a BMP of width " + std::to_string(width) + "; expected 0 or more");
    }
    max_side = std::min(max_side, kMaxBmpSide);
    if (width > max_side || height > max_side) {
        BmpHeaderReading too_large =
            bmp_refused("a BMP of " + std::to_string(width) + " by " + std::to_string(height) +
                        " pixels; expected at most " + std::to_string(max_side) + " each way");
        too_large.header.width = width;
        too_large.header.height = height;
        return too_large;
    }

    // A 1-bit palette holds two entries; a smaller count is taken as given,
    // a larger one only names entries no pixel can use.
    const std::uint32_t colours_used = u32_at(fields, kBmpColoursUsedField);
    const std::int64_t entries = colours_used == 1 ? 1 : 2;
    const std::int64_t palette_end = palette_offset + entries * kBmpPaletteEntryBytes;
    if (palette_end > size) {
        return bmp_refused(cut_short("its palette", palette_end, size));
    }

    const std::int64_t pixel_offset = u32_at(fields, kBmpPixelOffsetField);
    if (pixel_offset > size) {
        return bmp_refused("a BMP whose pixel data would start at byte " +
                           std::to_string(pixel_offset) + ", past its end (" +
                           std::to_string(size) + " bytes)");
    }
    const std::int64_t stride = row_stride(width);
    const std::int64_t pixels_end = pixel_offset + stride * height;
    if (pixels_end > size) {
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
    std::array<std::uint8_t, 2 * kBmpPaletteEntryBytes> palette{};
    file.read(palette_offset,
              std::span(palette).first(static_cast<std::size_t>(entries * kBmpPaletteEntryBytes)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(entries); ++i) {
        const std::size_t entry = i * kBmpPaletteEntryBytes;
        header.palette[i] = BmpColour{palette[entry + 2], palette[entry + 1], palette[entry]};
    }
    return reading;
}

BmpRows::BmpRows(ByteSource& file, const BmpHeader& header)
    : m_file(file), m_header(header), m_stride(static_cast<std::size_t>(row_stride(header.width))),
      m_rows_per_block(std::max<std::int64_t>(
          1, kBlockBytes / std::max<std::int64_t>(row_stride(header.width), 1))) {}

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
    const std::size_t stored = m_header.order == BmpRowOrder::BottomUp
                                   ? static_cast<std::size_t>(m_block_rows) - 1 - in_block
                                   : in_block;
    ++m_next;
    return std::span<const std::uint8_t>(m_block).subspan(stored * m_stride, m_stride);
}

BmpReading read_bmp(std::span<const std::uint8_t> file, std::int64_t max_side) {
    MemorySource source(file);
    const BmpHeaderReading header = read_bmp_header(source, max_side);
    BmpReading reading;
    reading.problem = header.problem;
    BmpPicture& picture = reading.picture;
    picture.width = header.header.width;
    picture.height = header.header.height;
    if (!header.ok()) {
        return reading;
    }
    picture.palette = header.header.palette;
    picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height));
    BmpRows rows(source, header.header);
    auto out = picture.pixels.begin();
    for (std::int64_t y = 0; y < picture.height; ++y) {
        const std::span<const std::uint8_t> row = rows.next();
        for (std::int64_t x = 0; x < picture.width; ++x) {
            const auto byte = row[static_cast<std::size_t>(x / 8)];
            *out++ = static_cast<std::uint8_t>((byte >> (7 - x % 8)) & 1U);
        }
    }
    return reading;
}

} // namespace screenlift
