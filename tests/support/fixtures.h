#pragma once

// Byte builders for the inputs of a run, shared by the tests, the fuzzers,
// the bench and the sample directory generator: executables with a text
// screen image at a chosen offset, run-length pictures, the BMP header
// template, and the six episodes' file names with the patch script's numbers.

#include "formats/bmp_format.h"
#include "formats/run_length_format.h"
#include "formats/text_screen_format.h"
#include "tests/support/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace screenlift::testing {

// A text screen image's header, which the run searches for, and the sizes
// the builders use, as indices.
inline const Bytes kSignature{kTextScreenHeader.begin(), kTextScreenHeader.end()};
constexpr auto kScreenBytes = static_cast<std::size_t>(screenlift::kScreenBytes);
constexpr auto kBmpHeaderBytes = static_cast<std::size_t>(kOneBitBmpHeaderBytes);
// The word that ends a run list.
using screenlift::kEndOfRow;

void put_u16(Bytes& out, std::uint16_t value);
void put_u32(Bytes& out, std::uint32_t value);
// `value`'s low 16 bits, little-endian, at 0-based `offset` of `out`.
void set_u16(Bytes& out, std::size_t offset, std::uint32_t value);
// Little-endian 16-bit words, as the run-length format stores them.
Bytes words(const std::vector<std::uint16_t>& values);
Bytes operator+(Bytes left, const Bytes& right);

// A recognisable 4000-byte screen: byte i is (i * 7 + seed) mod 256.
Bytes screen_bytes(std::uint8_t seed);
// A 4000-byte screen of every character in turn (0 to 255, then again), each
// with a random attribute drawn from `seed`.
Bytes every_character_screen(unsigned seed);

// `size` filler bytes (never forming the signature) with the signature and
// `screen` (when given) placed at 0-based `offset`. The result is at least
// offset + 7 + screen.size() bytes long.
Bytes executable_with_screen(std::size_t size, std::size_t offset, const Bytes& screen);

// A text screen image: the signature, then `screen`.
Bytes text_screen_image(const Bytes& screen);

// The signature with byte `index` (0 to 6) wrong: its lowest bit flipped.
Bytes near_miss_signature(std::size_t index);

// `unit` over and over, `size` bytes in all (the last copy cut short).
Bytes repeated(const Bytes& unit, std::size_t size);

// A run-length picture: H, W, the row offset table, then each row's runs
// followed by an end-of-row word, rows in order.
Bytes run_length_picture(std::uint16_t width, const std::vector<std::vector<std::uint16_t>>& rows);

// A picture of `height` rows whose run lists (each given with its own
// end-of-row word, or none) are laid out once after the row offset table;
// row r (0-based) uses list pick(r), so rows may share a list.
Bytes shared_lists(std::uint16_t height, std::uint16_t width,
                   const std::vector<std::vector<std::uint16_t>>& lists,
                   const std::function<std::size_t(std::size_t)>& pick);
// One list per row, in row order, each written exactly as given.
Bytes laid_out(std::uint16_t width, const std::vector<std::vector<std::uint16_t>>& lists);

// The 62 bytes of a valid 1-bit BMP header with palette entry 0 black and
// entry 1 white; the sizes are left 0 for the tool to fill in.
Bytes bmp_template();

// An episode's executable, the file its text screen goes to, where the search
// starts (1-based) and what is taken off a screen's 0-based offset for the
// number in the patch script.
struct Episode {
    int number;
    const char* executable;
    const char* screen_file;
    std::size_t first_scan_position;
    std::size_t patch_shift;
};

inline const std::array<Episode, 6> kEpisodes{{
    {1, "KEEN1.EXE", "1SCREEN0.BIN", 6000, 0x200},
    {2, "KEEN2.EXE", "2SCREEN0.BIN", 6000, 0x200},
    {3, "KEEN3.EXE", "3SCREEN0.BIN", 6000, 0x200},
    {4, "KEEN4E.EXE", "4LOADING.BIN", 100000, 0x2E00},
    {5, "KEEN5E.EXE", "5LOADING.BIN", 100000, 0x2C00},
    {6, "KEEN6.EXE", "6LOADING.BIN", 100000, 0x2C00},
}};

// Upper-case hexadecimal without leading zeros.
std::string hex_text(std::uint64_t value);
// The two lines of the patch script for a screen whose signature lies at
// 0-based `offset` in `episode`'s executable.
std::string patch_entry(const Episode& episode, std::size_t offset);

// Where each of the six executables holds its screen, and how long it is.
struct Placement {
    std::size_t size;
    std::size_t offset;
};

// The six executables with screen_bytes(1) to screen_bytes(6) at their
// placements; and what a run over them leaves: those, the screen files and
// the patch script.
Files six_executables(const std::array<Placement, 6>& placements);
Files six_executables_after_run(const std::array<Placement, 6>& placements);

// A 1-bit BMP as an image editor might save one.
struct BmpLayout {
    enum class Rows { BottomUp, TopDown };
    enum class Padding { Zeros, Ones };

    std::int32_t width = 0;
    std::int32_t height = 0; // rows; stored negated for Rows::TopDown
    // width x height palette indices, the top row first.
    std::vector<std::uint8_t> pixels;
    Rows rows = Rows::BottomUp;
    // Ones in the bits after each row's last pixel show a reader that takes
    // them for pixels.
    Padding padding = Padding::Ones;
    std::uint32_t info_header_bytes = 40;                     // 108 and 124 are the later headers
    std::array<std::uint32_t, 2> palette{0x000000, 0xFFFFFF}; // 0xRRGGBB
};

Bytes one_bit_bmp(const BmpLayout& layout);

// The 11-byte header of an XBin: "XBIN" 1Ah, the width and height in cells,
// the font height and the flags; the palette, font and cells are the
// caller's to add.
Bytes xbin_header(std::uint16_t width, std::uint16_t height, std::uint8_t font_height,
                  std::uint8_t flags);

// A 128-byte SAUCE record as a text-art editor writes one, field by field.
struct SauceLayout {
    std::uint32_t file_size = 4000;
    std::uint8_t data_type = 5;  // binary text
    std::uint8_t file_type = 40; // half the width
    std::uint8_t comment_lines = 0;
    std::uint8_t flags = 0;
    std::string version = "00";
};
Bytes sauce_record(const SauceLayout& layout);

} // namespace screenlift::testing
