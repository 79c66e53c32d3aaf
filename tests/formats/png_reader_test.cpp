/*
 * Builds PNG files in memory, byte by byte, and checks what read_png makes of them: the problem
 * text for a broken file, the pixels and alphas for a good one. The helpers stack up: put_u32
 * writes the numbers inside chunk, chunk frames what header and deflated produce, and png or
 * palette_png joins the chunks behind the signature. Since checksums and compression come from
 * zlib, a case can carry a single chosen defect in an otherwise well-formed prefix. The interlace
 * tests take their expected pixels from lit, which also feeds the encoder, so no picture is
 * stored.
 */
#include "formats/png_reader.h"

#include "tests/support/bytes.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::Bytes;

// Appends the highest byte first, as PNG stores its integers: 0x01020304 becomes 1, 2, 3, 4.
void put_u32(Bytes& out, std::uint32_t value) {
    // The counter is signed so that it can pass below zero and end the loop; an unsigned one would
    // wrap round.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> static_cast<unsigned>(shift)));
    }
}

// Lays out length, type, data and CRC, 12 bytes more than the data. The type has to be exactly
// four characters, because the length and the CRC arithmetic take that for granted; its letters
// are not checked, so cases can pass bad ones.
Bytes chunk(const std::string& type, const Bytes& data) {
    Bytes out;
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length, hence the start at byte 4.
    uLong crc = crc32(0, out.data() + 4, 4);
    if (!data.empty()) {
        // zlib takes a null pointer, as an empty vector may hold, to ask for
        // the initial value.
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    }
    put_u32(out, static_cast<std::uint32_t>(crc));
    return out;
}

// The data is 13 bytes: two sizes of 4 and five single bytes, the zeros being the compression and
// filter methods. The chunk is thus 25 bytes, and after the 8-byte signature the next chunk starts
// at byte 33, an offset the tests rely on.
Bytes header(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t type,
             std::uint8_t interlace = 0) {
    Bytes data;
    put_u32(data, width);
    put_u32(data, height);
    data.insert(data.end(), {depth, type, 0, 0, interlace});
    return chunk("IHDR", data);
}

