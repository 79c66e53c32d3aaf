/*
 * Decodes a PNG from a byte source into rows of colours with 16-bit channels, stopping at the
 * first problem found. The constructor walks the chunks up to the first IDAT and leaves that one
 * open. Each next_row call then inflates, unfilters and colours one row, drawing in more IDAT data
 * as needed, and the call after the last row checks the rest of the file. A position, a count of
 * bytes left and a running CRC describe the open chunk, which must be read to its end before it is
 * closed. A caller has to look for a problem after next_row returns false, as read_png does.
 */
#include "formats/png_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>

namespace screenlift {
namespace {

// Image data is read from the file in pieces of at most this many bytes.
constexpr std::int64_t kInputBytes = std::int64_t{64} * 1024;
// The longest IHDR, PLTE or tRNS chunk: a palette of 256 entries.
constexpr std::uint32_t kSmallChunkBytes = 3 * 256;

// Needs four bytes from `at` on. Each byte is widened before its shift because a uint8_t would be
// promoted to a signed int, where 0x89 << 24 does not fit.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24U |
           static_cast<std::uint32_t>(bytes[at + 1]) << 16U |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8U |
           static_cast<std::uint32_t>(bytes[at + 3]);
}

// Needs two bytes from `at` on; 0x12, 0x34 gives 0x1234.
std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8U | bytes[at + 1]);
}

// The fifth character of `type` is the terminating zero for use in messages, so only the first
// four are compared.
bool is_type(const std::array<char, 5>& type, std::string_view name) {
    return std::string_view(type.data(), 4) == name;
}

std::string colour_type_name(PngColourType type) {
    switch (type) {
    case PngColourType::Grey:
        return "0 (grey)";
    case PngColourType::Rgb:
        return "2 (red, green, blue)";
    case PngColourType::Palette:
        return "3 (palette)";
    case PngColourType::GreyAlpha:
        return "4 (grey and alpha)";
    case PngColourType::RgbAlpha:
        return "6 (red, green, blue and alpha)";
    }
    // Reached only for a value outside the enumerators, which read_header_chunk keeps out by
    // checking the type byte before it casts it.
    return "";
}

// The bit depths a colour type takes, as a phrase; empty for a type PNG
// does not have.
std::string_view depths_taken(std::uint8_t type) {
    // Takes the raw byte and not the enum, since read_header_chunk uses the empty result to refuse
    // a type before casting it. The phrases only feed the error message: the depths themselves are
    // tested in read_header_chunk, and the two must be kept in step.
    switch (type) {
    case 0:
        return "1, 2, 4, 8 or 16";
    case 2:
    case 4:
    case 6:
        return "8 or 16";
    case 3:
        return "1, 2, 4 or 8";
    default:
        return "";
    }
}

// A palette pixel counts as one sample, its index. Multiplied by the bit depth this gives the
// pixel's size in bits, so 16-bit RgbAlpha takes 4 * 16 = 64.
int samples_per_pixel(PngColourType type) {
    switch (type) {
    case PngColourType::Grey:
    case PngColourType::Palette:
        return 1;
    case PngColourType::GreyAlpha:
        return 2;
    case PngColourType::Rgb:
        return 3;
    case PngColourType::RgbAlpha:
        return 4;
    }
    return 1;
}

// The arithmetic is in int because a + b - c runs from -255 to 510. With a = 10, b = 20, c = 12
// the estimate is 18, the distances are 8, 2 and 6, and b is returned. The <= comparisons settle
// ties in the order a, b, c; another order would decode some rows wrongly.
std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int estimate = a + b - c;
    const int to_a = std::abs(estimate - a);
    const int to_b = std::abs(estimate - b);
    const int to_c = std::abs(estimate - c);
    if (to_a <= to_b && to_a <= to_c) {
        return a;
    }
    return to_b <= to_c ? b : c;
}

// Expects picture coordinates, so a caller inside an Adam7 pass has to convert its column and row
// first.
std::string at_pixel(std::int64_t x, std::int64_t y) {
    return "at x " + std::to_string(x) + ", y " + std::to_string(y) +
           " (counted from 0 at the top left)";
}

} // namespace

// zlib's inflate and CRC-32: the one place the reader calls zlib.
class PngReader::Inflater {
public:
    // Going means only that the stream is not over: the output may be full or the input used up,
    // so callers look at the bytes made and at has_input to choose the next step.
    enum class Result { Going, Ended, Damaged };

