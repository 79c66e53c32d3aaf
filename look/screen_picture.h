#pragma once

// A text screen drawn as the VGA displays it.

#include "formats/png_writer.h"
#include "formats/text_screen_format.h"
#include "look/cell_colours.h"
#include "look/glyph_table.h"

namespace screenlift {

// The screen as a picture of 80 x 25 cells of glyphs.width x 16 pixels
// (720x400 for 9-dot cells, 640x400 for 8-dot ones) over the 16 VGA colours:
// each pixel the cell's foreground where its glyph has a dot, its background
// elsewhere. Blinking cells are drawn in their visible phase.
PalettePicture draw_screen(Screen screen, const GlyphTable& glyphs, Bit7 bit7);

} // namespace screenlift
