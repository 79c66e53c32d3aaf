#pragma once

// The one BMP reader (formats/bmp_format.h): 1-bit BMPs by palette index,
// as the run writes them, and every depth by colour. It reads through a
// ByteSource, so the commands read a file piece by piece through the host
// while the tests and the fuzzers feed it bytes in memory.

#include "formats/bmp_format.h"
#include "formats/byte_stream.h"
#include "formats/colour.h"
#include "formats/pixel_colour.h"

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

enum class BmpCompression { None, Rle8, Rle4, BitFields };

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
    int bits = 1; // per pixel
    BmpCompression compression = BmpCompression::None;
    // Of a 1-, 4- or 8-bit BMP: the palette's entries, as many as it uses.
    std::vector<BmpColour> colours;
    // Of a 16- or 32-bit BMP: the red, green, blue and alpha masks (alpha 0
    // when the pixels carry none).
    std::array<std::uint32_t, 4> masks{};

    // The 0-based offset of the row `y` of an uncompressed BMP, counted from
    // 0 at the top.
    [[nodiscard]] std::int64_t row_offset(std::int64_t y) const {
        const std::int64_t stored = order == BmpRowOrder::BottomUp ? height - 1 - y : y;
        return pixel_offset + stored * row_stride(width, bits);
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

// Reads the headers of a BMP: a BITMAPINFOHEADER or a later, longer header;
// 1, 4, 8, 16, 24 or 32 bits a pixel, uncompressed, RLE8 at 8 bits, RLE4 at
// 4, bit fields at 16 and 32; rows bottom-up (positive height) or top-down
// (negative height, not for RLE). A 1-bit BMP takes any palette of up to
// two entries (more are ignored); a 4- or 8-bit one the entries it says it
// uses, up to what its depth can index. The file-size and image-size fields
// are not relied on, since writers disagree about them; the pixel offset
// and, uncompressed, every row it names must lie inside `file`, so that each
// row can be read afterwards. A width or height
// above `max_side` is refused before anything else is read, so a caller
// with a smaller limit holds no more than it can use; that refusal still
// gives the width and height, for the caller to say why it has its limit.
BmpHeaderReading read_bmp_header(ByteSource& file, std::int64_t max_side = kMaxBmpSide);

// Empty for a 1-bit uncompressed BMP; otherwise what the BMP is, followed by
// "; expected a 1-bit BMP", for the callers that take palette indices only.
std::string one_bit_problem(const BmpHeader& header);

// The rows of an uncompressed BMP whose headers were read, the top one
// first, each as it is stored: row_stride(width, bits) bytes, the padding
// bits included. They are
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

// The colours of a BMP's pixels, row by row: uncompressed ones the top row
// first, RLE ones in the order they are stored (bottom-up). Memory holds a
// block of stored rows and a row of colours.
class BmpColourRows {
public:
    // Requires headers read_bmp_header took.
    BmpColourRows(ByteSource& file, const BmpHeader& header);

    // The next row into `row`, whose pixels stay valid until the next call;
    // false after the last one or at a problem: a palette index past the
    // palette, RLE data cut short or moved past the picture's end.
    bool next_row(PictureRow& row);
    // Empty unless next_row met a problem: what it is, as a phrase to
    // follow the file's name.
    [[nodiscard]] const std::string& problem() const { return m_problem; }

private:
    bool colour_stored_row(std::span<const std::uint8_t> stored, std::int64_t y);
    bool decode_rle_row();
    bool read_rle(std::span<std::uint8_t> out);
    bool colour_index(std::uint8_t index, std::int64_t x, std::int64_t y);

    ByteSource& m_file;
    BmpHeader m_header;
    BmpRows m_rows;
    std::vector<PixelColour> m_palette; // header.colours as pixel colours
    std::vector<PixelColour> m_pixels;
    std::vector<std::uint8_t> m_indices; // an RLE row's palette indices
    std::string m_problem;
    std::int64_t m_next = 0;             // uncompressed: the next row from the top
    std::int64_t m_rle_at = 0;           // RLE: the next byte of the file to read
    std::int64_t m_rle_y = 0;            // RLE: the row being decoded
    std::int64_t m_rle_start_x = 0;      // RLE: where a move left the next row
    std::int64_t m_rle_skipped_rows = 0; // RLE: rows a move went past, to give as index 0
    bool m_rle_ended = false;            // RLE: the end of the picture was read
    std::vector<std::uint8_t> m_block;   // RLE: the data read ahead
    std::int64_t m_block_start = 0;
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

// The whole picture of a 1-bit BMP held in memory, as read_bmp_header and
// one_bit_problem take it; no pixels when it is refused. For tests, fuzzers
// and tools: the commands read rows as they go.
BmpReading read_bmp(std::span<const std::uint8_t> file, std::int64_t max_side = kMaxBmpSide);

// A BMP of any depth held whole in memory by colour.
struct BmpColourPicture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<PixelColour> pixels; // width x height, the top row first
    std::string problem;             // no pixels then

    [[nodiscard]] bool ok() const { return problem.empty(); }
};

// The colours of a BMP of any depth held in memory, through BmpColourRows.
BmpColourPicture read_bmp_colours(std::span<const std::uint8_t> file,
                                  std::int64_t max_side = kMaxBmpSide);

} // namespace screenlift
