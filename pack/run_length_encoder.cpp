/*
 * Builds the packed picture front to back: the height and width words, a table with one word for
 * each row, then the run lists. The constructor lays out the first two parts; add_row turns a
 * row's bits into a run list, appends it unless an equal one is stored, and fills in the row's
 * table word. Rows must arrive from the top, and finish is called once, as it moves the picture
 * out. encode_run_length drives the same steps from whole pixels.
 */
#include "pack/run_length_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace screenlift {
namespace {

constexpr std::int64_t kDimensionBytes = 4;

void put_word(std::vector<std::uint8_t>& out, std::int64_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void set_word(std::vector<std::uint8_t>& out, std::int64_t offset, std::int64_t value) {
    out[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);
    out[static_cast<std::size_t>(offset + 1)] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// A run of `length` pixels; a zero-length run between the parts of a longer
// one switches the value away and back.
void put_run(std::vector<std::uint8_t>& out, std::int64_t length) {
    // A length of 70000 becomes 65279, 0, 4721; exactly 65279 stays one word.
    while (length > kLargestRun) {
        put_word(out, kLargestRun);
        put_word(out, 0);
        length -= kLargestRun;
    }
    put_word(out, length);
}

// The first pixel at `x` or after whose value is not `value`, or `width`
// when there is none. Stretches of one value are stepped over eight bytes
// at a time, so a plain row costs a pass over its words.
std::int64_t next_change(std::span<const std::uint8_t> bits, std::int64_t x, std::uint8_t value,
                         std::int64_t width) {
    const std::uint8_t same = value != 0 ? 0xFF : 0x00;
    const auto end = static_cast<std::size_t>((width + 7) / 8);
    auto byte = static_cast<std::size_t>(x / 8);
    // The xor leaves a 1 for each pixel unlike `value`, and the mask drops those before `x`: an
    // `x` of 3 keeps the bits of 0x1F. `x` has to be below `width`, or this byte may lie past the
    // row.
    auto differ = static_cast<std::uint8_t>((bits[byte] ^ same) & (0xFFU >> (x % 8)));
    while (differ == 0) {
        ++byte;
        std::uint64_t word = 0;
        const std::uint64_t same_word = value != 0 ? ~std::uint64_t{0} : 0;
        // Whole words are read only while 8 bytes remain, so the copy stays inside the row; the
        // last few bytes go through the outer loop one at a time.
        while (byte + 8 <= end) {
            std::memcpy(&word, bits.data() + byte, 8);
            if (word != same_word) {
                break;
            }
            byte += 8;
        }
        if (byte >= end) {
            return width;
        }
        differ = static_cast<std::uint8_t>(bits[byte] ^ same);
    }
    const auto found = static_cast<std::int64_t>(byte * 8) + std::countl_zero(differ);
    // Bits after the last pixel may differ too: with a width of 10, a change found at 12 counts as
    // 10.
    return std::min(found, width);
}

void put_run_list(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bits,
                  std::int64_t width) {
    // Each row starts on value 0. Eight pixels 0xF0 give runs 0, 4, 4 and the end word; the empty
    // first run only flips the value, after which every run moves `x` on.
    std::uint8_t value = 0;
    for (std::int64_t x = 0; x < width; value ^= 1U) {
        const std::int64_t end = next_change(bits, x, value, width);
        put_run(out, end - x);
        x = end;
    }
    put_word(out, kEndOfRow);
}

} // namespace

std::string run_length_size_problem(std::int64_t width, std::int64_t height) {
    if (width > kMaxWordValue) {
        return "a picture " + std::to_string(width) +
               " pixels wide; a run-length picture's width is a 16-bit word, so at most 65535";
    }
    if (height > kMaxWordValue) {
        return "a picture of " + std::to_string(height) +
               " rows; a run-length picture's height is a 16-bit word, so at most 65535";
    }
    return "";
}

RunLengthEncoder::RunLengthEncoder(std::int64_t width, std::int64_t height) : m_width(width) {
    std::vector<std::uint8_t>& out = m_picture.bytes;
    put_word(out, height);
    put_word(out, width);
    // Lists start right after the table, so its room is set aside first: 200 rows put the first
    // list at 404.
    out.resize(static_cast<std::size_t>(kDimensionBytes + 2 * height), 0);
}

bool RunLengthEncoder::add_row(std::span<const std::uint8_t> bits) {
    m_list.clear();
    put_run_list(m_list, bits, m_width);
    const std::string_view list(reinterpret_cast<const char*>(m_list.data()), m_list.size());
    std::vector<std::uint8_t>& out = m_picture.bytes;
    auto found = m_offsets.find(list);
    if (found == m_offsets.end()) {
        const auto offset = static_cast<std::int64_t>(out.size());
        // Only the start has to fit a word; the list itself may reach past 65535. A row equal to
        // an earlier one skips this test and is still accepted once the buffer has outgrown the
        // limit.
        if (offset > kMaxWordValue) {
            m_picture.problem = "row " + std::to_string(m_rows_added + 1) +
                                " (counted from 1 at the top): its run list would start at "
                                "offset " +
                                std::to_string(offset) +
                                "; the row offsets are 16-bit words, so every run list must "
                                "start below 65536 (fewer different rows, or simpler ones, fit)";
            return false;
        }
        found = m_offsets.emplace(list, offset).first;
        out.insert(out.end(), m_list.begin(), m_list.end());
    }
    set_word(out, kDimensionBytes + 2 * m_rows_added, found->second);
    ++m_rows_added;
    return true;
}

RunLengthPicture RunLengthEncoder::finish() {
    // A refused picture hands back its problem without the rows packed so far.
    if (!m_picture.ok()) {
        m_picture.bytes.clear();
    }
    return std::move(m_picture);
}

RunLengthPicture encode_run_length(std::int64_t width, std::int64_t height,
                                   std::span<const std::uint8_t> pixels) {
    if (std::string problem = run_length_size_problem(width, height); !problem.empty()) {
        return RunLengthPicture{{}, std::move(problem)};
    }
    // Negative sizes are ruled out before the casts, which would turn them into huge counts.
    if (width < 0 || height < 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return RunLengthPicture{{},
                                "a picture whose pixels do not fill its " + std::to_string(width) +
                                    " by " + std::to_string(height) + " pixels"};
    }
    RunLengthEncoder encoder(width, height);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>((width + 7) / 8));
    const auto row_pixels = static_cast<std::size_t>(width);
    for (std::int64_t y = 0; y < height; ++y) {
        std::fill(bits.begin(), bits.end(), 0);
        const auto row = pixels.subspan(static_cast<std::size_t>(y) * row_pixels, row_pixels);
        for (std::size_t x = 0; x < row.size(); ++x) {
            if (row[x] != 0) {
                // The first pixel takes the highest bit: pixel 10 sets 0x20 in byte 1.
                bits[x / 8] = static_cast<std::uint8_t>(bits[x / 8] | 0x80U >> (x % 8));
            }
        }
        if (!encoder.add_row(bits)) {
            break;
        }
    }
    return encoder.finish();
}

} // namespace screenlift
