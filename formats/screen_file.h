#pragma once

// The files that hold a text screen: a bare screen, as the run writes, or a
// text screen image, as the run reads.

#include "formats/text_screen_format.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace screenlift {

// The screen of a bare screen or a text screen image, as classify_input tells
// them, or nothing for any other file. A file of exactly 4000 bytes is a
// bare screen, whatever its first bytes (a screen the run or `pack --bare`
// writes may start like an image header). A file of another length that
// starts with the image header is a text screen image: its bytes 8 to 4007
// (1-based) are the screen, zero where the file is shorter, and bytes after
// them are ignored, as the run copies them.
std::optional<ScreenBytes> read_screen(std::span<const std::uint8_t> file);

} // namespace screenlift
