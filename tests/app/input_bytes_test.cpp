// The decode's input blocks against the file's own bytes: every byte at and
// around the block edges, 0 past the end, the first non-zero byte across
// blocks and stretches of zeros, and how often the blocks are read as the
// reads move between them.

#include "app/input_bytes.h"
#include "app/run_state.h"
#include "platform/memory/memory_os.h"
#include "tests/support/bytes.h"
#include "tests/support/recording_os.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::Bytes;

constexpr std::int64_t kBlock = kDecodeBlockBytes;

// Byte p (1-based) of a file that repeats nowhere within a block.
std::uint8_t pattern_byte(std::int64_t position) {
    return static_cast<std::uint8_t>((position * 7 + position / 251 + 1) % 256);
}

Bytes pattern(std::int64_t size) {
    Bytes bytes(static_cast<std::size_t>(size));
    for (std::int64_t position = 1; position <= size; ++position) {
        bytes[static_cast<std::size_t>(position - 1)] = pattern_byte(position);
    }
    return bytes;
}

class InputBytesTest : public ::testing::Test {
protected:
    // `bytes` open as the input, read through the blocks.
    InputBytes& open(const Bytes& bytes) {
        m_memory.put_file("PICTURE.BIN", bytes);
        m_channels.open_binary("PICTURE.BIN", kInputChannel);
        return m_input.emplace(m_channels);
    }
    [[nodiscard]] int reads() const { return m_os.calls(OsCall::ReadAt); }

    MemoryOs m_memory;
    testing::RecordingOs m_os{m_memory};
    Channels m_channels{m_os};
    std::optional<InputBytes> m_input;
};

TEST_F(InputBytesTest, BytesAtTheBlockEdgesAndPastTheEnd) {
    const std::int64_t size = 5 * kBlock + 3; // six blocks, the last of 3 bytes
    InputBytes& input = open(pattern(size));
    EXPECT_EQ(input.length(), size);
    std::vector<std::int64_t> positions;
    for (std::int64_t edge = 0; edge <= 6 * kBlock; edge += kBlock) {
        for (const std::int64_t near : {-1, 0, 1, 2}) {
            positions.push_back(edge + near);
        }
    }
    positions.push_back(size + 1);
    positions.push_back(40 * kBlock);
    for (const std::int64_t position : positions) {
        if (position < 1) {
            continue;
        }
        SCOPED_TRACE("position " + std::to_string(position));
        const std::uint8_t low = position <= size ? pattern_byte(position) : 0;
        const std::uint8_t high = position + 1 <= size ? pattern_byte(position + 1) : 0;
        EXPECT_EQ(input.at(position), low);
        EXPECT_EQ(input.word_at(position), low + 256U * high);
    }
}

// Block 0 is kept throughout and four more beside it: moving among five
// blocks reads each once, and a sixth puts out the one used longest ago.
TEST_F(InputBytesTest, EachBlockIsReadOnceWhileFewAreInUse) {
    const Bytes bytes = pattern(7 * kBlock);
    InputBytes& input = open(bytes);
    const auto byte_of_block = [&](std::int64_t block) {
        const std::int64_t position = block * kBlock + 100;
        EXPECT_EQ(input.at(position), pattern_byte(position)) << "block " << block;
    };
    const int before = reads();
    for (int round = 0; round < 3; ++round) {
        for (const std::int64_t block : {0, 1, 2, 3, 4, 2, 0, 1}) {
            byte_of_block(block);
        }
    }
    EXPECT_EQ(reads() - before, 5);
    byte_of_block(5); // puts out block 3, used longest ago
    byte_of_block(0);
    byte_of_block(4);
    byte_of_block(1);
    byte_of_block(2);
    EXPECT_EQ(reads() - before, 6);
    byte_of_block(3);
    EXPECT_EQ(reads() - before, 7);
}

TEST_F(InputBytesTest, FirstNonZeroByteAcrossBlocksAndStretchesOfZeros) {
    Bytes bytes(static_cast<std::size_t>(3 * kBlock + 10), 0);
    const std::vector<std::int64_t> nonzero{1, 2 * kBlock + 5, 2 * kBlock + 6, 3 * kBlock + 1};
    for (const std::int64_t position : nonzero) {
        bytes[static_cast<std::size_t>(position - 1)] = 9;
    }
    InputBytes& input = open(bytes);
    const std::int64_t end = input.length() + 1;
    const struct {
        std::int64_t from;
        std::int64_t expected;
    } cases[] = {
        {1, 1},
        {2, 2 * kBlock + 5}, // across block 1, all zeros
        {kBlock, 2 * kBlock + 5},
        {2 * kBlock + 6, 2 * kBlock + 6},
        {2 * kBlock + 7, 3 * kBlock + 1}, // from inside a block to the start of the next
        {3 * kBlock + 2, end},            // zeros to the end of the file
        {end, end},
        {end + 5, end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from));
        EXPECT_EQ(input.next_nonzero(c.from), c.expected);
    }
}

} // namespace
} // namespace screenlift
