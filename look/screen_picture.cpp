/*
 * Turns the character and attribute bytes of a text screen into palette indices, one for each
 * glyph dot, cell by cell; the glyph table settles how wide a cell is.
 */
#include "look/screen_picture.h"

namespace screenlift {

PalettePicture draw_screen(Screen screen, const GlyphTable& glyphs, Bit7 bit7) {
    const auto cell_width = static_cast<std::size_t>(glyphs.width);
    PalettePicture picture;
    picture.width = static_cast<std::uint32_t>(kScreenColumns * cell_width);
    picture.height = static_cast<std::uint32_t>(kScreenRows * kGlyphHeight);
    picture.palette.assign(kVgaColours.begin(), kVgaColours.end());
    picture.pixels.resize(std::size_t{picture.width} * picture.height);
    for (std::size_t row = 0; row < kScreenRows; ++row) {
        for (std::size_t column = 0; column < kScreenColumns; ++column) {
            // A cell is two bytes, character then attribute, so row 1, column 2 is at (80 + 2) * 2
            // = 164.
            const std::size_t at = (row * kScreenColumns + column) * 2;
            const std::uint8_t character = screen[at];
            const CellColours colours = cell_colours(screen[at + 1], bit7);
            for (int y = 0; y < kGlyphHeight; ++y) {
                // Start of this glyph line in the whole picture: with 9-dot cells, row 1, column
                // 2, y 3 is 19 * 720 + 18 = 13698.
                std::uint8_t* pixel =
                    picture.pixels.data() +
                    (row * kGlyphHeight + static_cast<std::size_t>(y)) * picture.width +
                    column * cell_width;
                for (int x = 0; x < glyphs.width; ++x) {
                    pixel[x] =
                        glyphs.dot(character, x, y) ? colours.foreground : colours.background;
                }
            }
        }
    }
    return picture;
}

} // namespace screenlift
