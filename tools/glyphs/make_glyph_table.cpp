// make_glyph_table: rasterises the VGA text fonts into a C++ source file.
//
//   make_glyph_table FONT9.TTF FONT8.TTF OUT.cpp
//
// The fonts are square-pixel outline fonts whose every outline edge lies on
// a whole dot at 16 pixels per em, so a monochrome rasterisation at that size
// gives back the original bitmap glyphs exactly. Each byte's glyph is the one
// the font maps to the byte's code page 437 character; a byte whose character
// the font lacks, or a glyph that reaches outside its cell, is an error, so a
// changed font cannot go unnoticed. OUT.cpp defines kGlyphs9 and kGlyphs8
// (look/glyph_table.h); it names the fonts by their file names only, so that
// the same fonts give the same bytes wherever they are installed. Exit status
// 0 when written, 1 on any failure.

#include "look/code_page_437.h"
#include "look/glyph_table.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using screenlift::GlyphTable;
using screenlift::kGlyphHeight;

class Library {
public:
    Library() {
        if (FT_Init_FreeType(&m_library) != 0) {
            throw std::runtime_error("FreeType cannot start");
        }
    }
    ~Library() { FT_Done_FreeType(m_library); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    Library(Library&&) = delete;
    Library& operator=(Library&&) = delete;

    [[nodiscard]] FT_Library get() const { return m_library; }

private:
    FT_Library m_library = nullptr;
};

class Face {
public:
    Face(const Library& library, const std::string& path) : m_path(path) {
        if (FT_New_Face(library.get(), path.c_str(), 0, &m_face) != 0) {
            throw std::runtime_error(path + ": not a font FreeType can read");
        }
    }
    ~Face() { FT_Done_Face(m_face); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    Face(Face&&) = delete;
    Face& operator=(Face&&) = delete;

    [[nodiscard]] FT_Face get() const { return m_face; }
    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    std::string m_path;
    FT_Face m_face = nullptr;
};

GlyphTable rasterise(const Face& face, int width) {
    FT_Face font = face.get();
    if (FT_Set_Pixel_Sizes(font, 0, kGlyphHeight) != 0) {
        throw std::runtime_error(face.path() + ": cannot be set to 16 pixels");
    }
    // The baseline lies this many rows below the top of a cell.
    const auto ascender = static_cast<int>(font->size->metrics.ascender >> 6);
    GlyphTable table{width, {}};
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t character = screenlift::kCodePage437[static_cast<std::size_t>(byte)];
        const FT_UInt index = FT_Get_Char_Index(font, character);
        const std::string what = face.path() + ": byte " + std::to_string(byte) + " (U+" +
                                 std::to_string(static_cast<unsigned>(character)) + ")";
        if (index == 0) {
            throw std::runtime_error(what + ": no glyph");
        }
        if (FT_Load_Glyph(font, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
            throw std::runtime_error(what + ": cannot be rasterised");
        }
        const FT_GlyphSlot slot = font->glyph;
        if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO || slot->advance.x >> 6 != width) {
            throw std::runtime_error(what + ": not a " + std::to_string(width) + "-dot glyph");
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char* bits = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                if ((bits[column / 8] >> (7 - column % 8) & 1) == 0) {
                    continue;
                }
                const int x = slot->bitmap_left + static_cast<int>(column);
                const int y = ascender - slot->bitmap_top + static_cast<int>(row);
                if (x < 0 || x >= width || y < 0 || y >= kGlyphHeight) {
                    throw std::runtime_error(what + ": a dot outside the cell");
                }
                auto& word =
                    table.rows[static_cast<std::size_t>(byte)][static_cast<std::size_t>(y)];
                word = static_cast<std::uint16_t>(word | 1U << (15 - x));
            }
        }
    }
    return table;
}

void write_table(std::ofstream& out, const char* name, const GlyphTable& table) {
    out << "const GlyphTable " << name << "{" << table.width << ", {{\n";
    char word[8];
    for (std::size_t byte = 0; byte < 256; ++byte) {
        out << "    {{";
        for (std::size_t row = 0; row < kGlyphHeight; ++row) {
            std::snprintf(word, sizeof word, "0x%04X", table.rows[byte][row]);
            out << (row == 0 ? "" : ", ") << word;
        }
        out << "}}, // " << byte << "\n";
    }
    out << "}}};\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: make_glyph_table FONT9.TTF FONT8.TTF OUT.cpp\n", stderr);
        return 1;
    }
    try {
        const Library library;
        const GlyphTable nine = rasterise(Face(library, argv[1]), 9);
        const GlyphTable eight = rasterise(Face(library, argv[2]), 8);
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        const auto font_9 = std::filesystem::path(argv[1]).filename().string();
        const auto font_8 = std::filesystem::path(argv[2]).filename().string();
        // The table's lines are longer than the formatter's limit, and it
        // would fold them differently from how this program writes them.
        out << "// The VGA text fonts' glyphs, generated by tools/glyphs/make_glyph_table\n"
            << "// from " << font_9 << " and " << font_8 << " of Debian's fonts-pc package.\n"
            << "// Do not edit. The glyph data stays under the fonts' licence, CC BY-SA 4.0\n"
            << "// (FONT-NOTICE.txt). `cmake --workflow --preset glyphs` regenerates it\n"
            << "// from the installed package into build-glyphs/ and fails if it differs\n"
            << "// from this file.\n\n"
            << "// clang-format off\n\n"
            << "#include \"look/glyph_table.h\"\n\nnamespace screenlift {\n\n";
        write_table(out, "kGlyphs9", nine);
        out << "\n";
        write_table(out, "kGlyphs8", eight);
        out << "\n} // namespace screenlift\n";
        out.close();
        if (!out) {
            throw std::runtime_error(std::string(argv[3]) + ": cannot be written");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_glyph_table: %s\n", error.what());
        std::remove(argv[3]);
        return 1;
    }
    return 0;
}
