#include "look/vga_look.h"

#include "look/cell_colours.h"
#include "look/glyph_table.h"

namespace screenlift {
namespace {

static_assert(kXbinGlyphHeight == kGlyphHeight);

XbinLook make_vga_look() {
    XbinLook look;
    for (std::size_t colour = 0; colour < kVgaColours.size(); ++colour) {
        const Rgb& rgb = kVgaColours[colour];
        look.palette[3 * colour] = static_cast<std::uint8_t>(rgb.red >> 2);
        look.palette[3 * colour + 1] = static_cast<std::uint8_t>(rgb.green >> 2);
        look.palette[3 * colour + 2] = static_cast<std::uint8_t>(rgb.blue >> 2);
    }
    // A glyph row's leftmost dot is bit 15 of the table's word, and the
    // high bit of the font's byte.
    for (std::size_t character = 0; character < 256; ++character) {
        for (std::size_t y = 0; y < kXbinGlyphHeight; ++y) {
            look.font[character * kXbinGlyphHeight + y] =
                static_cast<std::uint8_t>(kGlyphs8.rows[character][y] >> 8);
        }
    }
    return look;
}

} // namespace

const XbinLook& vga_look() {
    static const XbinLook look = make_vga_look();
    return look;
}

} // namespace screenlift
