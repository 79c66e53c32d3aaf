// The committed glyph table against the display's rule for the ninth dot
// column, and its blanks and full block. Its match with the fonts is checked
// where they are installed (tools/glyphs/).

#include "look/glyph_table.h"

#include <gtest/gtest.h>

namespace screenlift {
namespace {

// The ninth dot column repeats the eighth for the line-drawing characters,
// so their lines join across cells, and is blank for every other character.
// (The first eight columns are not always the 8-dot glyph: the display has
// wider forms of a few letters, such as M, m, v and w, for 9-dot cells.)
TEST(GlyphTable, TheNinthColumnFollowsTheDisplayRule) {
    ASSERT_EQ(kGlyphs9.width, 9);
    ASSERT_EQ(kGlyphs8.width, 8);
    for (int byte = 0; byte < 256; ++byte) {
        const auto character = static_cast<std::uint8_t>(byte);
        const bool line_drawing = byte >= 0xC0 && byte <= 0xDF;
        for (int y = 0; y < kGlyphHeight; ++y) {
            EXPECT_EQ(kGlyphs9.dot(character, 8, y), line_drawing && kGlyphs9.dot(character, 7, y))
                << "byte " << byte << " row " << y;
        }
    }
}

TEST(GlyphTable, BlanksAndTheFullBlock) {
    for (const GlyphTable* table : {&kGlyphs9, &kGlyphs8}) {
        const std::uint16_t full = static_cast<std::uint16_t>(0xFFFF << (16 - table->width));
        for (int y = 0; y < kGlyphHeight; ++y) {
            EXPECT_EQ(table->rows[0x00][static_cast<std::size_t>(y)], 0);
            EXPECT_EQ(table->rows[0x20][static_cast<std::size_t>(y)], 0);
            EXPECT_EQ(table->rows[0xFF][static_cast<std::size_t>(y)], 0);
            EXPECT_EQ(table->rows[0xDB][static_cast<std::size_t>(y)], full);
        }
    }
}

} // namespace
} // namespace screenlift
