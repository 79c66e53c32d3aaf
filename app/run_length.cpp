#include "app/run_length.h"

#include "services/byte_search.h"
#include "services/run_length_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <list>
#include <memory>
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

// How many bits of `bits` are set. The baseline x86-64 has no instruction
// for it, and the library's call costs more than these steps.
constexpr unsigned bits_set(std::uint64_t bits) {
    bits -= (bits >> 1U) & 0x5555555555555555U;
    bits = (bits & 0x3333333333333333U) + ((bits >> 2U) & 0x3333333333333333U);
    bits = (bits + (bits >> 4U)) & 0x0F0F0F0F0F0F0F0FU;
    return static_cast<unsigned>((bits * 0x0101010101010101U) >> 56U);
}

// What a run list yields depends only on where it starts, and a walk along
// it passes every position of its parity up to where it ends. So a walk
// notes where its pixels stood at the positions it passes; a later row whose
// walk starts at, or comes to, such a position yields the rest of that
// earlier walk, which is copied from the pixels already decoded (inverted
// when its pixel value differs). Two walks of one parity share the
// positions from the later of their starts on, so the first position a walk
// shares with any earlier one is a row's start: only the positions where
// rows start are noted, and the steps between them cost nothing. Rows start
// within the first 65536 positions; beyond them each parity's positions are
// walked once.
class WalkMemo {
public:
    // For a picture of `rows` rows, whose row offset table `input` holds.
    WalkMemo(InputBytes& input, std::int64_t rows)
        : m_limit(std::min<std::int64_t>(kRowStartLimit, input.length())),
          m_words(static_cast<std::size_t>(m_limit / 64 + 1)), m_starts(m_words), m_ranks(m_words),
          m_next(2 * m_words) {
        m_ends.reserve(static_cast<std::size_t>(rows));
        // The starts of rows one after another mostly fall in one word of
        // the bitmap, which is held in a register until they leave it: the
        // word in memory would make each row wait on the store of the one
        // before.
        std::size_t held_index = 0;
        std::uint64_t held = 0;
        for (std::int64_t row = 0; row < rows; ++row) {
            const std::int64_t start = input.word_at(5 + 2 * row) + 1;
            if (start <= m_limit) {
                const auto index = static_cast<std::size_t>(start / 64);
                if (index != held_index) {
                    m_starts[held_index] |= held;
                    held_index = index;
                    held = 0;
                }
                held |= std::uint64_t{1} << (start % 64);
            }
        }
        m_starts[held_index] |= held;
        std::uint32_t rank = 0;
        for (std::size_t index = 0; index < m_words; ++index) {
            m_ranks[index] = rank;
            rank += bits_set(m_starts[index]);
        }
        m_notes.assign(rank, 0);
        for (std::size_t parity = 0; parity < 2; ++parity) {
            std::size_t next = m_words;
            for (std::size_t index = m_words; index-- > 0;) {
                if ((m_starts[index] & kParityBits[parity]) != 0) {
                    next = index;
                }
                m_next[parity * m_words + index] = static_cast<std::uint32_t>(next);
            }
        }
    }

    // A new walk: its number as its notes hold it.
    std::uint64_t begin_walk() {
        m_ends.push_back(0);
        return static_cast<std::uint64_t>(m_ends.size()) << kWalkShift;
    }
    void end_walk(std::int64_t next_pixel) {
        m_ends.back() = static_cast<std::uint32_t>(next_pixel);
    }
    // The last position noted: positions past it are walked without the memo.
    [[nodiscard]] std::int64_t limit() const { return m_limit; }

    // The first position from `position` on, of its parity, where a row
    // starts; past the limit for none.
    [[nodiscard]] std::int64_t next_start(std::int64_t position) const {
        if (position > m_limit) {
            return kNone;
        }
        const std::uint64_t parity = kParityBits[static_cast<std::size_t>(position & 1)];
        auto index = static_cast<std::size_t>(position / 64);
        std::uint64_t here = m_starts[index] & parity & (~std::uint64_t{0} << (position % 64));
        if (here == 0) {
            if (index + 1 >= m_words) {
                return kNone;
            }
            index = m_next[static_cast<std::size_t>(position & 1) * m_words + index + 1];
            if (index >= m_words) {
                return kNone;
            }
            here = m_starts[index] & parity;
        }
        return static_cast<std::int64_t>(64 * index) + std::countr_zero(here);
    }

    // The note at `position`, a row's start: 0 until a walk passes it, then
    // that walk's number from bit 33, its next pixel position there from
    // bit 1 and its pixel value there in bit 0. A walk is noted only while
    // its pixels are kept, so the next pixel is at most the limit + 1,
    // which bmp_read_limit bounds to well below 2^32.
    std::uint64_t& note_at(std::int64_t position) {
        const auto index = static_cast<std::size_t>(position / 64);
        const std::uint64_t before = m_starts[index] & ((std::uint64_t{1} << (position % 64)) - 1);
        return m_notes[m_ranks[index] + bits_set(before)];
    }

    // The note of a passage of walk `walk` (as begin_walk gave it) with pixel
    // value `value` and the next pixel at `next_pixel`.
    static std::uint64_t passage_note(std::uint64_t walk, std::uint8_t value,
                                      std::int64_t next_pixel) {
        return walk | (static_cast<std::uint64_t>(next_pixel) << 1U) | value;
    }

