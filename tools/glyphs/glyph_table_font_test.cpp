// The committed glyph table against a fresh rasterisation of the packaged
// fonts, made another way than its generator makes it.

#include "look/code_page_437.h"
#include "look/glyph_table.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

namespace screenlift {
namespace {

// Renders every character anti-aliased, a path the table's generator does
// not take: a square-pixel font at its design size must give only full and
// empty dots, exactly where the table has its set and clear ones.
void expect_fresh_rasterisation(const char* path, const GlyphTable& table) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, path, 0, &face), 0) << path;
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, kGlyphHeight), 0);
    const auto ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(std::string(path) + " byte " + std::to_string(byte));
        const auto character = static_cast<std::uint8_t>(byte);
        ASSERT_EQ(FT_Load_Char(face, kCodePage437[character], FT_LOAD_RENDER), 0);
        const FT_GlyphSlot slot = face->glyph;
        EXPECT_EQ(slot->advance.x >> 6, table.width);
        bool seen[kGlyphHeight][16]{};
        for (unsigned row = 0; row < slot->bitmap.rows; ++row) {
            for (unsigned column = 0; column < slot->bitmap.width; ++column) {
                const unsigned char level =
                    slot->bitmap.buffer[static_cast<long>(row) * slot->bitmap.pitch + column];
                ASSERT_TRUE(level == 0 || level == 255) << "a partly covered dot";
                const int x = slot->bitmap_left + static_cast<int>(column);
                const int y = ascender - slot->bitmap_top + static_cast<int>(row);
                if (level == 0) {
                    continue;
                }
                ASSERT_TRUE(x >= 0 && x < table.width && y >= 0 && y < kGlyphHeight)
                    << "a dot outside the cell at " << x << "," << y;
                seen[y][x] = true;
            }
        }
        for (int y = 0; y < kGlyphHeight; ++y) {
            for (int x = 0; x < table.width; ++x) {
                EXPECT_EQ(table.dot(character, x, y), seen[y][x]) << "dot " << x << "," << y;
            }
        }
        // The words hold no dot beyond the cell's width.
        EXPECT_EQ(table.rows[character][0] & (0xFFFFU >> table.width), 0U);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(GlyphTable, MatchesAFreshRasterisationOfTheFonts) {
    expect_fresh_rasterisation(SCREENLIFT_FONT_9, kGlyphs9);
    expect_fresh_rasterisation(SCREENLIFT_FONT_8, kGlyphs8);
}

} // namespace
} // namespace screenlift
