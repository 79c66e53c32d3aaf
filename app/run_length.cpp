#include "app/run_length.h"

#include <algorithm>
#include <array>
#include <list>
#include <map>

namespace screenlift {
namespace {

constexpr const char* kScratchName = "TEMP.000";

// Random access by position to the bytes on channel 1, 0 past the end,
// through a few cached blocks. Run lists start within the first 64 KiB but
// may wander anywhere, so a small cache serves both the row offset table and
// the lists.
class InputBytes {
public:
    explicit InputBytes(Channels& channels)
        : m_channels(channels), m_length(channels.file_length(kInputChannel)) {}

    [[nodiscard]] std::int64_t length() const { return m_length; }

    std::uint8_t at(std::int64_t position) {
        if (position > kMaxPosition) {
            position_of(position); // beyond 32-bit positions: "Overflow"
        }
        if (position > m_length) {
            return 0;
        }
        const std::int64_t block = (position - 1) / kBlockBytes;
        return block_data(block)[static_cast<std::size_t>((position - 1) % kBlockBytes)];
    }

    std::int64_t word_at(std::int64_t position) {
        return at(position) + 256 * static_cast<std::int64_t>(at(position + 1));
    }

    // The first position at or after `position` whose byte is not 0, or
    // length + 1. Each stretch of zero bytes is scanned once; the stretches
    // already seen are remembered, so rows that start inside one long list of
    // zero-length runs all skip it at once.
    std::int64_t next_nonzero(std::int64_t position) {
        auto known = m_zero_stretches.upper_bound(position);
        if (known != m_zero_stretches.begin()) {
            auto before = std::prev(known);
            if (before->first <= position && position < before->second) {
                position = before->second;
            }
        }
        const std::int64_t start = position;
        while (position <= m_length && at(position) == 0) {
            auto next = m_zero_stretches.find(position);
            if (next != m_zero_stretches.end()) {
                position = next->second;
                m_zero_stretches.erase(next);
                continue;
            }
            ++position;
        }
        if (position - start >= kRememberedStretch) {
            m_zero_stretches[start] = position;
        }
        return position;
    }

private:
    static constexpr std::int64_t kMaxPosition = 2147483647;
    static constexpr std::int64_t kBlockBytes = std::int64_t{64} * 1024;
    static constexpr std::size_t kCachedBlocks = 8;
    static constexpr std::int64_t kRememberedStretch = 64;

    struct Block {
        std::int64_t index = -1;
        std::vector<std::uint8_t> bytes;
    };

    const std::vector<std::uint8_t>& block_data(std::int64_t index) {
        if (m_blocks.front().index == index) {
            return m_blocks.front().bytes;
        }
        for (auto it = std::next(m_blocks.begin()); it != m_blocks.end(); ++it) {
            if (it->index == index) {
                m_blocks.splice(m_blocks.begin(), m_blocks, it);
                return m_blocks.front().bytes;
            }
        }
        if (m_blocks.size() < kCachedBlocks) {
            m_blocks.emplace_front();
        } else {
            m_blocks.splice(m_blocks.begin(), m_blocks, std::prev(m_blocks.end()));
        }
        Block& block = m_blocks.front();
        block.index = -1;
        block.bytes.resize(static_cast<std::size_t>(kBlockBytes));
        m_channels.read_at(kInputChannel, position_of(index * kBlockBytes + 1), block.bytes);
        block.index = index;
        return block.bytes;
    }

    Channels& m_channels;
    std::int64_t m_length;
    std::list<Block> m_blocks{Block{}};
    std::map<std::int64_t, std::int64_t> m_zero_stretches; // [start, end) of zero bytes
};

} // namespace

BitmapDimensions read_bitmap_dimensions(RunState& state) {
    std::array<std::uint8_t, 4> words{};
    state.channels.read_at(kInputChannel, 1, words);
    return BitmapDimensions{words[0] + 256 * std::int64_t{words[1]},
                            words[2] + 256 * std::int64_t{words[3]}};
}

void decode_rows(RunState& state, std::int64_t height, std::int64_t read_limit,
                 std::vector<std::uint8_t>& scratch) {
    Channels& channels = state.channels;
    Console& console = state.console;
    channels.open_binary(kScratchName, kScratchChannel);
    scratch.assign(static_cast<std::size_t>(read_limit), 0);
    if (read_limit > 0) {
        channels.read_at(kScratchChannel, 1, scratch);
    }

    InputBytes input(channels);
    std::int64_t next_pixel = 1;  // scratch position of the next pixel, never reset
    std::int64_t table_entry = 5; // position of the next row offset word
    for (std::int64_t row = 1; row <= height; ++row) {
        if (next_pixel <= read_limit) {
            std::uint8_t value = 1;
            std::int64_t word = input.word_at(table_entry) + 1;
            while (word <= input.length() && next_pixel <= read_limit) {
                const std::uint8_t low = input.at(word);
                const std::uint8_t high = input.at(word + 1);
                if (high == 255) {
                    break; // end of row
                }
                if (low == 0 && high == 0) {
                    // A stretch of zero-length runs only flips the value. (A
                    // last zero byte whose high byte lies past the end is one
                    // such run too.)
                    const std::int64_t end = input.next_nonzero(word);
                    const std::int64_t runs = std::max<std::int64_t>(1, (end - word) / 2);
                    value = static_cast<std::uint8_t>(value ^ (runs & 1));
                    word += 2 * runs;
                    continue;
                }
                const std::int64_t run = low + 256 * std::int64_t{high};
                word += 2;
                value = static_cast<std::uint8_t>(value ^ 1);
                const std::int64_t kept_end = std::min(next_pixel - 1 + run, read_limit);
                std::fill(scratch.begin() + (next_pixel - 1), scratch.begin() + kept_end, value);
                next_pixel += run;
            }
        }
        table_entry += 2;
        console.clear_console();
        console.print_text("Decompressing row", LineEnd::No);
        console.print_number(static_cast<double>(row), LineEnd::Yes);
    }

    // The scratch file gets the kept pixels, as a later failure would leave it.
    const std::int64_t decoded = std::min(next_pixel - 1, read_limit);
    channels.write_at(
        kScratchChannel, 1,
        std::span<const std::uint8_t>(scratch.data(), static_cast<std::size_t>(decoded)));
    channels.close_channel(kInputChannel);
}

} // namespace screenlift
