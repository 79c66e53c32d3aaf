// make_bench_dirs: writes the game directories the benchmark runs screenlift in.
//
//   make_bench_dirs ROOT
//
// The directories below ROOT are replaced by fresh ones. The bytes depend on nothing but this
// program: every "random" byte comes from a fixed-seed generator, so two runs give the same files
// on any machine.
//
// typical    six executables of 300 KiB with the screen at a realistic
//            offset, two 320x200 run-length pictures and two text screen
//            images for each of episodes 4 to 6, a proper HEADER.000.
// large      six executables of 16 MiB with the screen 4 KiB before the end,
//            pictures of the largest size a BMP can take (H x S = 65472) with
//            short runs, so many words per row.
// hostile    pictures built to cost the most: rows that all name one list of
//            tens of thousands of maximal runs; rows at different offsets of
//            a list of zero-length runs running for MiBs; runs adding up to
//            billions of pixels; lists where short or long stretches of
//            zero-length runs alternate with single pixels. Executables full
//            of near misses of the signature.
// hostile2x  the same with every list and executable twice as long.
// hostile4x  and four times as long: lists of 16 MiB.
// pictures   the six pictures of `large` alone.
// exe-*      six executables of 16 MiB each and nothing else, all of one
//            content, none holding the signature, so each is scanned to its
//            end: random bytes, zero bytes, x86-like machine code, the
//            signature with its last byte wrong over and over, FD 00 over
//            and over, the signature with its middle byte wrong over and
//            over.

#include "tests/support/fixtures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using screenlift::testing::Bytes;
using screenlift::testing::kEpisodes;
using screenlift::testing::kScreenBytes;
using screenlift::testing::kSignature;
using screenlift::testing::near_miss_signature;
using screenlift::testing::put_u16;
using screenlift::testing::repeated;
using screenlift::testing::set_u16;
using Runs = std::vector<std::uint16_t>;

// The bench's lists end in FF FF: any word from the format's end-of-row word
// up ends a row.
constexpr std::uint16_t kListEnd = screenlift::kEndOfRow | 0xFFU;
constexpr std::uint16_t kMaximalRun = screenlift::kLargestRun;
constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
constexpr std::size_t kOffsetLimit = 65536; // row offsets are 16-bit

// A 64-bit linear congruential generator; its high bits are good enough for
// filler and, unlike the standard distributions, the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint32_t next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(m_state >> 33U);
    }

    // Uniform enough in [low, high] for the small ranges used here.
    std::uint32_t between(std::uint32_t low, std::uint32_t high) {
        return low + next() % (high - low + 1);
    }

    std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 7U); }

private:
    std::uint64_t m_state;
};

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_bench_dirs: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// An 80x25 colour text screen: character and attribute pairs, a framed
// title on a coloured background.
Bytes text_screen(std::uint32_t seed) {
    Random random(seed);
    Bytes screen;
    screen.reserve(kScreenBytes);
    const std::uint8_t background = static_cast<std::uint8_t>(0x10U * (1U + seed % 7U) + 0x0FU);
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const bool frame = row == 0 || row == 24 || column == 0 || column == 79;
            auto character = static_cast<std::uint8_t>(frame ? 0xDB : ' ');
            if (!frame && row % 3 == 1 && column > 4 && column < 75) {
                character = static_cast<std::uint8_t>('A' + random.between(0, 25));
            }
            screen.push_back(character);
            screen.push_back(frame ? std::uint8_t{0x4E} : background);
        }
    }
    return screen;
}

Bytes text_screen_image(std::uint32_t seed) {
    return screenlift::testing::text_screen_image(text_screen(seed));
}

// Alters every signature that does not start at `keep`, so the search finds
// exactly the one placed there.
void remove_stray_signatures(Bytes& bytes, std::size_t keep) {
    auto at = bytes.begin();
    while (true) {
        at = std::search(at, bytes.end(), kSignature.begin(), kSignature.end());
        if (at == bytes.end()) {
            return;
        }
        if (static_cast<std::size_t>(at - bytes.begin()) != keep) {
            at[6] = 0x0E;
        }
        ++at;
    }
}