// A zlib stream of `raw`: ended, or only flushed (no end, no checksum).
Bytes deflated(const Bytes& raw, bool ended = true) {
    z_stream stream{};
    deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    // deflate is called just once below, so the buffer has to take the whole stream; the extra 64
    // bytes leave room for the framing around these small inputs, which may not shrink at all.
    Bytes out(raw.size() + 64);
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // A sync flush still puts out everything given so far, so a reader can decode every row and
    // only then notice that the stream has no end.
    deflate(&stream, ended ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes png(const std::vector<Bytes>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& c : chunks) {
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// Joins bytes without changing either operand, since the left one is taken by value. Cases use it
// to put stray bytes behind a stream or to chain several chunks.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Three pixels wide, two high, palette indices 0 1 2 / 2 1 0 at 8 bits,
// each row unfiltered.
const Bytes kRows = {0, 0, 1, 2, 0, 2, 1, 0};
// Three entries, so index 3 is the first invalid one. The chunk is 9 + 12 = 21 bytes.
const Bytes kPalette = chunk("PLTE", {0, 0, 0, 168, 0, 0, 255, 255, 255});
const Bytes kEnd = chunk("IEND", {});

// Wraps `data` in one IDAT of a 3 by 2 palette picture. `before_data` goes between IHDR and IDAT,
// and `end` may be several chunks joined together, which is how cases place something after the
// image data.
Bytes palette_png(const std::vector<Bytes>& before_data, const Bytes& data,
                  const Bytes& end = kEnd) {
    std::vector<Bytes> chunks = {header(3, 2, 8, 3)};
    chunks.insert(chunks.end(), before_data.begin(), before_data.end());
    chunks.push_back(chunk("IDAT", data));
    chunks.push_back(end);
    return png(chunks);
}

TEST(PngReader, RefusesWhatADecoderMustSayingWhatItIs) {
    const Bytes good = palette_png({kPalette}, deflated(kRows));
    // The undamaged file has to be read first: otherwise the cases derived from it could be
    // refused for a reason they do not mean to test.
    ASSERT_TRUE(read_png(good).ok()) << read_png(good).problem;
    Bytes bad_header_crc = good;
    // Byte 29 is the first CRC byte of IHDR: 8 of signature, 4 of length, 4 of type and 13 of data
    // come before it.
    bad_header_crc[29] ^= 1U;
    Bytes bad_text_crc = palette_png({kPalette, chunk("tEXt", {'a', 0, 'b'})}, deflated(kRows));
    // The tEXt chunk starts at 33 + 21 = 54, and its CRC 11 bytes further on (4 + 4 + 3 of data),
    // so this flips a bit in the second CRC byte.
    bad_text_crc[33 + 21 + 12] ^= 1U;
    const Bytes data = chunk("IDAT", deflated(kRows));
    struct Case {
        const char* name;
        Bytes file;
        // A fragment that has to occur somewhere in the reported problem, not the whole message.
        const char* problem;
    };
    // Several files stop right after the faulty chunk, so the reader has to name that fault and
    // not the missing rest. Offsets in the messages follow from the layout: a chunk after IHDR is
    // at byte 33, one after kPalette at 54. Cutting 12 bytes off the good file removes exactly
    // IEND; cutting 14 also takes two CRC bytes of IDAT. The length 0x80000000 is one more than
    // the 2147483647 that PNG allows.
    const std::vector<Case> cases = {
        {"empty", {}, "not a PNG (it is shorter than the 8-byte PNG signature)"},
        {"another signature", Bytes(good.begin() + 1, good.end()), "not a PNG (it does not start"},
        {"no IHDR first", png({kPalette}), "whose first chunk is PLTE; expected IHDR"},
        {"IHDR of 12 bytes", png({chunk("IHDR", Bytes(12, 1))}), "IHDR chunk is 12 bytes long"},
        {"bad IHDR checksum", bad_header_crc, "IHDR chunk at byte 8 fails its CRC check"},
        {"no width", png({header(0, 2, 8, 3)}), "a PNG of 0 by 2 pixels; expected 1 to"},
        {"colour type 5", png({header(3, 2, 8, 5)}), "colour type 5; expected 0, 2, 3, 4 or 6"},
        {"grey of 3 bits", png({header(3, 2, 3, 0)}),
         "bit depth 3 for colour type 0 (grey); expected 1, 2, 4, 8 or 16"},
        {"palette of 16 bits", png({header(3, 2, 16, 3)}), "expected 1, 2, 4 or 8"},
        {"interlace 2", png({header(3, 2, 8, 3, 2)}), "interlace method 2"},
        {"a side past the limit", png({header(1U << 21U, 1, 8, 0)}),
         "2097152 by 1 pixels; expected at most 1048576 each way"},
        {"PLTE in a grey picture", png({header(3, 2, 8, 0), kPalette}),
         "with a PLTE chunk, which that type does not take"},
        {"PLTE past the depth", png({header(3, 2, 1, 3), kPalette}),
         "PLTE chunk is 9 bytes long; expected 3 bytes an entry, 1 to 2 entries"},
        {"PLTE of 4 bytes", palette_png({chunk("PLTE", {1, 2, 3, 4})}, deflated(kRows)),
         "PLTE chunk is 4 bytes long"},
        {"palette without PLTE", palette_png({}, deflated(kRows)), "without a PLTE chunk"},
        {"tRNS before PLTE", palette_png({chunk("tRNS", {1}), kPalette}, deflated(kRows)),
         "tRNS chunk, at byte 33, comes before its PLTE chunk"},
        {"tRNS past the palette",
         palette_png({kPalette, chunk("tRNS", {1, 2, 3, 4})}, deflated(kRows)),
         "holds 4 alpha values for a palette of 3"},
        {"tRNS in RGBA", png({header(3, 2, 8, 6), chunk("tRNS", {0, 0})}),
         "with a tRNS chunk, which that type does not take"},
        {"two IHDR", png({header(3, 2, 8, 3), header(3, 2, 8, 3)}), "a second IHDR chunk"},
        {"IEND first", png({header(3, 2, 8, 3), kPalette, kEnd}), "comes before any IDAT chunk"},
        {"unknown critical chunk", palette_png({kPalette, chunk("ABCD", {})}, deflated(kRows)),
         "a critical chunk this reader does not know, ABCD"},
        {"type not letters", palette_png({kPalette, chunk("ab1d", {})}, deflated(kRows)),
         "has a type that is not four letters"},
        {"bad ancillary checksum", bad_text_crc, "tEXt chunk at byte 54 fails its CRC check"},
        {"index past the palette", palette_png({kPalette}, deflated({0, 0, 1, 2, 0, 2, 3, 0})),
         "palette index 3 at x 1, y 1 (counted from 0 at the top left), past its 3 palette "
         "entries"},
        {"filter type 5", palette_png({kPalette}, deflated({0, 0, 1, 2, 5, 2, 1, 0})),
         "filter type 5 in row 1; expected 0 to 4"},
        {"a row short", palette_png({kPalette}, deflated({0, 0, 1, 2})),
         "image data ends before its last row (in row 1)"},
        {"a row too many", palette_png({kPalette}, deflated(kRows + Bytes{0, 1, 1, 1})),
         "more image data than its rows"},
        {"stream never ended", palette_png({kPalette}, deflated(kRows, false)),
         "compressed image data does not end after its last row"},
        {"data after the stream", palette_png({kPalette}, deflated(kRows) + Bytes{1}),
         "data after the end of its compressed image data"},
        {"damaged stream", palette_png({kPalette}, Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF}),
         "compressed image data is damaged"},
        {"IDATs apart",
         palette_png({kPalette}, deflated(kRows), chunk("tEXt", {'a', 0}) + data + kEnd),
         "IDAT chunks are not all in a row (another at byte"},
        {"PLTE after the data", palette_png({kPalette}, deflated(kRows), kPalette + kEnd),
         "a PLTE chunk after its image data"},
        {"IEND not empty", palette_png({kPalette}, deflated(kRows), chunk("IEND", {1})),
         "IEND chunk is not empty"},
        {"no IEND", Bytes(good.begin(), good.end() - 12), "cut short: it ends at byte"},
        {"IDAT cut short", Bytes(good.begin(), good.end() - 14), "a PNG cut short: its IDAT chunk"},
        {"chunk longer than PNG allows",
         palette_png({kPalette, Bytes{0x80, 0, 0, 0, 't', 'E', 'X', 't'}}, {}),
         "says it is 2147483648 bytes long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngPicture picture = read_png(c.file);
        EXPECT_NE(picture.problem.find(c.problem), std::string::npos) << picture.problem;
        // Holds also for faults that show up after all rows were decoded, such as a bad IEND: no
        // partial picture may be left behind.
        EXPECT_TRUE(picture.pixels.empty());
    }
}

// The pixels at 1 bit a pixel, grey, of a `width` x `height` picture.
bool lit(std::int64_t x, std::int64_t y) {
    return (x * 5 + y * 3 + x * y) % 7 < 3;
}

// The stored rows of a 1-bit grey picture, unfiltered: all at once, or
// pass by pass.
Bytes one_bit_rows(std::int64_t width, std::int64_t height, bool interlaced) {
    Bytes raw;
    // Stores the pixels of every dx-th column from x0 and every dy-th row from y0, packed together
    // as a small picture of their own. A plain picture is the single pass 0, 0, 1, 1.
    const auto pass_rows = [&](std::int64_t x0, std::int64_t y0, std::int64_t dx, std::int64_t dy) {
        for (std::int64_t y = y0; y < height; y += dy) {
            // The leading zero is the row's filter type, none.
            Bytes row(1, 0);
            std::int64_t bit = 0;
            for (std::int64_t x = x0; x < width; x += dx, ++bit) {
                // A byte is added only when a pixel needs it, so 17 pixels take 3 bytes and a row
                // without pixels keeps just its filter byte.
                if (bit % 8 == 0) {
                    row.push_back(0);
                }
                if (lit(x, y)) {
                    // The leftmost pixel takes the highest bit: pixel 0 sets 0x80, pixel 3 sets
                    // 0x10, and pixel 9 sets 0x40 of the second byte.
                    row.back() = static_cast<std::uint8_t>(row.back() | 0x80U >> (bit % 8));
                }
            }
            // A pass with no columns stores nothing, not even filter bytes. A 1 by 1 picture is
            // therefore two bytes in all, 0 and 0x80, from the first pass.
            if (row.size() > 1) {
                raw.insert(raw.end(), row.begin(), row.end());
            }
        }
    };
    if (interlaced) {
        for (const Adam7Pass& pass : kAdam7) {
            pass_rows(pass.x0, pass.y0, pass.dx, pass.dy);
        }
    } else {
        pass_rows(0, 0, 1, 1);
    }
    return raw;
}

TEST(PngReader, Adam7GivesEveryPixelOnceWhateverTheSize) {
    // Sizes where passes hold no pixels, or one column or row.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes = {
        {1, 1}, {1, 9}, {9, 1}, {2, 3}, {5, 5}, {8, 8}, {9, 9}, {17, 6}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const PngPicture picture =
            read_png(png({header(width, height, 1, 0, 1),
                          chunk("IDAT", deflated(one_bit_rows(width, height, true))), kEnd}));
        ASSERT_TRUE(picture.ok()) << picture.problem;
        for (std::int64_t y = 0; y < height; ++y) {
            for (std::int64_t x = 0; x < width; ++x) {
                const PixelColour& c = picture.pixels[static_cast<std::size_t>(y * width + x)];
                // A 1-bit sample is widened to the full 16-bit range, so 1 reads as 0xFFFF.
                EXPECT_EQ(c.red, lit(x, y) ? 0xFFFF : 0) << x << "," << y;
            }
        }
    }
}

TEST(PngReader, ImageDataSplitAnywhereReadsTheSame) {
    const Bytes stream = deflated(one_bit_rows(17, 6, false));
    // One byte an IDAT, with empty ones between, and an ancillary chunk
    // after them: the same pixels as one IDAT.
    std::vector<Bytes> chunks = {header(17, 6, 1, 0)};
    for (const std::uint8_t byte : stream) {
        chunks.push_back(chunk("IDAT", {byte}));
        chunks.push_back(chunk("IDAT", {}));
    }
    // Allowed here because no IDAT follows it; between two IDATs it would break their run and the
    // file would be refused.
    chunks.push_back(chunk("tEXt", {'a', 0, 'b'}));
    chunks.push_back(kEnd);
    const PngPicture split = read_png(png(chunks));
    const PngPicture whole = read_png(png({header(17, 6, 1, 0), chunk("IDAT", stream), kEnd}));
    ASSERT_TRUE(split.ok()) << split.problem;
    ASSERT_TRUE(whole.ok()) << whole.problem;
    EXPECT_EQ(split.pixels, whole.pixels);
}

TEST(PngReader, TransparencyComesFromAlphaAndTrns) {
    struct Case {
        const char* name;
        Bytes file;
        // Expected alphas row by row, in 16 bits. An 8-bit alpha is scaled by 257, which takes 255
        // to exactly 65535.
        std::vector<std::uint16_t> alphas;
    };
    // In the palette case entry 2 has no tRNS value and stays opaque. The 16-bit grey samples
    // differ only in their lowest bit, so comparing high bytes alone would fail. The RGB key holds
    // 16-bit words even at 8 bits a sample: {0, 1, 0, 2, 0, 3} stands for 1, 2, 3.
    const std::vector<Case> cases = {
        {"palette tRNS for the first entries",
         palette_png({kPalette, chunk("tRNS", {0, 128})}, deflated(kRows)),
         {0, 128 * 257, 0xFFFF, 0xFFFF, 128 * 257, 0}},
        {"grey key of 16 bits",
         png({header(2, 1, 16, 0), chunk("tRNS", {0x12, 0x34}),
              chunk("IDAT", deflated({0, 0x12, 0x34, 0x12, 0x35})), kEnd}),
         {0, 0xFFFF}},
        {"RGB key",
         png({header(2, 1, 8, 2), chunk("tRNS", {0, 1, 0, 2, 0, 3}),
              chunk("IDAT", deflated({0, 1, 2, 3, 1, 2, 4})), kEnd}),
         {0, 0xFFFF}},
        {"grey and alpha",
         png({header(2, 1, 8, 4), chunk("IDAT", deflated({0, 9, 255, 9, 7})), kEnd}),
         {0xFFFF, 7 * 257}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngPicture picture = read_png(c.file);
        ASSERT_TRUE(picture.ok()) << picture.problem;
        std::vector<std::uint16_t> alphas;
        for (const PixelColour& colour : picture.pixels) {
            alphas.push_back(colour.alpha);
        }
        EXPECT_EQ(alphas, c.alphas);
    }
}

} // namespace
} // namespace screenlift
