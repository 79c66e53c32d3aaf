#include "app/run_length.h"

#include "services/byte_search.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>

namespace screenlift {
namespace {

// Random access by position to the bytes on channel 1, 0 past the end,
// through a few cached blocks. Walks move forward through the file, and the
// walk memo below has each stretch of it walked at most twice, so a small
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
    static constexpr std::int64_t kBlockBytes = std::int64_t{256} * 1024;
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

// What a run list yields depends only on where it starts, and a walk along
// it passes every position of its parity up to where it ends. So the first
// walk through a position notes where its pixels stood there; a later row
// whose walk starts at, or comes to, that position yields the rest of that
// earlier walk, which is copied from the pixels already decoded (inverted
// when its pixel value differs). Rows start within the first 65536
// positions, so only those are noted; beyond them each parity's positions
// are walked once. Of those, every other position of each parity is noted
// (p % 4 of 0 or 1): a walk meets one at every second step, so one that
// joins an earlier walk takes at most one step more to find it, and the
// notes take a quarter of the memory, which is what they cost.
//
// The notes live in the run's state and are never cleared: walks are
// numbered through the whole run, and a note left by a walk of an earlier
// picture is told by its number.
class WalkMemo {
public:
    // For a picture of `rows` rows.
    WalkMemo(RunState& state, std::int64_t input_length, std::int64_t rows)
        : m_state(state), m_first_walk(state.walks_noted + 1),
          m_limit(std::min<std::int64_t>(kRowStartLimit, input_length)) {
        m_ends.reserve(static_cast<std::size_t>(rows));
        if (!state.walk_notes) {
            state.walk_notes.reset(static_cast<std::uint64_t*>(
                std::calloc(2 * kNotesOfAParity, sizeof(std::uint64_t))));
            if (!state.walk_notes) {
                throw std::bad_alloc();
            }
        }
    }

    // What a walk needs at every position it passes, for it to keep in
    // registers: where the notes are, and its own number as a note holds it.
    // A walk keeps to the positions of one parity, and the notes of each
    // parity lie together, so that a picture whose rows all start at even
    // positions touches half of them.
    struct Walk {
        std::uint64_t* even_notes; // the note of position p at p / 4
        std::uint64_t* odd_notes;
        std::uint64_t tag;
        std::uint64_t first_walk; // notes of walks before it are an earlier picture's

        [[nodiscard]] bool passed(std::uint64_t note) const {
            return (note >> kWalkShift) >= first_walk;
        }
        // The note of a passage with pixel value `value` and the next pixel
        // at `next_pixel`. A walk is noted only while its pixels are kept, so
        // `next_pixel` is at most the limit + 1, which the pack pass bounds
        // to well below 2^32.
        [[nodiscard]] std::uint64_t note(std::uint8_t value, std::int64_t next_pixel) const {
            return tag | (static_cast<std::uint64_t>(next_pixel) << 1U) | value;
        }
    };

    Walk begin_walk() {
        m_ends.push_back(0);
        const std::uint64_t walk = ++m_state.walks_noted;
        std::uint64_t* notes = m_state.walk_notes.get();
        return Walk{notes, notes + kNotesOfAParity, walk << kWalkShift, m_first_walk};
    }
    void end_walk(std::int64_t next_pixel) {
        m_ends.back() = static_cast<std::uint32_t>(next_pixel);
    }
    // The last position noted: positions past it are walked without the memo.
    [[nodiscard]] std::int64_t limit() const { return m_limit; }

    // For a position whose `note` says an earlier walk passed it: copies the
    // pixels that walk yielded from there on to `next_pixel` on (as far as
    // `pixels` holds them), inverted when its value there differs from
    // `value`, and returns how many it yielded.
    std::int64_t copy_earlier_walk(std::uint64_t note, std::uint8_t value, std::int64_t next_pixel,
                                   PixelBits& pixels) const {
        const auto from = static_cast<std::int64_t>((note >> 1U) & kPixelMask);
        const std::int64_t count =
            static_cast<std::int64_t>(m_ends[(note >> kWalkShift) - m_first_walk]) - from;
        const bool flip = ((value ^ note) & 1U) != 0;
        // The earlier walk ended before this one began, so its pixels lie
        // wholly before the ones written here.
        pixels.copy_earlier(from, next_pixel, std::min(count, pixels.limit() - (next_pixel - 1)),
                            flip);
        return count;
    }

private:
    static constexpr std::int64_t kRowStartLimit = 65536;
    static constexpr std::size_t kNotesOfAParity = kRowStartLimit / 4 + 1;
    // A note: the walk's number from bit 33, its next pixel position from
    // bit 1, its pixel value in bit 0; 0 before any walk.
    static constexpr unsigned kWalkShift = 33;
    static constexpr std::uint64_t kPixelMask = 0xFFFFFFFFU;