// Something shaped like a real executable: a header, then stretches of
// code-like noise, zero padding and text, with a text screen image at
// `screen_offset` (none when it is past the end).
Bytes executable(std::size_t size, std::size_t screen_offset, std::uint32_t seed) {
    Random random(seed);
    Bytes out;
    out.reserve(size);
    out.push_back('M');
    out.push_back('Z');
    while (out.size() < size) {
        const std::uint32_t kind = random.between(0, 99);
        const std::size_t length = random.between(64, 2048);
        for (std::size_t i = 0; i < length && out.size() < size; ++i) {
            if (kind < 60) {
                out.push_back(random.byte());
            } else if (kind < 85) {
                out.push_back(0);
            } else {
                out.push_back(static_cast<std::uint8_t>(' ' + random.between(0, 94)));
            }
        }
    }
    if (screen_offset < size) {
        const Bytes image = text_screen_image(seed);
        const std::size_t fits = std::min(image.size(), size - screen_offset);
        std::copy_n(image.begin(), fits, out.begin() + static_cast<std::ptrdiff_t>(screen_offset));
    }
    remove_stray_signatures(out, screen_offset);
    return out;
}

// Filled with the signature's first six bytes over and over, so that each
// near miss is followed by the next one instead of the seventh byte;
// then the whole signature at `screen_offset` when that lies inside.
Bytes near_miss_executable(std::size_t size, std::size_t screen_offset, std::uint32_t seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = kSignature[i % 6];
    }
    if (screen_offset < size) {
        const Bytes image = text_screen_image(seed);
        const std::size_t fits = std::min(image.size(), size - screen_offset);
        std::copy_n(image.begin(), fits, out.begin() + static_cast<std::ptrdiff_t>(screen_offset));
    }
    remove_stray_signatures(out, screen_offset);
    return out;
}

// Bytes shaped like 16- and 32-bit x86 code and its data: prologues, moves
// with small immediates and displacements, calls and jumps with near
// targets, alignment padding and tables of small words, so that zero bytes
// are about a third of it and the pair 00 00 is everywhere, as in real
// executables.
Bytes machine_code(std::size_t size, std::uint32_t seed) {
    Random random(seed);
    Bytes out;
    out.reserve(size + 16);
    const auto small = [&random] { return static_cast<std::uint8_t>(random.between(1, 0x7F)); };
    while (out.size() < size) {
        switch (random.between(0, 11)) {
        case 0: // push bp; mov bp, sp; sub sp, imm8
            out.insert(out.end(), {0x55, 0x8B, 0xEC, 0x83, 0xEC, small()});
            break;
        case 1: // mov reg, imm32
            out.insert(out.end(), {static_cast<std::uint8_t>(0xB8 + random.between(0, 7)), small(),
                                   small(), 0x00, 0x00});
            break;
        case 2: // call rel32, forwards or backwards
            out.insert(out.end(), {0xE8, random.byte(), small()});
            out.insert(out.end(), 2, random.between(0, 1) == 0 ? 0x00 : 0xFF);
            break;
        case 3: // jcc rel32
            out.insert(out.end(), {0x0F, static_cast<std::uint8_t>(0x80 + random.between(0, 15)),
                                   random.byte(), 0x00, 0x00, 0x00});
            break;
        case 4: // mov reg, [bp + disp8] and back
            out.insert(out.end(),
                       {random.between(0, 1) == 0 ? std::uint8_t{0x8B} : std::uint8_t{0x89},
                        static_cast<std::uint8_t>(0x45 + 8 * random.between(0, 7)),
                        static_cast<std::uint8_t>(0xF0 + random.between(0, 15))});
            break;
        case 5: // mov reg, [abs32]
            out.insert(out.end(), {0x8B, 0x0D, random.byte(), small(), 0x00, 0x00});
            break;
        case 6: // add sp, imm8; pop bp; ret
            out.insert(out.end(), {0x83, 0xC4, small(), 0x5D, 0xC3});
            break;
        case 7: // cmp reg, imm32
            out.insert(out.end(), {0x81, 0xF8, small(), 0x00, 0x00, 0x00});
            break;
        case 8: // alignment padding
            out.insert(out.end(), random.between(1, 15),
                       random.between(0, 2) == 0 ? std::uint8_t{0x90} : std::uint8_t{0x00});
            break;
        case 9: // a table of small words
            for (std::uint32_t i = random.between(2, 6); i > 0; --i) {
                out.insert(out.end(), {random.byte(), small(), 0x00, 0x00});
            }
            break;
        default: // register to register and short jumps
            out.insert(out.end(),
                       {random.byte(), static_cast<std::uint8_t>(0xC0 + random.between(0, 63))});
            break;
        }
    }
    out.resize(size);
    return out;
}

