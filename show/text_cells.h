#pragma once

// An 80x25 colour text screen as the PC's display shows it: 2000 cells, row by
// row, each a character byte (code page 437) and an attribute byte.

#include "services/bmp_reader.h"
#include "services/text_screen_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace screenlift {

constexpr std::size_t kScreenColumns = 80;
constexpr std::size_t kScreenRows = 25;
// The screen's size as an index into it.
constexpr auto kShownBytes = static_cast<std::size_t>(kScreenBytes);
static_assert(kScreenColumns * kScreenRows * 2 == kShownBytes);

using Screen = std::span<const std::uint8_t, kShownBytes>;

// A colour as 8-bit red, green and blue, the same as a BMP palette entry.
using Rgb = BmpColour;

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
