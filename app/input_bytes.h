#pragma once

#include "app/run_state.h"
#include "services/channels.h"

#include <cstdint>
#include <limits>
#include <list>
#include <memory>

namespace screenlift {

// The decode reads its input in blocks of this size.
constexpr std::int64_t kDecodeBlockBytes = std::int64_t{256} * 1024;

// Random access by 1-based position to the bytes of the file open on the
// input channel, 0 past its end, through a few blocks kept in memory. The
// first block, where every row's run list starts, is kept throughout; a few
// more are kept, the one used last first. A walk of the decode moves forward
// through the file and each stretch of it is walked at most twice, so the
// file is read about once. A read that fails raises, as the channels do;
// a position past 32 bits raises "Overflow".
class InputBytes {
public:
    explicit InputBytes(Channels& channels);

    [[nodiscard]] std::int64_t length() const { return m_length; }

    // The byte at `position`, 0 past the end.
    std::uint8_t at(std::int64_t position) {
        if (position > kLastPosition) {
            check_position(position); // raises: the channels take 32-bit positions
        }
        if (position > m_length) {
            return 0;
        }
        const Block& block = block_at((position - 1) / kDecodeBlockBytes);
        return block.bytes[static_cast<std::size_t>((position - 1) % kDecodeBlockBytes)];
    }
    // The little-endian word of the bytes at `position` and `position + 1`.
    std::uint32_t word_at(std::int64_t position) {
        const std::uint8_t low = at(position);
        return low + 256U * at(position + 1);
    }
    // The first position at or after `position` whose byte is not 0, or
    // length + 1 when there is none.
    std::int64_t next_nonzero(std::int64_t position);

private:
    struct Block {
        std::int64_t index = -1;
        std::unique_ptr<std::uint8_t[]> bytes; // never filled before they are read into
        std::int64_t size = 0;                 // how many bytes of the file it holds
        std::int64_t room = 0;                 // how many bytes were made
    };

    static constexpr std::int64_t kLastPosition = std::numeric_limits<std::int32_t>::max();

    // Block `index` of the file, read when it is not kept.
    const Block& block_at(std::int64_t index) {
        if (index == 0 && m_first.index == 0) {
            return m_first;
        }
        if (!m_blocks.empty() && m_blocks.front().index == index) {
            return m_blocks.front();
        }
        return fetch(index);
    }
    const Block& fetch(std::int64_t index);
    void load(Block& block, std::int64_t index);

    Channels& m_channels;
    std::int64_t m_length;
    Block m_first;             // block 0, kept throughout
    std::list<Block> m_blocks; // the others, the one used last first
};

} // namespace screenlift
