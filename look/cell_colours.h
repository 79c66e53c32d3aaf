#pragma once

// The colours of a text screen's cells as the PC's display shows them.

#include "formats/colour.h"

#include <array>
#include <cstdint>

namespace screenlift {

// The 16 text colours of the VGA, as 8-bit values.
extern const std::array<Rgb, 16> kVgaColours;

// What attribute bit 7 means: blinking (the display's default) or bit 3 of
// the background, giving 16 backgrounds (the "iCE colours" of art tools).
enum class Bit7 { Blink, BrightBackground };

struct CellColours {
    std::uint8_t foreground; // 0-15, an index into kVgaColours
    std::uint8_t background; // 0-15
    bool blinks;
};

// The colours of a cell with this attribute: the foreground is bits 0-3; the
// background bits 4-6, or 4-7 with Bit7::BrightBackground. A blinking cell's
// colours are those of its visible phase.
CellColours cell_colours(std::uint8_t attribute, Bit7 bit7);

} // namespace screenlift
