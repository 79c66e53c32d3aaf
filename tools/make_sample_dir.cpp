// make_sample_dir: writes a synthetic game directory to try screenlift on.
//
//   make_sample_dir DIRECTORY [EXPECTED_DIRECTORY]
//
// DIRECTORY receives the six executables KEEN1.EXE, KEEN2.EXE, KEEN3.EXE,
// KEEN4E.EXE, KEEN5E.EXE and KEEN6.EXE, each holding one text screen image;
// for each of episodes 4 to 6 two run-length pictures <e>MSC0001.BIN and
// <e>MSC0002.BIN and two text screen images <e>MSC0000.BIN and <e>MSC0003.BIN;
// and HEADER.000, the first 62 bytes of a 1-bit BMP. Every byte is generated
// here, the same on every run.
//
// With EXPECTED_DIRECTORY it also writes there every file that a run of
// screenlift in DIRECTORY should leave, and console.txt, the bytes the run
// should write to a redirected standard output. The BMPs there are packed
// from the pictures' pixels, not from their runs, so a comparison checks the
// decoder against an independent source.
//
// Exit status: 0 when all files are written, 1 when one cannot be, 2 for a
// wrong command line.

#include "tests/support/fixtures.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using screenlift::testing::bmp_template;
using screenlift::testing::Bytes;
using screenlift::testing::kBmpHeaderBytes;
using screenlift::testing::kEndOfRow;
using screenlift::testing::kEpisodes;
using screenlift::testing::kScreenBytes;
using screenlift::testing::kSignature;
using screenlift::testing::put_u16;
using screenlift::testing::set_u16;
using screenlift::testing::text_screen_image;
constexpr std::size_t kColumns = screenlift::kScreenColumns;
constexpr std::size_t kRows = screenlift::kScreenRows;
constexpr std::size_t kExeHeaderBytes = 512;
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;

// Every BMP row then ends on a 4-byte boundary, so no row carries padding
// bits and the expected BMP follows from the pixels alone.
static_assert(kPictureWidth % 32 == 0);

// One executable: its name, its length, where its text screen image starts
// (0-based) and, for some, an earlier image before the point where the scan
// starts, which the run must pass over.
struct Executable {
    int episode;
    const char* name;
    const char* screen_name; // the file the run writes the screen to
    std::size_t size;
    std::size_t image_offset;
    std::size_t early_image_offset; // 0: none
};

