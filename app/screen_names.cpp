/*
 * Turns the episode and screen index in the shared state into the three file names, stored there
 * for later stages.
 */
#include "app/screen_names.h"

namespace screenlift {

ByteString last_digit(int number) {
    return rightmost(number_text(static_cast<float>(number)), 1);
}

void make_screen_names(RunState& state) {
    const ByteString episode_digit = last_digit(state.episode);
    const ByteString index_digit = last_digit(state.screen_index);
    // Episode 4 and index 2 give 4MSC0002, the stem of both input and BMP.
    const ByteString stem = concatenate(concatenate(episode_digit, kPictureStem), index_digit);
    state.input_name = concatenate(stem, kPictureEnd);
    state.output_name = concatenate(stem, kBmpEnd);
    state.text_screen_name = concatenate(
        concatenate(concatenate(episode_digit, kTextScreenStem), index_digit), kTextScreenEnd);
}

} // namespace screenlift
