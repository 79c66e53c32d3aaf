#pragma once

// The look of the VGA text mode as an XBin carries it: the palette of the 16
// text colours and the 8x16 font, the same ones `show --png --cell 8` draws
// with.

#include "formats/xbin_format.h"

namespace screenlift {

// kVgaColours as the display's 6-bit values (each 8-bit value shifted right
// by two), and kGlyphs8 as 16 bytes a glyph.
const XbinLook& vga_look();

} // namespace screenlift
