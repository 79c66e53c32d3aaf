#pragma once

// The files that hold a text screen: a bare screen, as the run writes, or a
// text screen image, as the run reads.

#include "show/text_cells.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace screenlift {

using ScreenBytes = std::array<std::uint8_t, kShownBytes>;

// The screen a file's bytes hold, or nothing when they hold none. A file that
// starts with the image header is a text screen image whatever its length:
// its bytes 8 to 4007 (1-based) are the screen, zero where the file is
// shorter, and bytes after them are ignored, as the run copies them. Any
// other file is a bare screen when it is exactly 4000 bytes long.
std::optional<ScreenBytes> read_screen(std::span<const std::uint8_t> file);

} // namespace screenlift
