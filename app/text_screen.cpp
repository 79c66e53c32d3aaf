/*
 * Copies the screen out of a text screen image, leaving its leading signature behind.
 */
#include "app/text_screen.h"

#include "formats/text_screen_format.h"

namespace screenlift {

void copy_text_screen(RunState& state) {
    if (state.screen_index == 1 || state.screen_index == 2) {
        return;
    }
    Channels& channels = state.channels;
    if (!channels.probe_input(state.input_name)) {
        return;
    }
    // Opened only after the probe succeeds, so a missing input leaves an older text screen in
    // place.
    channels.open_replacing(state.text_screen_name, kOutputChannel);
    ByteString screen(static_cast<std::size_t>(kScreenBytes), '\0');
    // Positions count from 1, hence the + 1.
    channels.read_at(kInputChannel, static_cast<std::int32_t>(kSignatureBytes + 1), screen);
    channels.write_at(kOutputChannel, 1, screen);
    channels.close_channel(kInputChannel);
    channels.close_channel(kOutputChannel);
}

} // namespace screenlift
