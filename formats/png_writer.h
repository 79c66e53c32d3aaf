#pragma once

// PNG encoding of palette pictures, row by row: the chunk layout is written
// here (signature, IHDR, PLTE, IDAT, IEND), the compression and the checksums
// come from zlib. Rows go into the compressor as they come and compressed
// bytes leave in chunks, so a picture of any size needs memory for a row and
// the compressor's window only.

#include "formats/byte_stream.h"
#include "formats/colour.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace screenlift {

// The bits per pixel of a palette of `colours` entries: 1, 2, 4 or 8.
int png_bit_depth(std::size_t colours);

class PngEncoder {
public:
    // Starts a PNG of colour type 3 (palette) of `width` x `height` pixels,
    // with the smallest bit depth that holds every index of `palette`, and
    // writes its signature, IHDR and PLTE to `sink`. Requires a width and
    // height from 1 to 2^31 - 1 and 1 to 256 colours. Raises std::bad_alloc
    // when the compressor gets no memory. The encoded bytes go to `sink` in
    // file order; when it raises, the encoder holds nothing its destructor
    // does not free.
    PngEncoder(std::uint32_t width, std::uint32_t height, std::span<const Rgb> palette,
               ByteSink sink);
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;
    PngEncoder(PngEncoder&&) = delete;
    PngEncoder& operator=(PngEncoder&&) = delete;

    [[nodiscard]] int bit_depth() const { return m_bit_depth; }
    // The bytes of one packed row: width pixels of bit_depth() bits.
    [[nodiscard]] std::size_t row_bytes() const { return m_row.size() - 1; }

    // Adds the next row, the top one first: row_bytes() bytes of palette
    // indices, bit_depth() bits each, the first pixel in a byte's highest
    // bits. Bits after the last pixel are written as 0, whatever they hold.
    void add_row(std::span<const std::uint8_t> row);
    // After the last of `height` rows: the rest of the compressed data and
    // the end chunk.
    void finish();

private:
    struct Compressor;

    void compress(int flush);
    void put_chunk(const char* type, std::span<const std::uint8_t> data);

    ByteSink m_sink;
    int m_bit_depth;
    std::uint8_t m_last_byte_mask;
    std::vector<std::uint8_t> m_row; // the filter byte, then the row
    std::vector<std::uint8_t> m_compressed;
    std::unique_ptr<Compressor> m_compressor;
};

// A picture of palette indices: one byte per pixel, rows top to bottom.
struct PalettePicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Rgb> palette; // 1 to 256 colours
    std::vector<std::uint8_t> pixels;
};

// The picture as a PNG, through PngEncoder, to `sink`. Requires what
// PngEncoder does and width * height pixels, each below the palette size.
void write_png(const PalettePicture& picture, const ByteSink& sink);

// The same in memory.
std::vector<std::uint8_t> encode_png(const PalettePicture& picture);

} // namespace screenlift