// The runs of a row of pixels, values alternating 0, 1, 0, ... from 0.
Runs encode_row(const std::vector<bool>& pixels) {
    Runs runs;
    bool value = false;
    std::size_t column = 0;
    while (column < pixels.size()) {
        std::size_t end = column;
        while (end < pixels.size() && pixels[end] == value) {
            ++end;
        }
        runs.push_back(static_cast<std::uint16_t>(end - column)); // 0 when the row starts with 1
        column = end;
        value = !value;
    }
    return runs;
}

// A run-length picture of the given rows; rows with the same runs share one
// list, which keeps every list inside the 16-bit offset range.
Bytes run_length_picture(std::uint16_t width, const std::vector<Runs>& rows) {
    Bytes out;
    put_u16(out, static_cast<std::uint16_t>(rows.size()));
    put_u16(out, width);
    const std::size_t table = out.size();
    out.resize(table + 2 * rows.size());
    std::map<Runs, std::size_t> lists;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        auto [known, added] = lists.try_emplace(rows[row], out.size());
        if (added) {
            for (const std::uint16_t run : rows[row]) {
                put_u16(out, run);
            }
            put_u16(out, kListEnd);
        }
        if (known->second >= kOffsetLimit) {
            std::fprintf(stderr, "make_bench_dirs: run lists do not fit 64 KiB\n");
            std::exit(1);
        }
        set_u16(out, table + 2 * row, static_cast<std::uint16_t>(known->second));
    }
    return out;
}

// A 320x200 title picture: a few filled ellipses and bars, as such screens
// have.
Bytes typical_picture(std::uint32_t seed) {
    constexpr int kWidth = 320;
    constexpr int kHeight = 200;
    Random random(seed);
    struct Ellipse {
        int x, y, rx, ry;
    };
    std::vector<Ellipse> ellipses;
    ellipses.reserve(6);
    for (int i = 0; i < 6; ++i) {
        ellipses.push_back(
            {static_cast<int>(random.between(30, 290)), static_cast<int>(random.between(30, 170)),
             static_cast<int>(random.between(10, 60)), static_cast<int>(random.between(8, 40))});
    }
    std::vector<Runs> rows;
    for (int y = 0; y < kHeight; ++y) {
        std::vector<bool> pixels(kWidth);
        for (int x = 0; x < kWidth; ++x) {
            bool set = (y / 8) % 5 == 0 && x % 40 < 30; // bars
            for (const Ellipse& e : ellipses) {
                const long dx = x - e.x;
                const long dy = y - e.y;
                if (dx * dx * e.ry * e.ry + dy * dy * e.rx * e.rx <=
                    static_cast<long>(e.rx) * e.rx * e.ry * e.ry) {
                    set = !set;
                }
            }
            pixels[static_cast<std::size_t>(x)] = set;
        }
        rows.push_back(encode_row(pixels));
    }
    return run_length_picture(kWidth, rows);
}

// A picture of the largest size a BMP can hold, H x S = 65472, made of short
// runs (1 to 24 pixels) so that every row has many words. The distinct rows
// are as many as fit in 64 KiB; the others repeat them.
Bytes largest_picture(std::uint16_t height, std::uint16_t width, std::uint32_t seed) {
    Random random(seed);
    const std::size_t table_end = 4 + 2 * std::size_t{height};
    std::size_t room = kOffsetLimit - table_end;
    std::vector<Runs> distinct;
    while (distinct.size() < height) {
        Runs runs;
        std::uint32_t left = width;
        while (left > 0) {
            const std::uint32_t run = std::min(left, random.between(1, 24));
            runs.push_back(static_cast<std::uint16_t>(run));
            left -= run;
        }
        const std::size_t bytes = 2 * (runs.size() + 1);
        if (bytes > room) {
            break;
        }
        room -= bytes;
        distinct.push_back(std::move(runs));
    }
    std::vector<Runs> rows;
    for (std::size_t row = 0; row < height; ++row) {
        rows.push_back(distinct[(row * 7919) % distinct.size()]);
    }
    return run_length_picture(width, rows);
}