    RunState& m_state;
    std::uint64_t m_first_walk;
    std::int64_t m_limit;
    // Per walk of this picture: the next pixel position after it. A walk ends
    // at most one run past the limit, or one earlier walk's count past it,
    // well below 2^32.
    std::vector<std::uint32_t> m_ends;
};

// One row's walk along its run list from `word` (1-based), the pixel value
// starting at 1 and switching before each run; pixels go to `next_pixel` on
// and are kept as far as `pixels` holds them. Returns the next pixel
// position after the row. The walk stops at an end-of-row word, at the end
// of the file, once the kept pixels are passed, or where an earlier walk
// takes over.
std::int64_t walk_row(InputBytes& input, WalkMemo& memo, const WalkMemo::Walk& walk,
                      std::int64_t word, std::int64_t next_pixel, PixelBits& pixels) {
    const std::int64_t limit = pixels.limit();
    const std::int64_t length = input.length();
    std::uint8_t value = 1;
    // Through the noted positions, which lie in the first block: the bytes
    // are read in place.
    const std::int64_t noted = memo.limit();
    const std::uint8_t* bytes = input.first_bytes() - 1; // indexed by position
    std::uint64_t* notes = (word & 1) != 0 ? walk.odd_notes : walk.even_notes;
    // A step: at a noted position an earlier walk passed, that walk's pixels
    // end this one (-2); otherwise the passage is noted where it is to be,
    // and the run read, -1 for an end-of-row word.
    std::int64_t taken_over = 0;
    const auto passage = [&](std::uint8_t pixel_value) __attribute__((always_inline))
                             ->std::int64_t {
        if ((word & 2) == 0) {
            const std::uint64_t note = notes[word / 4];
            if (walk.passed(note)) {
                taken_over = memo.copy_earlier_walk(note, pixel_value, next_pixel, pixels);
                return -2;
            }
            notes[word / 4] = walk.note(pixel_value, next_pixel);
        }
        const std::uint8_t high = bytes[word + 1]; // 0 past the end
        if (high == 255) {
            return -1;
        }
        word += 2;
        return bytes[word - 2] + 256 * std::int64_t{high};
    };
    // The value is 1 before the first run and switches before each, so the
    // runs alternate 0s and 1s; two at a time they need no value kept.
    for (;;) {
        if (word > noted || next_pixel > limit) {
            break;
        }
        const std::int64_t zeros = passage(1);
        if (zeros < 0) {
            return next_pixel + (zeros == -2 ? taken_over : 0);
        }
        next_pixel += zeros;
        if (word > noted || next_pixel > limit) {
            value = 0;
            break;
        }
        const std::int64_t ones = passage(0);
        if (ones < 0) {
            return next_pixel + (ones == -2 ? taken_over : 0);
        }
        // The pixels start as 0, so only the runs of 1 are written.
        pixels.set_ones(next_pixel, std::min(next_pixel + ones, limit + 1));
        next_pixel += ones;
    }
    while (word <= length && next_pixel <= limit) {
        const auto [low, high] = input.pair_at(word);
        if (high == 255) {
            break; // end of row
        }
        if (low == 0 && high == 0) {
            // A stretch of zero-length runs only flips the value. (A last
            // zero byte whose high byte lies past the end is one such run
            // too.)
            const std::int64_t end = input.next_nonzero(word);
            const std::int64_t runs = std::max<std::int64_t>(1, (end - word) / 2);
            value = static_cast<std::uint8_t>(value ^ (runs & 1));
            word += 2 * runs;
            continue;
        }
        const std::int64_t run = low + 256 * std::int64_t{high};
        word += 2;
        value = static_cast<std::uint8_t>(value ^ 1);
        if (value != 0) {
            pixels.set_ones(next_pixel, std::min(next_pixel + run, limit + 1));
        }
        next_pixel += run;
    }
    return next_pixel;
}

} // namespace

BitmapDimensions read_bitmap_dimensions(RunState& state) {
    std::array<std::uint8_t, 4> words{};
    state.channels.read_at(kInputChannel, 1, words);
    return BitmapDimensions{words[0] + 256 * std::int64_t{words[1]},
                            words[2] + 256 * std::int64_t{words[3]}};
}

// The pixels of all rows follow each other, so a row starts where the one
// before it ended. Once they pass the limit no later row can change what is
// kept, so the run lists of later rows are not walked; only their lines are
// printed.
DecodedRows decode_rows(RunState& state, std::int64_t height, std::int64_t limit) {
    Console& console = state.console;
    DecodedRows out{PixelBits(limit), 0};
    InputBytes input(state.channels);
    // When the whole file fits the first block, nothing between one row's
    // line and the next can fail or be seen once the first row has read it,
    // so the lines go out together after the rows.
    const bool lines_after = input.fits_first_block();
    // Made before the first row's walk, where it would be made anyway, so
    // that nothing in the rows' walks can fail.
    std::optional<WalkMemo> memo;
    if (height > 0 && limit > 0) {
        memo.emplace(state, input.length(), height);
    }
    std::int64_t next_pixel = 1;  // position of the next pixel, never reset
    std::int64_t table_entry = 5; // position of the next row offset word
    for (std::int64_t row = 1; row <= height; ++row) {
        if (next_pixel <= limit) {
            const WalkMemo::Walk walk = memo->begin_walk();
            next_pixel = walk_row(input, *memo, walk, input.word_at(table_entry) + 1, next_pixel,
                                  out.pixels);
            memo->end_walk(next_pixel);
        }
        table_entry += 2;
        if (!lines_after) {
            console.print_progress("Decompressing row", row);
        }
    }
    if (lines_after) {
        console.print_progress_lines("Decompressing row", 1, height);
    }
    out.decoded = std::min(next_pixel - 1, limit);
    return out;
}

} // namespace screenlift
