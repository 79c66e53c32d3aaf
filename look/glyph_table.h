#pragma once

// The VGA text fonts, 9x16 and 8x16 dots, for every code page 437 byte.
// The table, glyph_table.cpp, is generated from the PC fonts' outlines by
// tools/glyphs/make_glyph_table and committed, so neither the program nor its
// build needs a font file.

#include <array>
#include <cstdint>

namespace screenlift {

constexpr int kGlyphHeight = 16;

struct GlyphTable {
    int width; // 9 or 8 dots
    // One 16-bit word per dot row, top row first; the leftmost dot is bit 15.
    std::array<std::array<std::uint16_t, kGlyphHeight>, 256> rows;

    // Whether dot `x` (0 at the left) of row `y` (0 at the top) of the
    // character's glyph is set. Requires x < width, y < 16.
    [[nodiscard]] bool dot(std::uint8_t character, int x, int y) const {
        const unsigned row = rows[character][static_cast<unsigned>(y)];
        return ((row >> static_cast<unsigned>(15 - x)) & 1U) != 0;
    }
};

// The 9-dot cells of the VGA text mode. Their ninth column repeats the eighth
// for the line-drawing characters C0-DF and is blank for all others, as the
// display draws them; a few letters have forms of their own for 9-dot cells.
extern const GlyphTable kGlyphs9;
extern const GlyphTable kGlyphs8;

} // namespace screenlift
