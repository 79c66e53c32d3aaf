/*
 * Builds byte-exact inputs and expected results in memory, with no state kept between calls.
 * Little-endian writers append fields to a growing buffer, and the picture, header and record
 * builders are made of them, so the order of the calls is the layout of the format. The
 * executables and the results expected of a run come from the same seeds and placements, which
 * keeps the two sides in step.
 */
#include "tests/support/fixtures.h"

#include <algorithm>
#include <random>

namespace screenlift::testing {

void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(value >> 8U));
}

// The low half goes first: 0x00000E3E becomes 3E 0E 00 00.
void put_u32(Bytes& out, std::uint32_t value) {
    put_u16(out, static_cast<std::uint16_t>(value & 0xFFFFU));
    put_u16(out, static_cast<std::uint16_t>(value >> 16U));
}

Bytes one_bit_bmp(const BmpLayout& layout) {
    const auto width = static_cast<std::size_t>(layout.width);
    const auto height = static_cast<std::size_t>(layout.height);
    // Rows are padded to whole 4-byte units: a width of 32 gives 4 bytes, 33 gives 8.
    const std::size_t stride = 4 * ((width + 31) / 32);
    // The 14-byte file header, the info header and two 4-byte palette entries come before the
    // pixels: 62 bytes with a 40-byte info header.
    const std::size_t pixel_offset = 14 + layout.info_header_bytes + 8;
    Bytes out{'B', 'M'};
    put_u32(out, static_cast<std::uint32_t>(pixel_offset + stride * height)); // file size
    put_u32(out, 0);                                                          // reserved
    put_u32(out, static_cast<std::uint32_t>(pixel_offset));
    put_u32(out, layout.info_header_bytes);
    put_u32(out, static_cast<std::uint32_t>(layout.width));
    const std::int32_t stored_height =
        layout.rows == BmpLayout::Rows::TopDown ? -layout.height : layout.height;
    // The conversion keeps the two's complement bits, so a top-down height of -2 is stored as FE
    // FF FF FF.
    put_u32(out, static_cast<std::uint32_t>(stored_height));
    put_u16(out, 1); // planes
    put_u16(out, 1); // bits per pixel
    put_u32(out, 0); // no compression
    put_u32(out, static_cast<std::uint32_t>(stride * height));
    put_u32(out, 2835); // 72 dots per inch, both ways
    put_u32(out, 2835);
    put_u32(out, 2); // colours used
    put_u32(out, 0); // colours important
    // The fields so far make 54 bytes. A longer info header is filled up with zeros here, so that
    // the palette starts right after it; a length below 40 would cut fields off.
    out.resize(14 + layout.info_header_bytes, 0);
    for (const std::uint32_t colour : layout.palette) {
        put_u32(out, colour & 0xFFFFFFU); // blue, green, red, 0
    }
    for (std::size_t r = 0; r < height; ++r) {
        // Bottom-up files store the last row first: with 3 rows, r = 0 takes y = 2.
        const std::size_t y = layout.rows == BmpLayout::Rows::TopDown ? r : height - 1 - r;
        Bytes row(stride, 0);
        // Runs over every bit of the stored row, not just the width, so that the padding bits can
        // be set too. The leftmost pixel is the highest bit: x = 10 is mask 0x20 of byte 1.
        for (std::size_t x = 0; x < stride * 8; ++x) {
            const bool set = x < width ? layout.pixels.at(y * width + x) != 0
                                       : layout.padding == BmpLayout::Padding::Ones;
            if (set) {
                row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80U >> (x % 8)));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Overwrites in place and does not grow the buffer, so offset + 1 must already lie inside it.
void set_u16(Bytes& out, std::size_t offset, std::uint32_t value) {
    out[offset] = static_cast<std::uint8_t>(value & 0xFFU);
    out[offset + 1] = static_cast<std::uint8_t>((value >> 8U) & 0xFFU);
}

Bytes words(const std::vector<std::uint16_t>& values) {
    Bytes out;
    for (const std::uint16_t value : values) {
        put_u16(out, value);
    }
    return out;
}

Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// The pattern repeats after 256 bytes, and different seeds give different screens. Byte 0xFD is
// followed by 0x04, never 0x00, so the screen cannot contain the signature itself.
Bytes screen_bytes(std::uint8_t seed) {
    Bytes out(kScreenBytes);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>((i * 7 + seed) & 0xFFU);
    }
    return out;
}

Bytes every_character_screen(unsigned seed) {
    // The standard fixes this generator's sequence, and its raw output is used without a
    // distribution, so a seed gives the same screen with every library.
    std::mt19937 random(seed);
    Bytes out(kScreenBytes);
    for (std::size_t cell = 0; cell < kScreenBytes / 2; ++cell) {
        out[2 * cell] = static_cast<std::uint8_t>(cell & 0xFFU);
        out[2 * cell + 1] = static_cast<std::uint8_t>(random() & 0xFFU);
    }
    return out;
}

Bytes executable_with_screen(std::size_t size, std::size_t offset, const Bytes& screen) {
    // A size too small for the placement is raised: size 100 and offset 98 with a 4000-byte screen
    // give 4105 bytes.
    Bytes out(std::max(size, offset + kSignature.size() + screen.size()));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>('A' + i % 23); // never 0xFD
    }
    std::copy(kSignature.begin(), kSignature.end(),
              out.begin() + static_cast<std::ptrdiff_t>(offset));
    std::copy(screen.begin(), screen.end(),
              out.begin() + static_cast<std::ptrdiff_t>(offset + kSignature.size()));
    return out;
}

Bytes text_screen_image(const Bytes& screen) {
    return kSignature + screen;
}

