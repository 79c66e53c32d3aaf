/*
 * Writes a colour in hexadecimal, taking the short form only when it loses nothing.
 */
#include "formats/pixel_colour.h"

#include <array>

namespace screenlift {

std::string colour_name(const PixelColour& colour) {
    const std::array<std::uint16_t, 3> channels = {colour.red, colour.green, colour.blue};
    bool eight_bit = true;
    for (const std::uint16_t channel : channels) {
        // A8A8 is 168 * 257 and shortens to A8; a single channel such as 1234 makes all three take
        // four digits.
        eight_bit = eight_bit && channel % 257 == 0;
    }
    constexpr const char* kDigits = "0123456789ABCDEF";
    std::string name;
    for (const std::uint16_t channel : channels) {
        const unsigned value = eight_bit ? channel / 257U : channel;
        for (int shift = eight_bit ? 4 : 12; shift >= 0; shift -= 4) {
            name += kDigits[(value >> static_cast<unsigned>(shift)) & 0xFU];
        }
    }
    return name;
}

} // namespace screenlift