constexpr std::array<Executable, 6> kExecutables{{
    {1, "KEEN1.EXE", "1SCREEN0.BIN", 92'160, 39'152, 0},
    {2, "KEEN2.EXE", "2SCREEN0.BIN", 104'448, 42'672, 3'000},
    {3, "KEEN3.EXE", "3SCREEN0.BIN", 113'664, 46'288, 0},
    {4, "KEEN4E.EXE", "4LOADING.BIN", 264'192, 124'576, 0},
    {5, "KEEN5E.EXE", "5LOADING.BIN", 278'528, 127'680, 60'000},
    {6, "KEEN6.EXE", "6LOADING.BIN", 270'336, 125'760, 0},
}};

// A small deterministic generator (xorshift64*), so the files are the same
// on every machine and with every standard library.
class Filler {
public:
    explicit Filler(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}

    // Never FD, the signature's first byte: the images placed on purpose are
    // then the only signatures anywhere in a file.
    std::uint8_t next_byte() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        const auto byte = static_cast<std::uint8_t>((m_state * 0x2545F4914F6CDD1DULL) >> 56);
        return byte == kSignature[0] ? std::uint8_t{0xFC} : byte;
    }

private:
    std::uint64_t m_state;
};

// An 80x25 colour text screen: on blue, a double-line frame in a colour of
// the episode, a title with the episode number, a caption, and a row of the
// sixteen foreground colours. The attributes all have background 1, so no
// cell byte is ever FD.
Bytes text_screen(int episode, std::string_view caption) {
    constexpr std::uint8_t kBlue = 0x10;
    constexpr std::array<std::uint8_t, 6> kFrameColours{0x0E, 0x0A, 0x0B, 0x0C, 0x0D, 0x09};
    const auto frame = static_cast<std::uint8_t>(kBlue | kFrameColours[std::size_t(episode - 1)]);
    const std::uint8_t plain = kBlue | 0x07;
    const std::uint8_t bright = kBlue | 0x0F;

    Bytes screen(kScreenBytes);
    auto put = [&](std::size_t row, std::size_t column, std::uint8_t character,
                   std::uint8_t attribute) {
        const std::size_t cell = (row * kColumns + column) * 2;
        screen[cell] = character;
        screen[cell + 1] = attribute;
    };
    auto put_centred = [&](std::size_t row, std::string_view text, std::uint8_t attribute) {
        const std::size_t first = (kColumns - text.size()) / 2;
        for (std::size_t i = 0; i < text.size(); ++i) {
            put(row, first + i, static_cast<std::uint8_t>(text[i]), attribute);
        }
    };

    for (std::size_t row = 0; row < kRows; ++row) {
        for (std::size_t column = 0; column < kColumns; ++column) {
            put(row, column, ' ', plain);
        }
    }
    // Code page 437 box drawing: double corners and lines.
    constexpr std::size_t kTop = 2, kBottom = 22, kLeft = 4, kRight = 75;
    for (std::size_t column = kLeft + 1; column < kRight; ++column) {
        put(kTop, column, 0xCD, frame);
        put(kBottom, column, 0xCD, frame);
    }
    for (std::size_t row = kTop + 1; row < kBottom; ++row) {
        put(row, kLeft, 0xBA, frame);
        put(row, kRight, 0xBA, frame);
    }
    put(kTop, kLeft, 0xC9, frame);
    put(kTop, kRight, 0xBB, frame);
    put(kBottom, kLeft, 0xC8, frame);
    put(kBottom, kRight, 0xBC, frame);

    const char digit = static_cast<char>('0' + episode);
    put_centred(6, std::string("S A M P L E   E P I S O D E   ") + digit, bright);
    put_centred(9, caption, frame);
    put_centred(12, "a synthetic screen for trying screenlift", plain);
    for (std::uint8_t colour = 0; colour < 16; ++colour) {
        for (std::size_t i = 0; i < 3; ++i) {
            put(16, 16 + std::size_t{colour} * 3 + i, 0xDB,
                static_cast<std::uint8_t>(kBlue | colour));
        }
    }
    return screen;
}

std::vector<std::size_t> signature_offsets(const Bytes& bytes) {
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at + kSignature.size() <= bytes.size(); ++at) {
        if (std::equal(kSignature.begin(), kSignature.end(), bytes.begin() + std::ptrdiff_t(at))) {
            found.push_back(at);
        }
    }
    return found;
}

Bytes executable_screen(const Executable& exe) {
    return text_screen(exe.episode, std::string("the text screen inside ") + exe.name);
}

// A program file: an executable header of 512 bytes, filler, and the text
// screen image(s) at their offsets.
Bytes executable(const Executable& exe) {
    Bytes bytes(exe.size);
    Filler filler(static_cast<std::uint64_t>(exe.episode));
    for (std::size_t i = kExeHeaderBytes; i < bytes.size(); ++i) {
        bytes[i] = filler.next_byte();
    }
    const std::size_t pages = (exe.size + 511) / 512;
    bytes[0] = 'M';
    bytes[1] = 'Z';
    set_u16(bytes, 2, static_cast<std::uint32_t>(exe.size % 512)); // bytes in the last page
    set_u16(bytes, 4, static_cast<std::uint32_t>(pages));          // pages in the file
    set_u16(bytes, 6, 0);                                          // relocations
    set_u16(bytes, 8, kExeHeaderBytes / 16);                       // header paragraphs
    set_u16(bytes, 10, 0x0100);                                    // minimum extra paragraphs
    set_u16(bytes, 12, 0xFFFF);                                    // maximum extra paragraphs
    set_u16(bytes, 14, 0);                                         // initial SS
    set_u16(bytes, 16, 0x0800);                                    // initial SP
    set_u16(bytes, 24, 0x1C);                                      // relocation table offset

    auto place = [&](std::size_t offset, const Bytes& image) {
        std::copy(image.begin(), image.end(), bytes.begin() + std::ptrdiff_t(offset));
    };
    std::vector<std::size_t> wanted;
    if (exe.early_image_offset != 0) {
        place(exe.early_image_offset, text_screen_image(text_screen(
                                          exe.episode, "an earlier image, before the scan start")));
        wanted.push_back(exe.early_image_offset);
    }
    place(exe.image_offset, text_screen_image(executable_screen(exe)));
    wanted.push_back(exe.image_offset);
    if (signature_offsets(bytes) != wanted) {
        throw std::logic_error(std::string("stray signature in ") + exe.name);
    }
    return bytes;
}

