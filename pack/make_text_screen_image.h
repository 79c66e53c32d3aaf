#pragma once

// Bare text screens back into text screen images: the 7-byte header FD 00 B8
// 00 00 A0 0F, then the 4000 character and attribute bytes of the 80x25
// screen, which the run strips back to the same screen.

#include <cstdint>
#include <span>
#include <vector>

namespace screenlift {

// `screen` holds exactly 4000 bytes; the result is 4007.
std::vector<std::uint8_t> make_text_screen_image(std::span<const std::uint8_t> screen);

} // namespace screenlift
