#include "look/cell_colours.h"

namespace screenlift {

const std::array<Rgb, 16> kVgaColours{{
    {0x00, 0x00, 0x00}, // black
    {0x00, 0x00, 0xAA}, // blue
    {0x00, 0xAA, 0x00}, // green
    {0x00, 0xAA, 0xAA}, // cyan
    {0xAA, 0x00, 0x00}, // red
    {0xAA, 0x00, 0xAA}, // magenta
    {0xAA, 0x55, 0x00}, // brown: the display halves the green of dark yellow
    {0xAA, 0xAA, 0xAA}, // light grey
    {0x55, 0x55, 0x55}, // dark grey
    {0x55, 0x55, 0xFF}, // light blue
    {0x55, 0xFF, 0x55}, // light green
    {0x55, 0xFF, 0xFF}, // light cyan
    {0xFF, 0x55, 0x55}, // light red
    {0xFF, 0x55, 0xFF}, // light magenta
    {0xFF, 0xFF, 0x55}, // yellow
    {0xFF, 0xFF, 0xFF}, // white
}};

CellColours cell_colours(std::uint8_t attribute, Bit7 bit7) {
    const auto foreground = static_cast<std::uint8_t>(attribute & 0x0F);
    if (bit7 == Bit7::BrightBackground) {
        return {foreground, static_cast<std::uint8_t>(attribute >> 4), false};
    }
    return {foreground, static_cast<std::uint8_t>((attribute >> 4) & 0x07),
            (attribute & 0x80) != 0};
}

} // namespace screenlift
