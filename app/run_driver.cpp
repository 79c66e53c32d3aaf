#include "app/run_driver.h"

#include "app/bitmap_screen.h"
#include "app/executable_screen.h"
#include "app/screen_names.h"
#include "app/text_screen.h"
#include "services/program_end.h"
#include "services/text_screen_image.h"

#include <array>
#include <new>
#include <optional>
#include <string>

namespace screenlift {
namespace {

constexpr const char* kPatchScriptName = "PATCH.PAT";

constexpr std::array<std::string_view, 39> kRunFileNames{
    "KEEN1.EXE",    "KEEN2.EXE",    "KEEN3.EXE",    "KEEN4E.EXE",   "KEEN5E.EXE",   "KEEN6.EXE",
    "1SCREEN0.BIN", "2SCREEN0.BIN", "3SCREEN0.BIN", "4LOADING.BIN", "5LOADING.BIN", "6LOADING.BIN",
    "PATCH.PAT",    "HEADER.000",   "TEMP.000",     "4MSC0000.BIN", "4MSC0001.BIN", "4MSC0002.BIN",
    "4MSC0003.BIN", "4MSC0001.BMP", "4MSC0002.BMP", "4SCREEN0.BIN", "4SCREEN3.BIN", "5MSC0000.BIN",
    "5MSC0001.BIN", "5MSC0002.BIN", "5MSC0003.BIN", "5MSC0001.BMP", "5MSC0002.BMP", "5SCREEN0.BIN",
    "5SCREEN3.BIN", "6MSC0000.BIN", "6MSC0001.BIN", "6MSC0002.BIN", "6MSC0003.BIN", "6MSC0001.BMP",
    "6MSC0002.BMP", "6SCREEN0.BIN", "6SCREEN3.BIN",
};

} // namespace

std::span<const std::string_view> run_file_names() {
    return kRunFileNames;
}

void run_driver(RunState& state) {
    Channels& channels = state.channels;
    channels.set_run_names(std::vector<std::string>(kRunFileNames.begin(), kRunFileNames.end()));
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
        console.emplace(os);
    } catch (const std::bad_alloc&) {
        return end_without_memory(os);
    }
    RunState state{channels, *console};
    return run_to_end(
        os, channels, *console, [&] { run_driver(state); }, reported);
}

} // namespace screenlift
