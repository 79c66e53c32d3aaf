#pragma once

// The one BMP reader: a 1-bit uncompressed BMP (formats/bmp_format.h). It
// reads through a ByteSource, so the commands read a file piece by piece
// through the host while the tests and the fuzzers feed it bytes in memory.

#include "formats/bmp_format.h"
#include "formats/byte_stream.h"
#include "formats/colour.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace screenlift {

// The largest width or height taken; far beyond any screen, small enough that
// the row arithmetic stays exact.
constexpr std::int64_t kMaxBmpSide = std::int64_t{1} << 20;

using BmpColour = Rgb;

enum class BmpRowOrder { BottomUp, TopDown };

// What a BMP's headers say, enough to read its rows.
struct BmpHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;
    BmpRowOrder order = BmpRowOrder::BottomUp;
    // The 0-based offset of the first stored row.
    std::int64_t pixel_offset = 0;
    // The colours of palette index 0 and 1; black for an entry the file's
    // palette does not hold.
    std::array<BmpColour, 2> palette{};

    // The 0-based offset of the row `y`, counted from 0 at the top.
    [[nodiscard]] std::int64_t row_offset(std::int64_t y) const {
        const std::int64_t stored = order == BmpRowOrder::BottomUp ? height - 1 - y : y;
        return pixel_offset + stored * row_stride(width);
    }
};

struct BmpHeaderReading {
    BmpHeader header;
    // Empty when the headers were read; otherwise what the file is and what
    // was expected, as a phrase to follow the file's name ("a 4-bit BMP;
    // expected a 1-bit BMP").
    std::string problem;

    [[nodiscard]] bool ok() const { return problem.empty(); }
};

// Whether the bytes start with a BMP's signature, the letters "BM".
bool has_bmp_signature(std::span<const std::uint8_t> file);

// Reads the headers of a 1-bit uncompressed BMP: a BITMAPINFOHEADER or a
// later, longer header; rows bottom-up (positive height) or top-down
// (negative height); any palette of up to two entries (more are ignored).
// The file-size and image-size fields are not relied on, since writers
// disagree about them; the pixel offset and every row it names must lie
// inside `file`, so that each row can be read afterwards. A width or height
// above `max_side` is refused before anything else is read, so a caller
// with a smaller limit holds no more than it can use; that refusal still
// gives the width and height, for the caller to say why it has its limit.
BmpHeaderReading read_bmp_header(ByteSource& file, std::int64_t max_side = kMaxBmpSide);

// The rows of a BMP whose headers were read, the top one first, each as it
// is stored: row_stride(width) bytes, the padding bits included. They are
// read in blocks of many rows, so that memory holds a block, not the file.
class BmpRows {
public:
    BmpRows(ByteSource& file, const BmpHeader& header);

    // The next row; requires fewer calls than the header's height.
    std::span<const std::uint8_t> next();

private:
    ByteSource& m_file;
    BmpHeader m_header;
    std::size_t m_stride;
    std::int64_t m_rows_per_block;
    std::vector<std::uint8_t> m_block;
    std::int64_t m_next = 0;        // the row next() gives, from the top
    std::int64_t m_block_first = 0; // the first row in m_block, from the top
    std::int64_t m_block_rows = 0;
};

// A BMP held whole in memory, one byte per pixel.
struct BmpPicture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // width x height bytes, the top row first whatever the file's row order;
    // each is the pixel's palette index, 0 or 1.
    std::vector<std::uint8_t> pixels;
    std::array<BmpColour, 2> palette{};
};

struct BmpReading {
    BmpPicture picture;
    std::string problem; // as BmpHeaderReading's

    [[nodiscard]] bool ok() const { return problem.empty(); }
};

// The whole picture of a BMP held in memory, as read_bmp_header takes it;
// no pixels when it is refused. For tests, fuzzers and tools: the commands
// read rows as they go.
BmpReading read_bmp(std::span<const std::uint8_t> file, std::int64_t max_side = kMaxBmpSide);

} // namespace screenlift