// H = 65535, W = 0, and every row names the same offset inside the row offset
// table, whose words are themselves long runs (65278); after the table the
// list goes on with `maximal_runs` runs of 65279 pixels, then ends. With W = 0
// no pixel is kept, yet a literal decoder walks the whole list for every row.
Bytes same_offset_picture(std::size_t maximal_runs) {
    constexpr std::uint16_t kHeight = 65535;
    constexpr std::uint16_t kShared = 65278; // even, and a run length as a word
    Bytes out;
    put_u16(out, kHeight);
    put_u16(out, 0);
    for (std::size_t row = 0; row < kHeight; ++row) {
        put_u16(out, kShared);
    }
    for (std::size_t i = 0; i < maximal_runs; ++i) {
        put_u16(out, kMaximalRun);
    }
    put_u16(out, kListEnd);
    return out;
}

// Rows that start at offsets `first`, `first + step`, ... (or the reverse when
// `descending`) of one list that the caller writes from `first` on.
Bytes picture_header(std::uint16_t height, std::uint16_t width, std::size_t first, std::size_t step,
                     bool descending) {
    Bytes out;
    put_u16(out, height);
    put_u16(out, width);
    for (std::size_t row = 0; row < height; ++row) {
        const std::size_t index = descending ? height - 1 - row : row;
        const std::size_t offset = first + index * step;
        if (offset >= kOffsetLimit) {
            std::fprintf(stderr, "make_bench_dirs: row offset out of range\n");
            std::exit(1);
        }
        put_u16(out, static_cast<std::uint16_t>(offset));
    }
    out.resize(first, 0);
    return out;
}

// A list of zero-length runs (00 00 words) from just after the table to
// `size` bytes, ended by an end-of-row word; every row starts at a different
// offset of it. No pixel is ever decoded, so a literal decoder walks the
// whole list once per row.
Bytes zero_run_picture(std::uint16_t height, std::uint16_t width, std::size_t size,
                       std::size_t step, bool descending) {
    const std::size_t first = 4 + 2 * std::size_t{height};
    Bytes out = picture_header(height, width, first, step, descending);
    out.resize(size - 2, 0);
    put_u16(out, kListEnd);
    return out;
}

// Rows at different offsets of a list of maximal runs that reaches the end of
// a file of `size` bytes with no end-of-row word: every row adds up to tens of
// billions of pixels.
Bytes billions_picture(std::uint16_t height, std::uint16_t width, std::size_t size) {
    const std::size_t first = 4 + 2 * std::size_t{height};
    Bytes out = picture_header(height, width, first, 2, false);
    while (out.size() + 2 <= size) {
        put_u16(out, kMaximalRun);
    }
    return out;
}

// Rows at different offsets of a list where `zero_runs` zero-length runs
// alternate with a run of one pixel, up to `size` bytes with no end-of-row
// word. Each decoded pixel costs a walk over the zero-length runs before it,
// and the rows overlap, so a decoder that starts every row afresh walks the
// list again and again.
Bytes sparse_picture(std::uint16_t height, std::uint16_t width, std::size_t size,
                     std::size_t zero_runs) {
    const std::size_t first = 4 + 2 * std::size_t{height};
    Bytes out = picture_header(height, width, first, 2, false);
    while (out.size() + 2 * (zero_runs + 1) <= size) {
        out.resize(out.size() + 2 * zero_runs, 0);
        put_u16(out, 1);
    }
    return out;
}

std::filesystem::path fresh_directory(const std::filesystem::path& root, const char* name) {
    std::filesystem::path dir = root / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    write_file(dir / "HEADER.000", screenlift::testing::bmp_template());
    return dir;
}

std::string screen_file(int episode, int index) {
    return std::to_string(episode) + "MSC000" + std::to_string(index) + ".BIN";
}

