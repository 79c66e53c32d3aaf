#pragma once

#include "app/run_state.h"
#include "services/byte_search.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <utility>

namespace screenlift {

// The decode reads its input in blocks of this size; a file that fits one is
// read in a single call before any row's line is printed.
constexpr std::int64_t kDecodeBlockBytes = std::int64_t{256} * 1024;

// Random access by position to the bytes on channel 1, 0 past the end,
// through a few cached blocks. Walks move forward through the file, and the
// walk memo has each stretch of it walked at most twice, so a small
// cache reads the file about once.
class InputBytes {
public:
    explicit InputBytes(Channels& channels)
        : m_channels(channels), m_length(channels.file_length(kInputChannel)) {
        m_blocks.emplace_back();
    }

    [[nodiscard]] std::int64_t length() const { return m_length; }

    // The bytes from position 1 on, as far as the first block reaches (the
    // file's first 256 KiB, or all of it when shorter), then a 0; read when
    // first asked for. They stay put while this lives.
    const std::uint8_t* first_bytes() { return block_at(0).bytes.get(); }
    // Whether the first block holds the whole file, so that once it is read
    // no read is left to fail.
    [[nodiscard]] bool fits_first_block() const { return m_length <= kBlockBytes; }

    std::uint8_t at(std::int64_t position) {
        // Most reads fall in the block read last.
        if (position >= m_recent_first && position < m_recent_end) {
            return m_recent[position - m_recent_first];
        }
        if (position > kMaxPosition) {
            check_position(position);
        }
        if (position > m_length) {
            return 0;
        }
        const std::int64_t index = (position - 1) / kBlockBytes;
        const Block& block = block_at(index);
        m_recent = block.bytes.get();
        m_recent_first = index * kBlockBytes + 1;
        m_recent_end = m_recent_first + block.size;
        return m_recent[position - m_recent_first];
    }

    // The bytes at `position` and `position + 1`, as `at` gives them; one
    // look-up where both lie in the block read last.
    std::pair<std::uint8_t, std::uint8_t> pair_at(std::int64_t position) {
        if (position >= m_recent_first && position + 1 < m_recent_end) {
            const std::uint8_t* both = m_recent + (position - m_recent_first);
            return {both[0], both[1]};
        }
        const std::uint8_t low = at(position);
        return {low, at(position + 1)};
    }

    std::int64_t word_at(std::int64_t position) {
        // The row offset table lies in the first block.
        if (position + 1 <= m_first.size) {
            const std::uint8_t* both = m_first.bytes.get() + (position - 1);
            return both[0] + 256 * std::int64_t{both[1]};
        }
        return at(position) + 256 * static_cast<std::int64_t>(at(position + 1));
    }

    // The first position at or after `position` whose byte is not 0, or
    // length + 1.
    std::int64_t next_nonzero(std::int64_t position) {
        while (position <= m_length) {
            const std::int64_t index = (position - 1) / kBlockBytes;
            const Block& block = block_at(index);
            const std::uint8_t* begin = block.bytes.get();
            const std::uint8_t* end = begin + block.size;
            const std::uint8_t* cursor = begin + (position - 1) % kBlockBytes;
            cursor += find_nonzero({cursor, static_cast<std::size_t>(end - cursor)});
            position = index * kBlockBytes + (cursor - begin) + 1;
            if (cursor < end) {
                return position;
            }
        }
        return m_length + 1;
    }

private:
    static constexpr std::int64_t kMaxPosition = 2147483647;
    static constexpr std::int64_t kBlockBytes = kDecodeBlockBytes;
    static constexpr std::size_t kCachedBlocks = 4;

    struct Block {
        std::int64_t index = -1;
        std::unique_ptr<std::uint8_t[]> bytes; // the block's bytes inside the file, then a 0
        std::int64_t size = 0;                 // how many of them lie inside the file
        std::int64_t room = 0;                 // how many bytes were made
    };

    const Block& block_at(std::int64_t index) {
        if (index == 0) {
            if (m_first.index != 0) {
                load(m_first, 0);
            }
            return m_first;
        }
        if (m_blocks.front().index == index) {
            return m_blocks.front();
        }
        for (auto it = std::next(m_blocks.begin()); it != m_blocks.end(); ++it) {
            if (it->index == index) {
                m_blocks.splice(m_blocks.begin(), m_blocks, it);
                return m_blocks.front();
            }
        }
        if (m_blocks.size() < kCachedBlocks) {
            m_blocks.emplace_front();
        } else {
            m_blocks.splice(m_blocks.begin(), m_blocks, std::prev(m_blocks.end()));
        }
        m_recent_first = m_recent_end = 0; // the block it points into may be reused now
        load(m_blocks.front(), index);
        return m_blocks.front();
    }

    // Reads block `index` into `block`; the bytes are never filled before.
    void load(Block& block, std::int64_t index) {
        block.index = -1;
        block.size =
            std::max<std::int64_t>(0, std::min(kBlockBytes, m_length - index * kBlockBytes));
        if (block.room < block.size + 1) {
            block.room = block.size + 1;
            block.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(
                static_cast<std::size_t>(block.room));
        }
        if (block.size > 0) {
            m_channels.read_at(
                kInputChannel, position_of(index * kBlockBytes + 1),
                std::span<std::uint8_t>(block.bytes.get(), static_cast<std::size_t>(block.size)));
        }
        block.bytes[static_cast<std::size_t>(block.size)] = 0;
        block.index = index;
    }

    Channels& m_channels;
    std::int64_t m_length;
    Block m_first;             // block 0, where every row starts, kept throughout
    std::list<Block> m_blocks; // the others, the one used last first
    // The block `at` read last: its bytes and the positions they hold. List
    // nodes stay put when moved; block_at forgets this before reusing one.
    const std::uint8_t* m_recent = nullptr;
    std::int64_t m_recent_first = 0;
    std::int64_t m_recent_end = 0;
};

} // namespace screenlift
