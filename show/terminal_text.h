#pragma once

// A text screen as terminal text.

#include "formats/text_screen_format.h"
#include "look/cell_colours.h"

#include <string>

namespace screenlift {

// The screen as 25 lines of 80 characters in UTF-8 (code page 437 with the
// display's symbols for the control bytes), each cell coloured with 24-bit
// SGR sequences in the exact VGA colours and, when it blinks, SGR 5. Each
// line ends with ESC [ 0 m and a line feed, so the colours never leak into
// what the terminal shows next. The text holds no control byte but ESC and
// those line feeds, whatever the screen holds, and is the same for every
// terminal and for a pipe.
std::string terminal_text(Screen screen, Bit7 bit7);

} // namespace screenlift