void make_typical(const std::filesystem::path& root) {
    const std::filesystem::path dir = fresh_directory(root, "typical");
    // The screen lies after 6000 in episodes 1 to 3 and after 100000 in 4 to 6.
    constexpr std::array<std::size_t, 6> kOffsets{21380, 26914, 33170, 131602, 152078, 178338};
    for (std::size_t i = 0; i < kEpisodes.size(); ++i) {
        const auto seed = static_cast<std::uint32_t>(100 + i);
        write_file(dir / kEpisodes[i].executable, executable(300 * kKiB, kOffsets[i], seed));
    }
    for (int episode = 4; episode <= 6; ++episode) {
        const auto seed = static_cast<std::uint32_t>(10 * episode);
        write_file(dir / screen_file(episode, 0), text_screen_image(seed));
        write_file(dir / screen_file(episode, 1), typical_picture(seed + 1));
        write_file(dir / screen_file(episode, 2), typical_picture(seed + 2));
        write_file(dir / screen_file(episode, 3), text_screen_image(seed + 3));
    }
}

void make_large(const std::filesystem::path& root) {
    const std::filesystem::path dir = fresh_directory(root, "large");
    constexpr std::size_t kSize = 16 * kMiB;
    for (std::size_t i = 0; i < kEpisodes.size(); ++i) {
        const auto seed = static_cast<std::uint32_t>(200 + i);
        write_file(dir / kEpisodes[i].executable, executable(kSize, kSize - 4 * kKiB, seed));
    }
    // Height and width pairs with H x S = 65472, the largest BMP the tool
    // can write.
    struct Size {
        std::uint16_t height, width;
    };
    constexpr std::array<Size, 6> kSizes{
        {{2046, 256}, {16368, 32}, {1023, 512}, {8184, 64}, {4092, 128}, {341, 1536}}};
    std::size_t next = 0;
    for (int episode = 4; episode <= 6; ++episode) {
        const auto seed = static_cast<std::uint32_t>(20 * episode);
        write_file(dir / screen_file(episode, 0), text_screen_image(seed));
        for (int index = 1; index <= 2; ++index) {
            const Size size = kSizes[next++];
            write_file(
                dir / screen_file(episode, index),
                largest_picture(size.height, size.width, seed + static_cast<unsigned>(index)));
        }
        write_file(dir / screen_file(episode, 3), text_screen_image(seed + 3));
    }
}

// `scale` multiplies the length of every list and executable.
void make_hostile(const std::filesystem::path& root, const char* name, std::size_t scale) {
    const std::filesystem::path dir = fresh_directory(root, name);
    const std::size_t list_bytes = 4 * kMiB * scale;
    const std::size_t executable_bytes = 300 * kKiB * scale;
    // Near misses everywhere; episodes 1 to 3 hold no signature, 4 to 6 one
    // so close to the end that the screen is cut short.
    for (std::size_t i = 0; i < kEpisodes.size(); ++i) {
        const std::size_t offset = i < 3 ? executable_bytes : executable_bytes - 7 - 1000 * (i - 3);
        write_file(dir / kEpisodes[i].executable,
                   near_miss_executable(executable_bytes, offset, static_cast<std::uint32_t>(i)));
    }
    write_file(dir / screen_file(4, 1), same_offset_picture(40000 * scale));
    write_file(dir / screen_file(4, 2), zero_run_picture(16368, 32, list_bytes, 2, false));
    write_file(dir / screen_file(5, 1), billions_picture(2046, 256, list_bytes));
    write_file(dir / screen_file(5, 2), sparse_picture(2046, 256, list_bytes, 31));
    write_file(dir / screen_file(6, 1), zero_run_picture(2046, 256, list_bytes, 3, true));
    write_file(dir / screen_file(6, 2), sparse_picture(16368, 32, list_bytes, 40));
    // Text screen images: whole, cut short, and with a long tail.
    Bytes cut = text_screen_image(1);
    cut.resize(1000);
    Bytes tail = text_screen_image(2);
    tail.resize(64 * kKiB * scale, 0xAA);
    write_file(dir / screen_file(4, 0), text_screen_image(3));
    write_file(dir / screen_file(4, 3), cut);
    write_file(dir / screen_file(5, 0), tail);
    write_file(dir / screen_file(5, 3), text_screen_image(4));
    write_file(dir / screen_file(6, 0), text_screen_image(5));
    write_file(dir / screen_file(6, 3), text_screen_image(6));
}

