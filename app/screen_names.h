#pragma once

#include "app/run_names.h"
#include "app/run_state.h"

namespace screenlift {

// From `episode` and `screen_index` (their digits e and i), the three names
// of the pair: `input_name` "<e>MSC000<i>.BIN", `output_name`
// "<e>MSC000<i>.BMP" and `text_screen_name` "<e>SCREEN<i>.BIN".
void make_screen_names(RunState& state);

// The last character of a number's decimal text: its last digit.
ByteString last_digit(int number);

} // namespace screenlift
