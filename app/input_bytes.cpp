/*
 * Loads and keeps the blocks behind the inline lookups of InputBytes. A lookup that neither block
 * 0 nor the front of the list can answer comes to fetch, which leaves the wanted block in front so
 * that the next lookup nearby is answered inline. A reference to a block holds only until a later
 * fetch, as a full list reads new bytes into its last block.
 */
#include "app/input_bytes.h"

#include "app/byte_search.h"

#include <algorithm>
#include <span>

namespace screenlift {

InputBytes::InputBytes(Channels& channels)
    : m_channels(channels), m_length(channels.file_length(kInputChannel)) {}

std::int64_t InputBytes::next_nonzero(std::int64_t position) {
    while (position <= m_length) {
        const std::int64_t index = (position - 1) / kDecodeBlockBytes;
        const Block& block = block_at(index);
        const auto offset = static_cast<std::size_t>((position - 1) % kDecodeBlockBytes);
        const auto size = static_cast<std::size_t>(block.size);
        // A block with only zeros left gives found == size, which moves on to the next block's
        // first position (262145 after block 0) or, in the last block, to length + 1, ending the
        // loop.
        const std::size_t found =
            offset + find_nonzero(std::span(block.bytes.get() + offset, size - offset));
        position = index * kDecodeBlockBytes + static_cast<std::int64_t>(found) + 1;
        if (found < size) {
            return position;
        }
    }
    return m_length + 1;
}

const InputBytes::Block& InputBytes::fetch(std::int64_t index) {
    if (index == 0) {
        load(m_first, 0);
        return m_first;
    }
    const auto cached = std::find_if(m_blocks.begin(), m_blocks.end(),
                                     [index](const Block& block) { return block.index == index; });
    if (cached != m_blocks.end()) {
        // Splicing relinks the node, so no bytes are copied.
        m_blocks.splice(m_blocks.begin(), m_blocks, cached);
        return m_blocks.front();
    }
    constexpr std::size_t kCachedBlocks = 4;
    if (m_blocks.size() < kCachedBlocks) {
        m_blocks.emplace_front();
    } else {
        m_blocks.splice(m_blocks.begin(), m_blocks, std::prev(m_blocks.end()));
    }
    load(m_blocks.front(), index);
    return m_blocks.front();
}

void InputBytes::load(Block& block, std::int64_t index) {
    // Set to the real index only after the read, so a block whose read raised is not taken for a
    // filled one.
    block.index = -1;
    block.size = std::min(kDecodeBlockBytes, m_length - index * kDecodeBlockBytes);
    if (block.room < block.size) {
        block.room = block.size;
        block.bytes =
            std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(block.size));
    }
    m_channels.read_at(
        kInputChannel, position_of(index * kDecodeBlockBytes + 1),
        std::span<std::uint8_t>(block.bytes.get(), static_cast<std::size_t>(block.size)));
    block.index = index;
}

} // namespace screenlift
