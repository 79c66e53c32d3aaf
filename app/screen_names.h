#pragma once

#include "app/run_state.h"

namespace screenlift {

// Sets `episode_digit` and `index_digit` from `episode` and `screen_index`,
// then the three names of the pair: `input_name` "<e>MSC000<i>.BIN",
// `output_name` "<e>MSC000<i>.BMP" and `text_screen_name` "<e>SCREEN<i>.BIN".
void make_screen_names(RunState& state);

// The last character of a number's decimal text: its last digit.
ByteString last_digit(int number);

} // namespace screenlift
