/*
 * Turns rows of packed palette indices into PNG bytes, handed piece by piece to a sink. The
 * constructor sends what comes ahead of the pixel data, add_row pushes each row through one
 * deflate stream that lives as long as the encoder, and finish drains that stream and closes the
 * file. Compressed bytes gather in m_compressed across calls, so one IDAT chunk can hold parts of
 * many rows. The caller must add exactly `height` rows and then call finish once, as the encoder
 * keeps no count. write_png drives this sequence for a picture of one byte per pixel.
 */
#include "formats/png_writer.h"

#include <zlib.h>

#include <array>
#include <cassert>
#include <new>

namespace screenlift {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kPaletteColourType = 3;
// Compressed bytes leave in IDAT chunks of this size (the last one shorter).
constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;
// Filters rarely help palette pictures; without them encoding is faster and
// the files are no larger.
constexpr std::uint8_t kNoFilter = 0;

// PNG numbers go high byte first: 640 (280h) becomes 00 00 02 80. Each cast keeps the low eight
// bits of the shifted value.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24U));
    out.push_back(static_cast<std::uint8_t>(value >> 16U));
    out.push_back(static_cast<std::uint8_t>(value >> 8U));
    out.push_back(static_cast<std::uint8_t>(value));
}

} // namespace

// Owns zlib's state. It can be neither copied nor moved because that state keeps a pointer back to
// the z_stream, whose address must stay the same.
struct PngEncoder::Compressor {
    // Zeroed, so the allocator fields are null and deflateInit falls back to zlib's own allocator.
    z_stream stream{};

    Compressor() {
        if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
            // The only failure a valid level can give.
            throw std::bad_alloc();
        }
    }
    ~Compressor() { deflateEnd(&stream); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    Compressor(Compressor&&) = delete;
    Compressor& operator=(Compressor&&) = delete;
};

// Rounds up to a depth PNG allows: 5 colours have indices up to 4, which need three bits, so they
// get 4.
int png_bit_depth(std::size_t colours) {
    if (colours <= 2) {
        return 1;
    }
    if (colours <= 4) {
        return 2;
    }
    return colours <= 16 ? 4 : 8;
}

PngEncoder::PngEncoder(std::uint32_t width, std::uint32_t height, std::span<const Rgb> palette,
                       ByteSink sink)
    : m_sink(std::move(sink)), m_bit_depth(png_bit_depth(palette.size())) {
    assert(width >= 1 && width <= 0x7FFFFFFFU && height >= 1 && height <= 0x7FFFFFFFU);
    assert(!palette.empty() && palette.size() <= 256);
    // In 64 bits, since the widest row at 8 bits a pixel would overflow 32.
    const std::uint64_t bits = std::uint64_t{width} * static_cast<std::uint64_t>(m_bit_depth);
    // Whole bytes, rounded up, plus the filter byte: 5 pixels of 4 bits are 20 bits, so 3 bytes
    // and 1.
    m_row.resize(static_cast<std::size_t>((bits + 7) / 8) + 1);
    const auto used_bits = static_cast<unsigned>(bits % 8);
    // Ones where the last byte holds pixels: 5 pixels of 1 bit give FFh << 3, cut to F8h.
    m_last_byte_mask = static_cast<std::uint8_t>(used_bits == 0 ? 0xFFU : 0xFFU << (8 - used_bits));
    m_compressed.resize(kChunkBytes);
    m_compressor = std::make_unique<Compressor>();
    m_compressor->stream.next_out = m_compressed.data();
    m_compressor->stream.avail_out = static_cast<uInt>(m_compressed.size());

    // The buffers and the compressor exist by now, so running out of memory for them leaves the
    // sink untouched.
    m_sink(kSignature);
    std::vector<std::uint8_t> header;
    put_u32(header, width);
    put_u32(header, height);
    header.push_back(static_cast<std::uint8_t>(m_bit_depth));
    header.push_back(kPaletteColourType);
    header.push_back(0); // compression: deflate
    header.push_back(0); // filter method: adaptive, each row's own byte
    header.push_back(0); // no interlace
    put_chunk("IHDR", header);
    std::vector<std::uint8_t> colours;
    for (const Rgb& colour : palette) {
        colours.insert(colours.end(), {colour.red, colour.green, colour.blue});
    }
    put_chunk("PLTE", colours);
}

// Defined here because unique_ptr needs the complete Compressor to delete it.
PngEncoder::~PngEncoder() = default;

