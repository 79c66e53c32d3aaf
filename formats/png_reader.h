#pragma once

// The PNG reader (formats/png_format.h): every colour type and bit depth,
// interlaced or not. The chunk framing and the filters are read here; inflate
// and the checksums come from zlib. It reads through a ByteSource and holds,
// besides the palette, the stored row being read and the one above it in its
// pass, so its memory follows the picture's width, never its size.

#include "formats/byte_stream.h"
#include "formats/pixel_colour.h"
#include "formats/png_format.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace screenlift {

// The widest or tallest picture taken unless a caller asks for less: far
// beyond any screen, small enough that a row of colours is a modest buffer.
constexpr std::int64_t kMaxPngSide = std::int64_t{1} << 20;

// Whether the bytes start with the PNG signature.
bool has_png_signature(std::span<const std::uint8_t> file);

struct PngHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bit_depth = 0;
    PngColourType colour_type = PngColourType::Grey;
    bool interlaced = false;
};

class PngReader {
public:
    // Reads the signature, IHDR and every chunk up to the first IDAT from
    // `file`, refusing what a PNG decoder must refuse: a bad checksum, a
    // chunk out of order or cut short, an unknown critical chunk, an IHDR
    // field out of range, a palette or tRNS chunk that does not fit the
    // picture. A width or height above `max_side` (at most kMaxPngSide) is
    // refused before the rest is read; header() still gives both.
    explicit PngReader(ByteSource& file, std::int64_t max_side = kMaxPngSide);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    PngReader(PngReader&&) = delete;
    PngReader& operator=(PngReader&&) = delete;

    // Empty while the file reads as a PNG; otherwise what it is and why it is
    // refused, as a phrase to follow the file's name.
    [[nodiscard]] const std::string& problem() const { return m_problem; }
    [[nodiscard]] bool ok() const { return m_problem.empty(); }
    [[nodiscard]] const PngHeader& header() const { return m_header; }

    // The next stored row into `row`, whose pixels stay valid until the next
    // call: the rows top to bottom, or for an interlaced picture pass by
    // pass. Returns false once every row was given and the rest of the file
    // read to its end chunk, or at the first problem (problem() then says
    // which); a caller has the whole picture only when ok() holds after that.
    // Raises std::bad_alloc when zlib gets no memory.
    bool next_row(PictureRow& row);

private:
    class Inflater;

    bool fail(std::string problem);
    bool open_chunk();
    void read_chunk(std::span<std::uint8_t> out);
    bool close_chunk();
    bool read_small_chunk(std::vector<std::uint8_t>& data);
    bool skip_chunk();
    bool read_header_chunk(std::int64_t max_side);
    bool read_palette(const std::vector<std::uint8_t>& data);
    bool read_transparency(const std::vector<std::uint8_t>& data);
    bool start_pass(std::size_t pass);
    bool feed_inflater();
    bool inflate_row();
    bool damaged();
    bool unfilter_row();
    bool colour_row();
    bool finish_image();

    ByteSource& m_file;
    std::string m_problem;
    PngHeader m_header;
    std::vector<PixelColour> m_palette;
    bool m_has_key = false; // tRNS of a grey or RGB picture: the transparent samples
    std::array<std::uint16_t, 3> m_key{};

    std::int64_t m_at = 0; // the next byte of the file to read
    std::array<char, 5> m_type{};
    std::int64_t m_chunk_start = 0;
    std::int64_t m_chunk_left = 0;
    std::uint32_t m_crc = 0;

    std::unique_ptr<Inflater> m_inflater;
    std::vector<std::uint8_t> m_input;
    std::size_t m_pass = 0;
    std::int64_t m_pass_width = 0;
    std::int64_t m_pass_height = 0;
    std::int64_t m_pass_row = 0;
    int m_pixel_bits = 0;
    std::vector<std::uint8_t> m_row; // the filter type byte, then the row
    std::vector<std::uint8_t> m_above;
    std::vector<PixelColour> m_pixels;
    bool m_stream_ended = false;
    bool m_rows_done = false;
    bool m_done = false;
};

// A PNG held whole in memory.
struct PngPicture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<PixelColour> pixels; // width x height, the top row first
    std::string problem;             // as PngReader's; no pixels then

    [[nodiscard]] bool ok() const { return problem.empty(); }
};

// The whole picture of a PNG in memory, through PngReader. For tests,
// fuzzers and tools: the commands read rows as they go.
PngPicture read_png(std::span<const std::uint8_t> file, std::int64_t max_side = kMaxPngSide);

} // namespace screenlift