    Inflater() {
        if (inflateInit(&m_stream) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Inflater() { inflateEnd(&m_stream); }
    // Neither copied nor moved: two objects sharing one zlib state would both hand it to
    // inflateEnd.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    Inflater(Inflater&&) = delete;
    Inflater& operator=(Inflater&&) = delete;

    // The next compressed bytes, which must stay until they are used.
    void give(std::span<std::uint8_t> input) {
        m_stream.next_in = input.data();
        // The cast loses nothing here, as feed_inflater gives at most kInputBytes at a time.
        m_stream.avail_in = static_cast<uInt>(input.size());
    }
    [[nodiscard]] bool has_input() const { return m_stream.avail_in > 0; }

    // Inflates what it was given into `out`, adding the bytes made to
    // `made`; Ended once the stream ends with its checksum. Raises
    // std::bad_alloc when zlib gets no memory.
    Result inflate_into(std::span<std::uint8_t> out, std::size_t& made) {
        m_stream.next_out = out.data();
        m_stream.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        // Counted before the result is examined, so bytes made by the same call that ends the
        // stream are included.
        made += out.size() - m_stream.avail_out;
        if (result == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        if (result == Z_STREAM_END) {
            return Result::Ended;
        }
        // Z_BUF_ERROR: no progress for want of input, not a fault.
        return result == Z_OK || result == Z_BUF_ERROR ? Result::Going : Result::Damaged;
    }
    // zlib leaves msg null in some cases that end up as Damaged, such as a stream that asks for a
    // preset dictionary, hence the fallback text.
    [[nodiscard]] std::string message() const {
        return m_stream.msg != nullptr ? m_stream.msg : "inflate failed";
    }

    // Continues a CRC over further bytes, so a chunk read in pieces gives the same value as one
    // read whole. A new CRC starts from 0.
    static std::uint32_t add_to_crc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
        // zlib takes a null pointer, as an empty span may hold, to ask for
        // the initial value.
        return bytes.empty() ? crc
                             : static_cast<std::uint32_t>(
                                   crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
    }

private:
    // Zeroed because inflateInit reads the allocator fields, where null selects zlib's own
    // allocator, and the input fields.
    z_stream m_stream{};
};

// The size is tested first so that std::equal does not run past the end of a short file.
bool has_png_signature(std::span<const std::uint8_t> file) {
    return file.size() >= kPngSignature.size() &&
           std::equal(kPngSignature.begin(), kPngSignature.end(), file.begin());
}

// Leaves the reader either with a problem recorded or positioned at the data of the first IDAT
// chunk, with the palette, the transparent colour and the row buffers ready for next_row.
PngReader::PngReader(ByteSource& file, std::int64_t max_side) : m_file(file) {
    std::array<std::uint8_t, kPngSignature.size()> signature{};
    if (m_file.size() < static_cast<std::int64_t>(signature.size())) {
        fail("not a PNG (it is shorter than the 8-byte PNG signature)");
        return;
    }
    m_file.read(0, signature);
    if (!has_png_signature(signature)) {
        fail("not a PNG (it does not start with the PNG signature)");
        return;
    }
    m_at = static_cast<std::int64_t>(signature.size());
    if (!read_header_chunk(max_side)) {
        return;
    }
    bool has_palette = false;
    bool has_transparency = false;
    for (;;) {
        if (!open_chunk()) {
            return;
        }
        std::vector<std::uint8_t> data;
        // Leaves the loop with the chunk open and its data unread; feed_inflater carries on from
        // exactly this state.
        if (is_type(m_type, "IDAT")) {
            break;
        }
        if (is_type(m_type, "IHDR")) {
            fail("a PNG with a second IHDR chunk, at byte " + std::to_string(m_chunk_start));
            return;
        }
        if (is_type(m_type, "IEND")) {
            fail("a PNG whose IEND chunk, at byte " + std::to_string(m_chunk_start) +
                 ", comes before any IDAT chunk (it has no image data)");
            return;
        }
        if (is_type(m_type, "PLTE")) {
            // The tRNS half of the test matters for types 0 and 2, which may have a tRNS chunk
            // without a palette. For type 3 a tRNS chunk that comes first is refused in the branch
            // below.
            if (has_palette || has_transparency) {
                fail(std::string("a PNG with a PLTE chunk after its ") +
                     (has_palette ? "PLTE" : "tRNS") + " chunk, at byte " +
                     std::to_string(m_chunk_start));
                return;
            }
            // The chunk is read and its CRC checked before its contents are interpreted, so damage
            // is reported as damage and not as a wrong palette.
            if (!read_small_chunk(data) || !read_palette(data)) {
                return;
            }
            has_palette = true;
        } else if (is_type(m_type, "tRNS")) {
            if (has_transparency) {
                fail("a PNG with a second tRNS chunk, at byte " + std::to_string(m_chunk_start));
                return;
            }
            // read_transparency writes alpha values into the palette entries, so these must exist
            // by now.
            if (m_header.colour_type == PngColourType::Palette && !has_palette) {
                fail("a PNG whose tRNS chunk, at byte " + std::to_string(m_chunk_start) +
                     ", comes before its PLTE chunk");
                return;
            }
            if (!read_small_chunk(data) || !read_transparency(data)) {
                return;
            }
            has_transparency = true;
        } else if (m_type[0] >= 'A' && m_type[0] <= 'Z') {
            fail("a PNG with a critical chunk this reader does not know, " +
                 std::string(m_type.data()) + ", at byte " + std::to_string(m_chunk_start));
            return;
        } else if (!skip_chunk()) {
            return;
        }
    }
    if (m_header.colour_type == PngColourType::Palette && !has_palette) {
        fail("a PNG of palette indices without a PLTE chunk before its image data");
        return;
    }
    // Made only once the chunks before the image data have passed, so after an earlier problem
    // there is no inflater; next_row checks ok() before it uses one.
    m_inflater = std::make_unique<Inflater>();
    // Sized for the first piece, so a small picture does not take the full 64 KiB. feed_inflater
    // enlarges it if a later chunk holds more.
    m_input.resize(static_cast<std::size_t>(std::min(kInputBytes, m_chunk_left)));
    m_pixel_bits = m_header.bit_depth * samples_per_pixel(m_header.colour_type);
    if (m_header.interlaced) {
        start_pass(0);
    } else {
        // A picture without interlace is treated as one pass of full size. The index is not used
        // for its geometry, but it must be in range because colour_row and next_row form a
        // reference to kAdam7[m_pass] in either case.
        m_pass = kAdam7.size() - 1;
        m_pass_width = m_header.width;
        m_pass_height = m_header.height;
        // The bits are rounded up to whole bytes, plus one for the filter type: 10 pixels of 1 bit
        // give (10 + 7) / 8 + 1 = 3 bytes.
        const auto bytes = static_cast<std::size_t>((m_pass_width * m_pixel_bits + 7) / 8 + 1);
        m_row.assign(bytes, 0);
        m_above.assign(bytes, 0);
        m_pixels.resize(static_cast<std::size_t>(m_pass_width));
    }
}

// Defined here and not in the class, because destroying the inflater needs the complete Inflater
// type.
PngReader::~PngReader() = default;

// Keeps the first problem and ignores later ones, so a precise cause found deep down, such as a
// failed CRC, survives the more general message a caller adds on its way out. It returns false so
// that a check can report and leave in one statement.
bool PngReader::fail(std::string problem) {
    if (m_problem.empty()) {
        m_problem = std::move(problem);
    }
    return false;
}

// Reads the next chunk's length and type, and checks that its data and CRC
// lie inside the file, so that a chunk cut short is refused before its data
// is used.
bool PngReader::open_chunk() {
    std::array<std::uint8_t, kPngChunkHeadBytes> head{};
    // Set before the first check, so messages give the byte where the chunk's length field begins.
    m_chunk_start = m_at;
    if (m_at + kPngChunkHeadBytes > m_file.size()) {
        return fail("a PNG cut short: it ends at byte " + std::to_string(m_file.size()) +
                    ", before its IEND chunk");
    }
    m_file.read(m_at, head);
    m_at += kPngChunkHeadBytes;
    const std::uint32_t length = u32_at(head, 0);
    std::copy(head.begin() + 4, head.end(), m_type.begin());
    m_type[4] = '\0';
    for (std::size_t i = 0; i < 4; ++i) {
        const char letter = m_type[i];
        if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
            // Keeps arbitrary bytes from the file out of m_type, which is printed in messages.
            m_type = {'?', '?', '?', '?', '\0'};
            return fail("a PNG whose chunk at byte " + std::to_string(m_chunk_start) +
                        " has a type that is not four letters");
        }
    }
    // Tested after the type so that the message can name the chunk.
    if (length > kPngMaxLength) {
        return fail("a PNG whose " + std::string(m_type.data()) + " chunk at byte " +
                    std::to_string(m_chunk_start) + " says it is " + std::to_string(length) +
                    " bytes long; expected at most " + std::to_string(kPngMaxLength));
    }
    // Computed in 64 bits: the position, a length of up to 2^31 - 1 and the 4 CRC bytes add up
    // without wrapping.
    const std::int64_t end = m_at + length + kPngCrcBytes;
    if (end > m_file.size()) {
        return fail("a PNG cut short: its " + std::string(m_type.data()) + " chunk at byte " +
                    std::to_string(m_chunk_start) + " runs to byte " + std::to_string(end) +
                    ", the file has " + std::to_string(m_file.size()) + " bytes");
    }
    m_chunk_left = length;
    // The CRC covers the type but not the length, so it starts with the last four bytes of the
    // head.
    m_crc = Inflater::add_to_crc(0, std::span(head).subspan(4));
    return true;
}

// Moves the position, the bytes left and the CRC on together; chunk data read by any other way
// would make close_chunk fail. `out` must be no longer than m_chunk_left.
void PngReader::read_chunk(std::span<std::uint8_t> out) {
    m_file.read(m_at, out);
    m_at += static_cast<std::int64_t>(out.size());
    m_chunk_left -= static_cast<std::int64_t>(out.size());
    m_crc = Inflater::add_to_crc(m_crc, out);
}

// Call it only when m_chunk_left is 0: it takes the four bytes at the current position as the
// stored CRC. On success the position is at the next chunk's head.
bool PngReader::close_chunk() {
    std::array<std::uint8_t, kPngCrcBytes> stored{};
    m_file.read(m_at, stored);
    m_at += kPngCrcBytes;
    if (u32_at(stored, 0) != m_crc) {
        return fail("a PNG whose " + std::string(m_type.data()) + " chunk at byte " +
                    std::to_string(m_chunk_start) + " fails its CRC check (the file is damaged)");
    }
    return true;
}

// Reads a whole chunk and closes it. The limit is checked before the resize, so a length claimed
// by the file cannot cause a large allocation.
bool PngReader::read_small_chunk(std::vector<std::uint8_t>& data) {
    if (m_chunk_left > kSmallChunkBytes) {
        return fail("a PNG whose " + std::string(m_type.data()) + " chunk at byte " +
                    std::to_string(m_chunk_start) + " is " + std::to_string(m_chunk_left) +
                    " bytes long; expected at most " + std::to_string(kSmallChunkBytes));
    }
    data.resize(static_cast<std::size_t>(m_chunk_left));
    read_chunk(data);
    return close_chunk();
}

// The data is unused but still read, since the CRC is checked for ignored chunks as well. Fixed
// pieces keep the memory the same whatever the chunk's length.
bool PngReader::skip_chunk() {
    std::array<std::uint8_t, 4096> piece{};
    while (m_chunk_left > 0) {
        read_chunk(std::span(piece).first(
            static_cast<std::size_t>(std::min<std::int64_t>(m_chunk_left, piece.size()))));
    }
    return close_chunk();
}

bool PngReader::read_header_chunk(std::int64_t max_side) {
    if (!open_chunk()) {
        return false;
    }
    if (!is_type(m_type, "IHDR")) {
        return fail("a PNG whose first chunk is " + std::string(m_type.data()) + "; expected IHDR");
    }
    if (m_chunk_left != kPngHeaderBytes) {
        return fail("a PNG whose IHDR chunk is " + std::to_string(m_chunk_left) +
                    " bytes long; expected 13");
    }
    std::vector<std::uint8_t> data;
    if (!read_small_chunk(data)) {
        return false;
    }
    const std::uint32_t width = u32_at(data, 0);
    const std::uint32_t height = u32_at(data, 4);
    const std::uint8_t depth = data[8];
    const std::uint8_t type = data[9];
    // Stored before the checks, so header() gives the size the file claims even when a later check
    // refuses it.
    m_header.width = width;
    m_header.height = height;
    if (width == 0 || height == 0 || width > kPngMaxLength || height > kPngMaxLength) {
        return fail("a PNG of " + std::to_string(width) + " by " + std::to_string(height) +
                    " pixels; expected 1 to " + std::to_string(kPngMaxLength) + " each way");
    }
    const std::string_view depths = depths_taken(type);
    if (depths.empty()) {
        return fail("a PNG of colour type " + std::to_string(type) + "; expected 0, 2, 3, 4 or 6");
    }
    // From here on the type is one of the five enumerators, which the switches over it rely on.
    m_header.colour_type = static_cast<PngColourType>(type);
    const bool depth_taken =
        type == 0   ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
        : type == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                    : (depth == 8 || depth == 16);
    if (!depth_taken) {
        return fail("a PNG of bit depth " + std::to_string(depth) + " for colour type " +
                    colour_type_name(m_header.colour_type) + "; expected " + std::string(depths));
    }
    m_header.bit_depth = depth;
    if (data[10] != 0) {
        return fail("a PNG of compression method " + std::to_string(data[10]) +
                    "; expected 0 (deflate)");
    }
    if (data[11] != 0) {
        return fail("a PNG of filter method " + std::to_string(data[11]) + "; expected 0");
    }
    if (data[12] > 1) {
        return fail("a PNG of interlace method " + std::to_string(data[12]) +
                    "; expected 0 (none) or 1 (Adam7)");
    }
    m_header.interlaced = data[12] == 1;
    // A caller can lower the limit but not raise it above kMaxPngSide. The row sizes and the pixel
    // count in read_png are worked out from sides that passed this test.
    max_side = std::min(max_side, kMaxPngSide);
    if (m_header.width > max_side || m_header.height > max_side) {
        return fail("a PNG of " + std::to_string(width) + " by " + std::to_string(height) +
                    " pixels; expected at most " + std::to_string(max_side) + " each way");
    }
    return true;
}

bool PngReader::read_palette(const std::vector<std::uint8_t>& data) {
    const PngColourType type = m_header.colour_type;
    if (type == PngColourType::Grey || type == PngColourType::GreyAlpha) {
        return fail("a PNG of colour type " + colour_type_name(type) +
                    " with a PLTE chunk, which that type does not take");
    }
    const std::size_t entries = data.size() / 3;
    // One entry for each index the depth can express: a depth of 4 allows 16 entries, so a chunk
    // of 51 bytes, 17 entries, is refused.
    const std::size_t largest = type == PngColourType::Palette
                                    ? std::size_t{1} << static_cast<unsigned>(m_header.bit_depth)
                                    : 256;
    if (data.size() % 3 != 0 || entries == 0 || entries > largest) {
        return fail("a PNG whose PLTE chunk is " + std::to_string(data.size()) +
                    " bytes long; expected 3 bytes an entry, 1 to " + std::to_string(largest) +
                    " entries");
    }
    if (type != PngColourType::Palette) {
        return true; // a suggestion for displays of few colours, not the pixels
    }
    m_palette.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        // Multiplying by 257 repeats the byte in both halves of the 16-bit value, so 0 stays 0,
        // 0x80 becomes 0x8080 and 255 becomes 65535, the full range.
        m_palette[i] = PixelColour{static_cast<std::uint16_t>(data[3 * i] * 257),
                                   static_cast<std::uint16_t>(data[3 * i + 1] * 257),
                                   static_cast<std::uint16_t>(data[3 * i + 2] * 257), kOpaque};
    }
    return true;
}

bool PngReader::read_transparency(const std::vector<std::uint8_t>& data) {
    switch (m_header.colour_type) {
    case PngColourType::Palette:
        // Fewer alpha values than entries is normal: the entries left over keep the kOpaque set by
        // read_palette.
        if (data.size() > m_palette.size()) {
            return fail("a PNG whose tRNS chunk holds " + std::to_string(data.size()) +
                        " alpha values for a palette of " + std::to_string(m_palette.size()));
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            m_palette[i].alpha = static_cast<std::uint16_t>(data[i] * 257);
        }
        return true;
    case PngColourType::Grey:
    case PngColourType::Rgb: {
        const std::size_t samples = m_header.colour_type == PngColourType::Grey ? 1 : 3;
        if (data.size() != 2 * samples) {
            return fail("a PNG whose tRNS chunk is " + std::to_string(data.size()) +
                        " bytes long; expected " + std::to_string(2 * samples) +
                        " for colour type " + colour_type_name(m_header.colour_type));
        }
        for (std::size_t i = 0; i < samples; ++i) {
            // Kept at the picture's own depth, not widened, because colour_row compares it with
            // the samples as stored.
            m_key[i] = u16_at(data, 2 * i);
        }
        m_has_key = true;
        return true;
    }
    case PngColourType::GreyAlpha:
    case PngColourType::RgbAlpha:
        break;
    }
    return fail("a PNG of colour type " + colour_type_name(m_header.colour_type) +
                " with a tRNS chunk, which that type does not take");
}

// Moves to the first pass from `pass` on that holds pixels; returns false
// when none is left.
bool PngReader::start_pass(std::size_t pass) {
    for (m_pass = pass; m_pass < kAdam7.size(); ++m_pass) {
        const Adam7Pass& p = kAdam7[m_pass];
        // Counts the columns x0, x0 + dx and so on that lie inside the picture, rounding up. For a
        // width of 10 and the pass with x0 = 2 and dx = 4 this is (10 - 2 + 3) / 4 = 2, columns 2
        // and 6. A pass that begins beyond the edge has none. Rows are counted likewise.
        m_pass_width = m_header.width > p.x0 ? (m_header.width - p.x0 + p.dx - 1) / p.dx : 0;
        m_pass_height = m_header.height > p.y0 ? (m_header.height - p.y0 + p.dy - 1) / p.dy : 0;
        if (m_pass_width > 0 && m_pass_height > 0) {
            const auto bytes = static_cast<std::size_t>((m_pass_width * m_pixel_bits + 7) / 8 + 1);
            m_row.assign(bytes, 0);
            // Zeros stand for the missing row above the first one. Each pass needs this afresh,
            // since its filters must not see the last row of the pass before.
            m_above.assign(bytes, 0);
            m_pixels.resize(static_cast<std::size_t>(m_pass_width));
            m_pass_row = 0;
            return true;
        }
    }
    // m_pass is now one past the end of kAdam7, so no row may be decoded after this; next_row sets
    // m_rows_done at once.
    return false;
}

// More compressed data for the inflater: the rest of this IDAT chunk, or of
// the next one when this one is used up. Returns false when no IDAT chunk
// follows (the problem is then the caller's to state) or at a problem.
bool PngReader::feed_inflater() {
    // A loop and not a single test, because an IDAT chunk may be empty. The finished chunk's CRC
    // is checked before the next chunk is opened.
    while (m_chunk_left == 0) {
        if (!close_chunk() || !open_chunk()) {
            return false;
        }
        if (!is_type(m_type, "IDAT")) {
            return false;
        }
    }
    const auto piece = static_cast<std::size_t>(std::min(kInputBytes, m_chunk_left));
    // Enlarging may move the buffer the inflater points into, so this method may be called only
    // when has_input() is false, as both callers ensure.
    if (m_input.size() < piece) {
        m_input.resize(piece);
    }
    read_chunk(std::span(m_input).first(piece));
    m_inflater->give(std::span(m_input).first(piece));
    return true;
}

bool PngReader::inflate_row() {
    // In messages rows are counted from 0 within their pass, and passes from 1.
    const std::string ends_early =
        "a PNG whose image data ends before its last row (in row " + std::to_string(m_pass_row) +
        (m_header.interlaced ? " of pass " + std::to_string(m_pass + 1) : "") + ")";
    std::size_t filled = 0;
    // Chunk borders have nothing to do with row borders, so filling one row, filter byte included,
    // can take several inflate calls and several chunks.
    while (filled < m_row.size()) {
        if (m_stream_ended || (!m_inflater->has_input() && !feed_inflater())) {
            // If feed_inflater has already recorded a problem, fail keeps that one and this text
            // is dropped.
            return fail(ends_early);
        }
        const Inflater::Result result =
            m_inflater->inflate_into(std::span(m_row).subspan(filled), filled);
        m_stream_ended = result == Inflater::Result::Ended;
        if (result == Inflater::Result::Damaged) {
            return damaged();
        }
    }
    return true;
}

// Compressed data that does not inflate: a chunk's checksum, when it fails,
// says better what is wrong, so the rest of the chunk is checked first.
bool PngReader::damaged() {
    // A separate buffer: the bytes are wanted only for the CRC and are not given to the inflater.
    std::array<std::uint8_t, 4096> piece{};
    while (m_chunk_left > 0) {
        read_chunk(std::span(piece).first(
            static_cast<std::size_t>(std::min<std::int64_t>(m_chunk_left, piece.size()))));
    }
    if (!close_chunk()) {
        return false;
    }
    return fail("a PNG whose compressed image data is damaged (" + m_inflater->message() + ")");
}

// Works in place from left to right, so the byte to the left is already restored when it is used,
// as the filters require. m_above holds the restored row before this one.
bool PngReader::unfilter_row() {
    // The distance in bytes to the same byte of the pixel on the left: 8 for 16-bit RgbAlpha.
    // Below 8 bits a pixel the division gives 0, and the filters then work with the neighbouring
    // byte, hence the 1.
    const std::size_t left = static_cast<std::size_t>(std::max(1, m_pixel_bits / 8));
    const std::uint8_t filter = m_row[0];
    if (filter > 4) {
        return fail("a PNG with filter type " + std::to_string(filter) + " in row " +
                    std::to_string(m_pass_row) +
                    (m_header.interlaced ? " of pass " + std::to_string(m_pass + 1) : "") +
                    "; expected 0 to 4");
    }
    for (std::size_t i = 1; i < m_row.size(); ++i) {
        // Byte 0 is the filter type, so the first pixel fills bytes 1 to `left` and has no left
        // neighbour. With left = 3, byte 3 gets 0 and byte 4 uses byte 1.
        const std::uint8_t a = i > left ? m_row[i - left] : 0;
        const std::uint8_t b = m_above[i];
        const std::uint8_t c = i > left ? m_above[i - left] : 0;
        std::uint8_t add = 0;
        switch (filter) {
        case 1:
            add = a;
            break;
        case 2:
            add = b;
            break;
        case 3:
            // The sum is taken in int before it is halved: 200 and 100 give 150, where an 8-bit
            // sum would have wrapped.
            add = static_cast<std::uint8_t>((a + b) / 2);
            break;
        case 4:
            add = paeth(a, b, c);
            break;
        default:
            break;
        }
        // The addition is meant to wrap modulo 256: 200 + 100 is stored as 44.
        m_row[i] = static_cast<std::uint8_t>(m_row[i] + add);
    }
    return true;
}

// Turns the restored bytes of m_row into m_pixels, one colour for each pixel of the pass. Its
// coordinates in the whole picture serve the error message.
bool PngReader::colour_row() {
    const std::span<const std::uint8_t> bytes = std::span(m_row).subspan(1);
    const int depth = m_header.bit_depth;
    const auto sample = [&](std::int64_t index) -> std::uint16_t {
        if (depth == 16) {
            return u16_at(bytes, static_cast<std::size_t>(2 * index));
        }
        if (depth == 8) {
            return bytes[static_cast<std::size_t>(index)];
        }
        const std::int64_t bit = index * depth;
        // Samples are packed from the highest bits down. At depth 2, sample 5 starts at bit 10, so
        // it is in byte 1, and the shift is 8 - 2 - 2 = 4, which brings bits 5 and 4 to the bottom
        // for the mask.
        const auto shift = static_cast<unsigned>(8 - depth - bit % 8);
        return static_cast<std::uint16_t>((bytes[static_cast<std::size_t>(bit / 8)] >> shift) &
                                          ((1U << static_cast<unsigned>(depth)) - 1));
    };
    const Adam7Pass& pass = kAdam7[m_pass];
    const std::int64_t x0 = m_header.interlaced ? pass.x0 : 0;
    const std::int64_t dx = m_header.interlaced ? pass.dx : 1;
    const std::int64_t y = m_header.interlaced ? pass.y0 + m_pass_row * pass.dy : m_pass_row;
    const int samples = samples_per_pixel(m_header.colour_type);
    for (std::int64_t x = 0; x < m_pass_width; ++x) {
        PixelColour& colour = m_pixels[static_cast<std::size_t>(x)];
        const std::int64_t first = x * samples;
        switch (m_header.colour_type) {
        case PngColourType::Palette: {
            const std::uint16_t index = sample(first);
            // The palette may be shorter than the depth allows: with 10 entries at depth 4, an
            // index of 12 can be read but has no colour.
            if (index >= m_palette.size()) {
                return fail("a PNG with palette index " + std::to_string(index) + " " +
                            at_pixel(x0 + x * dx, y) + ", past its " +
                            std::to_string(m_palette.size()) + " palette entries");
            }
            colour = m_palette[index];
            break;
        }
        case PngColourType::Grey:
        case PngColourType::GreyAlpha: {
            const std::uint16_t grey = sample(first);
            colour.red = colour.green = colour.blue = widen_sample(grey, depth);
            // The transparent colour is compared with the sample as stored, not the widened one,
            // since the tRNS value is at the picture's depth.
            colour.alpha = m_header.colour_type == PngColourType::GreyAlpha
                               ? widen_sample(sample(first + 1), depth)
                           : m_has_key && grey == m_key[0] ? std::uint16_t{0}
                                                           : kOpaque;
            break;
        }
        case PngColourType::Rgb:
        case PngColourType::RgbAlpha: {
            const std::array<std::uint16_t, 3> rgb = {sample(first), sample(first + 1),
                                                      sample(first + 2)};
            colour.red = widen_sample(rgb[0], depth);
            colour.green = widen_sample(rgb[1], depth);
            colour.blue = widen_sample(rgb[2], depth);
            // All three samples must match for the pixel to be transparent.
            colour.alpha = m_header.colour_type == PngColourType::RgbAlpha
                               ? widen_sample(sample(first + 3), depth)
                           : m_has_key && rgb == m_key ? std::uint16_t{0}
                                                       : kOpaque;
            break;
        }
        }
    }
    return true;
}

// After the last row: the zlib stream must end there, with its checksum,
// and the chunks after the image data must lead soundly to IEND.
bool PngReader::finish_image() {
    // The rows are complete, so the stream should have only its end and checksum left. One byte of
    // room is enough to show that it holds more.
    std::array<std::uint8_t, 1> extra{};
    while (!m_stream_ended) {
        if (!m_inflater->has_input() && !feed_inflater()) {
            return fail("a PNG whose compressed image data does not end after its last row");
        }
        std::size_t made = 0;
        const Inflater::Result result = m_inflater->inflate_into(extra, made);
        // Tested before the result, because a call can both make a surplus byte and end the
        // stream.
        if (made > 0) {
            return fail("a PNG with more image data than its rows");
        }
        m_stream_ended = result == Inflater::Result::Ended;
        if (result == Inflater::Result::Damaged) {
            return damaged();
        }
    }
    // Leftovers can be in the inflater's input or in the unread part of the chunk, so both are
    // checked.
    if (m_inflater->has_input() || m_chunk_left > 0) {
        return fail("a PNG with data after the end of its compressed image data");
    }
    if (!close_chunk()) {
        return false;
    }
    bool image_data_over = false;
    for (;;) {
        if (!open_chunk()) {
            return false;
        }
        if (is_type(m_type, "IDAT")) {
            // Further IDAT chunks are accepted after the stream's end only if they are empty and
            // directly follow the others; any other chunk closes the run.
            if (image_data_over) {
                return fail("a PNG whose IDAT chunks are not all in a row (another at byte " +
                            std::to_string(m_chunk_start) + ")");
            }
            if (m_chunk_left > 0) {
                return fail("a PNG with data after the end of its compressed image data");
            }
            if (!close_chunk()) {
                return false;
            }
            continue;
        }
        image_data_over = true;
        if (is_type(m_type, "IEND")) {
            if (m_chunk_left != 0) {
                return fail("a PNG whose IEND chunk is not empty");
            }
            return close_chunk();
        }
        if (is_type(m_type, "IHDR") || is_type(m_type, "PLTE")) {
            return fail("a PNG with a " + std::string(m_type.data()) +
                        " chunk after its image data, at byte " + std::to_string(m_chunk_start));
        }
        if (m_type[0] >= 'A' && m_type[0] <= 'Z') {
            return fail("a PNG with a critical chunk this reader does not know, " +
                        std::string(m_type.data()) + ", at byte " + std::to_string(m_chunk_start));
        }
        if (!skip_chunk()) {
            return false;
        }
    }
}

// Call it until it returns false, which means either the end or a problem. The pixels handed out
// are good only until the next call, which decodes into the same buffer.
bool PngReader::next_row(PictureRow& row) {
    if (!ok() || m_done) {
        return false;
    }
    // A pass is left only here, once its last row's pixels are no longer
    // the caller's.
    if (!m_rows_done && m_pass_row == m_pass_height &&
        (!m_header.interlaced || !start_pass(m_pass + 1))) {
        m_rows_done = true;
    }
    if (m_rows_done) {
        // Set before the closing checks so that they run once, however often the method is called
        // afterwards.
        m_done = true;
        // The result is not needed, as the answer is false either way: a problem found here stays
        // recorded for the caller to see.
        finish_image();
        return false;
    }
    if (!inflate_row() || !unfilter_row() || !colour_row()) {
        return false;
    }
    const Adam7Pass& pass = kAdam7[m_pass];
    row.y = m_header.interlaced ? pass.y0 + m_pass_row * pass.dy : m_pass_row;
    row.x0 = m_header.interlaced ? pass.x0 : 0;
    row.dx = m_header.interlaced ? pass.dx : 1;
    row.pixels = m_pixels;
    // The restored row becomes the row above for the next one, and the older buffer is reused.
    // Both have the same length, and inflate_row overwrites all of it.
    std::swap(m_row, m_above);
    ++m_pass_row;
    return true;
}

// On failure the picture carries the problem and whatever size was read, but no pixels.
PngPicture read_png(std::span<const std::uint8_t> file, std::int64_t max_side) {
    MemorySource source(file);
    PngReader reader(source, max_side);
    PngPicture picture;
    picture.width = reader.header().width;
    picture.height = reader.header().height;
    if (reader.ok()) {
        picture.pixels.resize(static_cast<std::size_t>(picture.width * picture.height));
        PictureRow row;
        while (reader.next_row(row)) {
            for (std::size_t i = 0; i < row.pixels.size(); ++i) {
                const std::int64_t x = row.x0 + static_cast<std::int64_t>(i) * row.dx;
                // Places pixels by picture coordinates, so the scattered rows of Adam7 passes and
                // plain rows share this code. At width 10, row 1 of the pass {2, 0, 4, 4} has y =
                // 4, and its pixel 1 has x = 6, so it goes to 46.
                picture.pixels[static_cast<std::size_t>(row.y * picture.width + x)] = row.pixels[i];
            }
        }
    }
    // Taken after the loop, because next_row returns false for a finished picture and for a failed
    // one alike.
    picture.problem = reader.problem();
    if (!picture.ok()) {
        // Rows decoded before the problem are dropped, so a caller does not get a partly filled
        // picture.
        picture.pixels.clear();
    }
    return picture;
}

} // namespace screenlift