// `type` must have four characters. `data` may be m_compressed itself, which compress() refills
// once this returns.
void PngEncoder::put_chunk(const char* type, std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 8> head{};
    const auto length = static_cast<std::uint32_t>(data.size());
    for (std::size_t i = 0; i < 4; ++i) {
        head[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        head[4 + i] = static_cast<std::uint8_t>(type[i]);
    }
    // The checksum covers the type and the data, not the length.
    uLong crc = crc32(0, head.data() + 4, 4);
    if (!data.empty()) {
        // zlib takes a null pointer, as an empty span may hold, to ask for
        // the initial value.
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    }
    std::array<std::uint8_t, 4> tail{};
    for (std::size_t i = 0; i < 4; ++i) {
        tail[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    m_sink(head);
    m_sink(data);
    m_sink(tail);
}

// Runs the compressor over what it was given, sending every full buffer out
// as an IDAT chunk; with Z_FINISH until the stream ends, and the rest then.
void PngEncoder::compress(int flush) {
    z_stream& stream = m_compressor->stream;
    for (;;) {
        const int result = deflate(&stream, flush);
        // Z_BUF_ERROR is no failure: deflate merely had nothing to do, as after a buffer that was
        // filled exactly.
        assert(result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR);
        // A full buffer may mean that more output waits inside zlib, so deflate runs again with an
        // empty one, even after Z_STREAM_END, which it then returns again.
        if (stream.avail_out == 0) {
            put_chunk("IDAT", m_compressed);
            stream.next_out = m_compressed.data();
            stream.avail_out = static_cast<uInt>(m_compressed.size());
            continue;
        }
        // Room left over means that deflate took all its input, so add_row may overwrite m_row
        // next time.
        if (flush != Z_FINISH || result == Z_STREAM_END) {
            break;
        }
    }
    // When the stream ended exactly at a buffer's end, the buffer is empty again and no empty
    // chunk follows.
    if (flush == Z_FINISH && stream.avail_out < m_compressed.size()) {
        put_chunk("IDAT", std::span(m_compressed).first(m_compressed.size() - stream.avail_out));
    }
}

void PngEncoder::add_row(std::span<const std::uint8_t> row) {
    assert(row.size() == row_bytes());
    m_row[0] = kNoFilter;
    std::copy(row.begin(), row.end(), m_row.begin() + 1);
    // Masks the copy, so the caller's row stays as it was.
    m_row.back() &= m_last_byte_mask;
    m_compressor->stream.next_in = m_row.data();
    m_compressor->stream.avail_in = static_cast<uInt>(m_row.size());
    compress(Z_NO_FLUSH);
}

void PngEncoder::finish() {
    // Each add_row had its input used up, so only zlib's pending output is left. The stream takes
    // no rows after this.
    m_compressor->stream.next_in = nullptr;
    m_compressor->stream.avail_in = 0;
    compress(Z_FINISH);
    put_chunk("IEND", {});
}

void write_png(const PalettePicture& picture, const ByteSink& sink) {
    assert(picture.pixels.size() == std::size_t{picture.width} * picture.height);
    PngEncoder encoder(picture.width, picture.height, picture.palette, sink);
    const auto depth = static_cast<std::uint32_t>(encoder.bit_depth());
    const std::uint32_t per_byte = 8 / depth;
    std::vector<std::uint8_t> row(encoder.row_bytes());
    const std::uint8_t* pixel = picture.pixels.data();
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // Pixels are ORed in below, so the row before must be cleared.
        std::fill(row.begin(), row.end(), 0);
        // The first pixel goes into the highest bits of a byte.
        for (std::uint32_t x = 0; x < picture.width; ++x, ++pixel) {
            assert(*pixel < picture.palette.size());
            // At depth 2, pixel 5 goes into byte 1 at place 1: the shift is 8 - 2 * 2 = 4, bits 5
            // and 4.
            const std::uint32_t shift = 8 - depth * (x % per_byte + 1);
            row[x / per_byte] = static_cast<std::uint8_t>(row[x / per_byte] | *pixel << shift);
        }
        encoder.add_row(row);
    }
    encoder.finish();
}

std::vector<std::uint8_t> encode_png(const PalettePicture& picture) {
    std::vector<std::uint8_t> bytes;
    write_png(picture, [&bytes](std::span<const std::uint8_t> part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    });
    return bytes;
}

} // namespace screenlift
