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
        extract_executable_screen(state);
        state.episode += 1;
    }
    state.screen_index = 0;
    for (int pass = 0; pass < 3; ++pass) {
        extract_executable_screen(state);
        for (int inner = 0; inner < 4; ++inner) {
            make_screen_names(state);
            convert_bitmap_screen(state);
            copy_text_screen(state);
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

int run_program(Os& os, std::vector<RunError>* reported) {
    Channels channels(os);
    std::optional<Console> console;
    try {
        const std::vector<std::string>& names = run_file_names();
        channels.set_run_names(names);
        console.emplace(os);
    } catch (const std::bad_alloc&) {
        return end_without_memory(os);
    }
    RunState state{channels, *console};
    return run_to_end(
        os, channels, *console, [&] { run_driver(state); }, reported);
}

} // namespace screenlift