// The length stays 7 and one byte differs: index 0 turns 0xFD into 0xFC. The index is not checked.
Bytes near_miss_signature(std::size_t index) {
    Bytes bytes = kSignature;
    bytes[index] = static_cast<std::uint8_t>(bytes[index] ^ 1U);
    return bytes;
}

// The unit must not be empty unless size is 0, as the index is taken modulo its length.
Bytes repeated(const Bytes& unit, std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = unit[i % unit.size()];
    }
    return out;
}

Bytes run_length_picture(std::uint16_t width, const std::vector<std::vector<std::uint16_t>>& rows) {
    // Works on a copy, since laid_out writes lists as given and each one needs its end word first.
    std::vector<std::vector<std::uint16_t>> lists = rows;
    for (auto& list : lists) {
        list.push_back(kEndOfRow);
    }
    return laid_out(width, lists);
}

Bytes shared_lists(std::uint16_t height, std::uint16_t width,
                   const std::vector<std::vector<std::uint16_t>>& lists,
                   const std::function<std::size_t(std::size_t)>& pick) {
    std::vector<std::uint16_t> offsets;
    // Offsets count bytes from the start of the picture, past the two size words and one table
    // word per row. Height 2 with lists of 3 and 1 words gives offsets 8 and 14. They are stored
    // in 16 bits, so each list has to start below 65536.
    std::size_t next = 4 + 2 * std::size_t{height};
    for (const auto& list : lists) {
        offsets.push_back(static_cast<std::uint16_t>(next));
        next += 2 * list.size();
    }
    std::vector<std::uint16_t> out{height, width};
    for (std::size_t row = 0; row < height; ++row) {
        // A pick outside the lists throws. A list that no row picks is still written.
        out.push_back(offsets.at(pick(row)));
    }
    for (const auto& list : lists) {
        out.insert(out.end(), list.begin(), list.end());
    }
    return words(out);
}

Bytes laid_out(std::uint16_t width, const std::vector<std::vector<std::uint16_t>>& lists) {
    return shared_lists(static_cast<std::uint16_t>(lists.size()), width, lists,
                        [](std::size_t row) { return row; });
}

Bytes bmp_template() {
    Bytes out{'B', 'M'};
    put_u32(out, 0);          // file size
    put_u32(out, 0);          // reserved
    put_u32(out, 62);         // pixel data offset
    put_u32(out, 40);         // info header size
    put_u32(out, 0);          // width
    put_u32(out, 0);          // height
    put_u16(out, 1);          // planes
    put_u16(out, 1);          // bits per pixel
    put_u32(out, 0);          // compression
    put_u32(out, 0);          // image size
    put_u32(out, 2835);       // horizontal resolution
    put_u32(out, 2835);       // vertical resolution
    put_u32(out, 2);          // colours used
    put_u32(out, 0);          // colours important
    put_u32(out, 0x00000000); // palette 0: black
    put_u32(out, 0x00FFFFFF); // palette 1: white
    return out;
}

std::string hex_text(std::uint64_t value) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    std::string out;
    // The body runs once even for 0, which gives "0" and not an empty text.
    do {
        out.insert(out.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return out;
}

// The offset must not be below the episode's patch_shift, or the unsigned subtraction wraps.
// Offset 0x1A00 with a shift of 0x200 is written as $1800.
std::string patch_entry(const Episode& episode, std::size_t offset) {
    return "%patchfile $" + hex_text(offset - episode.patch_shift) + " " + episode.screen_file +
           "\r\n \r\n";
}

Files six_executables(const std::array<Placement, 6>& placements) {
    Files files;
    for (std::size_t i = 0; i < kEpisodes.size(); ++i) {
        files[kEpisodes[i].executable] =
            executable_with_screen(placements[i].size, placements[i].offset,
                                   screen_bytes(static_cast<std::uint8_t>(i + 1)));
    }
    return files;
}

Files six_executables_after_run(const std::array<Placement, 6>& placements) {
    Files files = six_executables(placements);
    std::string patch;
    for (std::size_t i = 0; i < kEpisodes.size(); ++i) {
        // The same seed as in six_executables, so this file equals the screen embedded there,
        // without its signature.
        files[kEpisodes[i].screen_file] = screen_bytes(static_cast<std::uint8_t>(i + 1));
        patch += patch_entry(kEpisodes[i], placements[i].offset);
    }
    files["PATCH.PAT"] = Bytes(patch.begin(), patch.end());
    return files;
}

Bytes xbin_header(std::uint16_t width, std::uint16_t height, std::uint8_t font_height,
                  std::uint8_t flags) {
    Bytes out{'X', 'B', 'I', 'N', 0x1A};
    put_u16(out, width);
    put_u16(out, height);
    out.push_back(font_height);
    out.push_back(flags);
    return out;
}

Bytes sauce_record(const SauceLayout& layout) {
    // Makes a field exactly as wide as asked: short text is padded, longer text is cut, so a long
    // version cannot shift the fields after it.
    const auto text = [](std::string value, std::size_t bytes, char pad) {
        value.resize(bytes, pad);
        return Bytes(value.begin(), value.end());
    };
    Bytes out = text("SAUCE" + layout.version, 7, ' ');
    out =
        out + text("T", 35, ' ') + text("", 20, ' ') + text("", 20, ' ') + text("20261226", 8, ' ');
    put_u32(out, layout.file_size);
    out.push_back(layout.data_type);
    out.push_back(layout.file_type);
    for (int word = 0; word < 4; ++word) {
        put_u16(out, 0);
    }
    out.push_back(layout.comment_lines);
    out.push_back(layout.flags);
    // The text fields take 90 bytes, the numbers 16 and this last field 22, which makes 128.
    return out + text("IBM VGA", 22, '\0');
}

} // namespace screenlift::testing