    // For a position whose `note` says an earlier walk passed it: copies the
    // pixels that walk yielded from there on to `next_pixel` on (as far as
    // `pixels` holds them), inverted when its value there differs from
    // `value`, and returns how many it yielded.
    std::int64_t copy_earlier_walk(std::uint64_t note, std::uint8_t value, std::int64_t next_pixel,
                                   PixelBits& pixels) const {
        const auto from = static_cast<std::int64_t>((note >> 1U) & kPixelMask);
        const std::int64_t count =
            static_cast<std::int64_t>(m_ends[(note >> kWalkShift) - 1]) - from;
        const CopyValues values =
            ((value ^ note) & 1U) != 0 ? CopyValues::Inverted : CopyValues::Same;
        // The earlier walk ended before this one began, so its pixels lie
        // wholly before the ones written here.
        pixels.copy_earlier(from, next_pixel, std::min(count, pixels.limit() - (next_pixel - 1)),
                            values);
        return count;
    }

private:
    static constexpr std::int64_t kRowStartLimit = 65536;
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    // The positions of each parity among the 64 of a word.
    static constexpr std::array<std::uint64_t, 2> kParityBits{0x5555555555555555U,
                                                              0xAAAAAAAAAAAAAAAAU};
    static constexpr unsigned kWalkShift = 33;
    static constexpr std::uint64_t kPixelMask = 0xFFFFFFFFU;

    std::int64_t m_limit;
    std::size_t m_words;
    // Bit p % 64 of word p / 64: whether a row starts at position p.
    std::vector<std::uint64_t> m_starts;
    // Per word: how many starts lie before it, so that each start has its
    // note's index; and per parity, the first word from it on that holds a
    // start of that parity (m_words for none).
    std::vector<std::uint32_t> m_ranks;
    std::vector<std::uint32_t> m_next;
    std::vector<std::uint64_t> m_notes; // per start, lowest position first
    // Per walk of this picture: the next pixel position after it. A walk ends
    // at most one run past the limit, or one earlier walk's count past it,
    // well below 2^32.
    std::vector<std::uint32_t> m_ends;
};

// One row's walk along its run list from `word` (1-based), whose passage
// there its caller has noted when `word` is noted at all, the pixel value
// starting at 1 and switching before each run; pixels go to `next_pixel` on
// and are kept as far as `pixels` holds them. Returns the next pixel
// position after the row. The walk stops at an end-of-row word, at the end
// of the file, once the kept pixels are passed, or where an earlier walk
// takes over.
std::int64_t walk_row(InputBytes& input, WalkMemo& memo, std::uint64_t walk, std::int64_t word,
                      std::int64_t next_pixel, PixelBits& pixels) {
    const std::int64_t limit = pixels.limit();
    const std::int64_t length = input.length();
    std::uint8_t value = 1;
    // Through the noted positions, which lie in the first block: the bytes
    // are read in place.
    const std::int64_t noted = memo.limit();
    const std::uint8_t* bytes = input.first_bytes() - 1; // indexed by position
    // The next position where a row starts, the only kind that is noted
    // (the walk's own start is noted by its caller).
    std::int64_t check = memo.next_start(word + 2);
    // A step: at a row's start an earlier walk passed, that walk's pixels
    // end this one (-2); otherwise the passage is noted there, and the run
    // read, -1 for an end-of-row word.
    std::int64_t taken_over = 0;
    const auto passage = [&](std::uint8_t pixel_value) __attribute__((always_inline))
                             ->std::int64_t {
        if (word == check) {
            std::uint64_t& note = memo.note_at(word);
            if (note != 0) {
                taken_over = memo.copy_earlier_walk(note, pixel_value, next_pixel, pixels);
                return -2;
            }
            note = WalkMemo::passage_note(walk, pixel_value, next_pixel);
            check = memo.next_start(word + 2);
        }
        const std::int64_t run =
            bytes[word] + 256 * std::int64_t{bytes[word + 1]}; // 0 past the end
        if (is_end_of_row(static_cast<std::uint32_t>(run))) {
            return -1;
        }
        word += 2;
        return run;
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
        const std::int64_t run = low + 256 * std::int64_t{high};
        if (is_end_of_row(static_cast<std::uint32_t>(run))) {
            break;
        }
        if (run == 0) {
            // A stretch of zero-length runs only flips the value. (A last
            // zero byte whose high byte lies past the end is one such run
            // too.)
            const std::int64_t end = input.next_nonzero(word);
            const std::int64_t runs = std::max<std::int64_t>(1, (end - word) / 2);
            value = static_cast<std::uint8_t>(value ^ (runs & 1));
            word += 2 * runs;
            continue;
        }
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
        memo.emplace(input, height);
    }
    std::int64_t next_pixel = 1;  // position of the next pixel, never reset
    std::int64_t table_entry = 5; // position of the next row offset word
    for (std::int64_t row = 1; row <= height; ++row) {
        if (next_pixel <= limit) {
            const std::int64_t word = input.word_at(table_entry) + 1;
            // A row that starts where an earlier walk passed repeats the rest
            // of it (the value is 1 at a row's start) and notes nothing, so
            // it needs no walk of its own. Otherwise its walk's first passage
            // is noted here.
            std::uint64_t* start = word <= memo->limit() ? &memo->note_at(word) : nullptr;
            if (start != nullptr && *start != 0) {
                next_pixel += memo->copy_earlier_walk(*start, 1, next_pixel, out.pixels);
            } else {
                const std::uint64_t walk = memo->begin_walk();
                if (start != nullptr) {
                    *start = WalkMemo::passage_note(walk, 1, next_pixel);
                }
                next_pixel = walk_row(input, *memo, walk, word, next_pixel, out.pixels);
                memo->end_walk(next_pixel);
            }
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
