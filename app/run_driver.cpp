#include "app/run_driver.h"

#include "app/bitmap_screen.h"
#include "app/executable_screen.h"
#include "app/screen_names.h"
#include "app/text_screen.h"
#include "formats/text_screen_format.h"
#include "services/program_end.h"

namespace screenlift {

// The driver opens and deletes one file of its own, the patch script; every
// other name is a stage's. All of them are the run's table (app/run_names.h),
// which the channels learn before the first stage, so that no two are
// written as one file.

void run_driver(RunState& state) {
    Channels& channels = state.channels;
    state.console.clear_console();
    state.signature.clear();
    for (const std::uint8_t code : kTextScreenHeader) {
        state.signature = concatenate(state.signature, char_from_code(code));
    }
    state.episode = 1;
    // Whatever an earlier run left here is replaced or deleted below.
    channels.open_output(kPatchScriptName, kPatchChannel);

    for (int pass = 0; pass < 3; ++pass) {
        run_stage(state, RunStep::LiftingScreen, extract_executable_screen);
        state.episode += 1;
    }
    state.screen_index = 0;
    for (int pass = 0; pass < 3; ++pass) {
        run_stage(state, RunStep::LiftingScreen, extract_executable_screen);
        for (int inner = 0; inner < 4; ++inner) {
            run_stage(state, RunStep::NamingScreenFiles, make_screen_names);
            run_stage(state, RunStep::ConvertingPicture, convert_bitmap_screen);
            run_stage(state, RunStep::CopyingTextScreen, copy_text_screen);
            state.screen_index += 1;
        }
        state.screen_index = 0;
        state.episode += 1;
    }

    const std::int64_t written = channels.file_length(kPatchChannel);
    channels.close_channel(kPatchChannel);
    if (written == 0) {
        channels.delete_file(kPatchScriptName);
    }
}

} // namespace screenlift