void make_pictures(const std::filesystem::path& root) {
    const std::filesystem::path dir = fresh_directory(root, "pictures");
    for (int episode = 4; episode <= 6; ++episode) {
        for (int index = 1; index <= 2; ++index) {
            std::filesystem::copy_file(root / "large" / screen_file(episode, index),
                                       dir / screen_file(episode, index));
        }
    }
}

// Six executables of one content, and nothing else.
void make_executable_contents(const std::filesystem::path& root) {
    constexpr std::size_t kSize = 16 * kMiB;
    struct Content {
        const char* name;
        Bytes (*make)(std::uint32_t seed);
    };
    const std::array<Content, 6> contents{{
        {"exe-random",
         [](std::uint32_t seed) {
             Random random(seed);
             Bytes out(kSize);
             for (auto& byte : out) {
                 byte = random.byte();
             }
             return out;
         }},
        {"exe-zeros", [](std::uint32_t) { return Bytes(kSize, 0); }},
        {"exe-code", [](std::uint32_t seed) { return machine_code(kSize, seed); }},
        {"exe-last-wrong", [](std::uint32_t) { return repeated(near_miss_signature(6), kSize); }},
        {"exe-fd-00",
         [](std::uint32_t) {
             return repeated({0xFD, 0x00}, kSize);
         }},
        {"exe-middle-wrong", [](std::uint32_t) { return repeated(near_miss_signature(3), kSize); }},
    }};
    for (const Content& content : contents) {
        const std::filesystem::path dir = root / content.name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (std::size_t i = 0; i < kEpisodes.size(); ++i) {
            Bytes bytes = content.make(static_cast<std::uint32_t>(300 + i));
            remove_stray_signatures(bytes, kSize);
            write_file(dir / kEpisodes[i].executable, bytes);
        }
    }
}

// The inputs of the commands' memory goal, in commands/: the largest BMP
// `pack` takes (65535 x 32765 pixels, 268 MB), every row the same bar, so
// it packs into 64 KiB; and a 16 MiB BMP of noise for `show --png`.
void write_one_bit_bmp(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
                       const std::function<void(Bytes&, std::int32_t)>& row) {
    const auto stride = static_cast<std::uint32_t>((width + 31) / 32 * 4);
    Bytes header(62, 0);
    auto put = [&header](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            header[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    header[0] = 'B';
    header[1] = 'M';
    put(2, 62 + stride * static_cast<std::uint32_t>(height), 4); // file size
    put(10, 62, 4);                                              // pixel offset
    put(14, 40, 4);                                              // info header size
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4); // bottom-up
    put(26, 1, 2);                                  // planes
    put(28, 1, 2);                                  // bits per pixel
    put(58, 0xFFFFFF, 3);                           // palette entry 1: white
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), 62);
    Bytes bytes(stride);
    for (std::int32_t y = 0; y < height; ++y) {
        row(bytes, y);
        out.write(reinterpret_cast<const char*>(bytes.data()), stride);
    }
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void make_command_inputs(const std::filesystem::path& root) {
    const std::filesystem::path dir = root / "commands";
    std::filesystem::create_directories(dir);
    write_one_bit_bmp(dir / "PACK.BMP", 65535, 32765, [](Bytes& row, std::int32_t) {
        std::fill(row.begin(), row.end(), 0);
        std::fill(row.begin() + 1000, row.begin() + 3000, 0xFF);
    });
    std::mt19937 random(16);
    write_one_bit_bmp(dir / "SHOW.BMP", 8192, 16383, [&random](Bytes& row, std::int32_t) {
        for (std::uint8_t& byte : row) {
            byte = static_cast<std::uint8_t>(random());
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_dirs ROOT\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    try {
        std::filesystem::create_directories(root);
        make_typical(root);
        make_large(root);
        make_hostile(root, "hostile", 1);
        make_hostile(root, "hostile2x", 2);
        make_hostile(root, "hostile4x", 4);
        make_pictures(root);
        make_executable_contents(root);
        make_command_inputs(root);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_bench_dirs: %s\n", error.what());
        return 1;
    }
    return 0;
}
