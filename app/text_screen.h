#pragma once

#include "app/run_state.h"

namespace screenlift {

// For screen index 0 and 3: the text screen image `input_name` becomes the
// bare screen `text_screen_name`, its bytes 8 to 4007 (0 past the end of the
// input), replacing any older file. An absent or empty input is skipped (an
// empty one is deleted). Other indices touch nothing.
void copy_text_screen(RunState& state);

} // namespace screenlift
