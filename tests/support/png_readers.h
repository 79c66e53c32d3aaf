#pragma once

// A PNG read by three readers that share no code with the tool or with each
// other: netpbm's pngtopnm, pngcheck and PIL (Debian's python3-pil).

#include "tests/support/netpbm.h"

#include <string>

namespace screenlift::testing {

// The pixels of the PNG at `path` as PIL decodes them, after pngcheck has
// found every chunk and checksum sound, and pngtopnm has decoded the same
// pixels (unless a side is past the million pixels its PNG library takes).
// `error` names the reader that refused the file or disagreed.
RgbPicture decode_png(const std::string& path);

// The pixels of any picture PIL reads (a BMP, a PNG), as it decodes them.
RgbPicture decode_with_pil(const std::string& path);

} // namespace screenlift::testing