// A picture of 0 and 1 pixels, top row first.
struct Picture {
    int width = kPictureWidth;
    int height = kPictureHeight;
    std::vector<std::uint8_t> pixels;

    [[nodiscard]] std::uint8_t at(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// A frame, a circle (a ring for index 1, a disc for index 2) whose size grows
// with the episode, and a checkerboard band.
Picture sample_picture(int episode, int index) {
    Picture picture;
    picture.pixels.assign(std::size_t(picture.width) * std::size_t(picture.height), 0);
    const int centre_x = index == 1 ? 100 : 220;
    const int centre_y = 72;
    const int outer = 36 + 8 * (episode - 4);
    const int inner = index == 1 ? outer - 8 : 0;
    const int square = index == 1 ? 8 : 16;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const bool frame = x < 3 || y < 3 || x >= picture.width - 3 || y >= picture.height - 3;
            const int dx = x - centre_x;
            const int dy = y - centre_y;
            const int distance = dx * dx + dy * dy;
            const bool circle = distance < outer * outer && distance >= inner * inner;
            const bool band = y >= 136 && y < 184 && x >= 16 && x < picture.width - 16 &&
                              ((x / square + y / square) % 2 == 0);
            if (frame || circle || band) {
                picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)] = 1;
            }
        }
    }
    return picture;
}

// The run lengths of one row: values alternate 0, 1, 0, ... from 0, so a row
// that starts with a 1 pixel starts with a run of length 0.
std::vector<std::uint16_t> row_runs(const Picture& picture, int y) {
    std::vector<std::uint16_t> runs;
    std::uint8_t value = 0;
    std::uint16_t length = 0;
    for (int x = 0; x < picture.width; ++x) {
        if (picture.at(x, y) != value) {
            runs.push_back(length);
            value = static_cast<std::uint8_t>(value ^ 1);
            length = 0;
        }
        ++length;
    }
    runs.push_back(length);
    return runs;
}

// H, W, the row offset table, then the run lists, each ended by an end-of-row
// word. Rows with the same runs share one list, as the format allows.
Bytes run_length_file(const Picture& picture) {
    const auto height = static_cast<std::size_t>(picture.height);
    Bytes bytes;
    put_u16(bytes, static_cast<std::uint16_t>(picture.height));
    put_u16(bytes, static_cast<std::uint16_t>(picture.width));
    bytes.resize(4 + 2 * height);
    std::map<std::vector<std::uint16_t>, std::size_t> lists;
    for (int y = 0; y < picture.height; ++y) {
        const std::vector<std::uint16_t> runs = row_runs(picture, y);
        auto [list, added] = lists.try_emplace(runs, bytes.size());
        if (added) {
            for (const std::uint16_t run : runs) {
                put_u16(bytes, run);
            }
            put_u16(bytes, kEndOfRow);
        }
        if (list->second > 0xFFFF) {
            throw std::logic_error("run lists beyond the reach of a 16-bit offset");
        }
        set_u16(bytes, 4 + 2 * std::size_t(y), static_cast<std::uint32_t>(list->second));
    }
    return bytes;
}

// The BMP a run should write for the picture: the template with the sizes and
// the episode colour, rows bottom-up, eight pixels to a byte.
Bytes expected_bmp(const Picture& picture, int episode) {
    const auto stride = static_cast<std::size_t>(picture.width) / 8;
    const std::size_t image = stride * std::size_t(picture.height);
    Bytes bmp = bmp_template();
    set_u16(bmp, 2, static_cast<std::uint32_t>(kBmpHeaderBytes + image)); // file size
    set_u16(bmp, 18, static_cast<std::uint32_t>(picture.width));          // width
    set_u16(bmp, 22, static_cast<std::uint32_t>(picture.height));         // height
    set_u16(bmp, 34, static_cast<std::uint32_t>(image));                  // image size
    constexpr std::array<std::array<std::uint8_t, 3>, 3> kColours{{
        {84, 84, 84},  // episode 4: grey
        {0, 0, 168},   // episode 5: red
        {168, 0, 168}, // episode 6: magenta
    }};
    const auto& colour = kColours[std::size_t(episode - 4)];
    std::copy(colour.begin(), colour.end(), bmp.begin() + 58);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; x += 8) {
            unsigned byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                byte = (byte << 1) | picture.at(x + bit, y);
            }
            bmp.push_back(static_cast<std::uint8_t>(byte));
        }
    }
    return bmp;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

std::string episode_text(int episode) {
    return std::string(1, static_cast<char>('0' + episode));
}

void make_sample_dir(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    for (const Executable& exe : kExecutables) {
        write_file(directory / exe.name, executable(exe));
    }
    for (int episode = 4; episode <= 6; ++episode) {
        const std::string e = episode_text(episode);
        write_file(
            directory / (e + "MSC0000.BIN"),
            text_screen_image(text_screen(episode, "text screen image " + e + "MSC0000.BIN")));
        write_file(directory / (e + "MSC0001.BIN"), run_length_file(sample_picture(episode, 1)));
        write_file(directory / (e + "MSC0002.BIN"), run_length_file(sample_picture(episode, 2)));
        write_file(
            directory / (e + "MSC0003.BIN"),
            text_screen_image(text_screen(episode, "text screen image " + e + "MSC0003.BIN")));
    }
    write_file(directory / "HEADER.000", bmp_template());
}

void make_expected_dir(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    std::string patch;
    std::string console;
    for (const Executable& exe : kExecutables) {
        write_file(directory / exe.screen_name, executable_screen(exe));
        patch += screenlift::testing::patch_entry(
            kEpisodes[static_cast<std::size_t>(exe.episode - 1)], exe.image_offset);

        console += "Looking for episode " + episode_text(exe.episode) + " data...\r\n";
        if (exe.episode < 4) {
            continue;
        }
        const std::string e = episode_text(exe.episode);
        for (const int index : {1, 2}) {
            const Picture picture = sample_picture(exe.episode, index);
            write_file(directory / (e + "MSC000" + std::to_string(index) + ".BMP"),
                       expected_bmp(picture, exe.episode));
            for (const char* stage : {"Decompressing row ", "Writing row "}) {
                for (int row = 1; row <= picture.height; ++row) {
                    console += stage + std::to_string(row) + " \r\n";
                }
            }
        }
        write_file(directory / (e + "SCREEN0.BIN"),
                   text_screen(exe.episode, "text screen image " + e + "MSC0000.BIN"));
        write_file(directory / (e + "SCREEN3.BIN"),
                   text_screen(exe.episode, "text screen image " + e + "MSC0003.BIN"));
    }
    write_text(directory / "PATCH.PAT", patch);
    write_text(directory / "console.txt", console);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || argv[1][0] == '\0' || (argc == 3 && argv[2][0] == '\0')) {
        std::fputs("usage: make_sample_dir DIRECTORY [EXPECTED_DIRECTORY]\n", stderr);
        return 2;
    }
    try {
        make_sample_dir(argv[1]);
        if (argc == 3) {
            make_expected_dir(argv[2]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_sample_dir: %s\n", error.what());
        return 1;
    }
    return 0;
}
