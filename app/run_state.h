#pragma once

// The state that the run driver creates and every stage shares for the whole
// run. Stages take no arguments and return nothing; they talk to each other
// only through these fields. Positions and sizes are exact 64-bit integers,
// never rounded; the channels take positions up to 2^31 - 1, and the logic
// raises "Overflow" for one beyond (check_position).

#include "services/byte_string.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/number_text.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace screenlift {

// The fixed roles of the channels.
constexpr int kInputChannel = kProbeChannel; // the file a stage reads, opened by probe_input
constexpr int kOutputChannel = 2;            // the file a stage writes
constexpr int kScratchChannel = 3;           // the header template, then the scratch pixels
constexpr int kPatchChannel = 4;             // the patch script, open for the whole run

// The stage the driver has called, so that a failure can say where in the
// run it came.
enum class RunStep {
    OpeningPatchScript, // before the first stage
    LiftingScreen,      // extract_executable_screen
    NamingScreenFiles,  // make_screen_names
    ConvertingPicture,  // convert_bitmap_screen
    CopyingTextScreen,  // copy_text_screen
};

// Each field says which stage writes it and which read it. The stages are
// the driver (run_driver), extract_executable_screen, write_patch_entry,
// make_screen_names, convert_bitmap_screen and copy_text_screen.
struct RunState {
    Channels& channels; // given at the start, for every stage
    Console& console;   // given at the start, for every stage

    // Written by the driver alone, before each stage it calls; read when a
    // failure is reported.
    RunStep step = RunStep::OpeningPatchScript;

    // kTextScreenHeader. Written by the driver at its start; read by
    // extract_executable_screen, which searches the executables for it.
    ByteString signature{};
    // 1 to 6. Written by the driver alone; read by extract_executable_screen
    // and make_screen_names for the names (each takes its digit from it
    // itself), by write_patch_entry and convert_bitmap_screen.
    int episode = 1;
    // 0 to 3 within episodes 4 to 6. Written by the driver alone; read by
    // make_screen_names, and by convert_bitmap_screen and copy_text_screen,
    // each of which acts for its own indices only.
    int screen_index = 0;

    // The file the stage at work reads. Written by extract_executable_screen
    // (the episode's executable) and make_screen_names (the pair's picture or
    // text screen image); read by the stage that wrote it, then by
    // convert_bitmap_screen and copy_text_screen.
    ByteString input_name{};
    // The file written from it. Written by extract_executable_screen (the
    // screen file) and make_screen_names (the BMP); read by the stage that
    // wrote it, by write_patch_entry (the name in its line) and by
    // convert_bitmap_screen.
    ByteString output_name{};
    // Written by make_screen_names; read by copy_text_screen.
    ByteString text_screen_name{};
    // After a match: the 1-based position of the first screen byte, s + 7 for
    // a signature whose first byte is at s. Written by
    // extract_executable_screen; read by it and by write_patch_entry.
    std::int64_t scan_position = 0;
    // The block the executables are scanned through, made by
    // extract_executable_screen on first use and kept for the run; never
    // filled before it is read into. Only that stage uses it.
    std::unique_ptr<std::uint8_t[]> scan_buffer{};
    // The first 62 bytes of "HEADER.000". Written by convert_bitmap_screen
    // for the first picture of the run; read by it for every picture.
    std::optional<ByteString> header_template{};
};

// Calls `stage` as the driver's step `step`.
inline void run_stage(RunState& state, RunStep step, void (*stage)(RunState&)) {
    state.step = step;
    stage(state);
}

// A file position for the channels: exact, and "Overflow" beyond 32 bits.
inline std::int32_t position_of(std::int64_t value, Site site = Site::current()) {
    return round_to_integer(static_cast<double>(value), IntegerWidth::Bits32, site);
}

// Raises "Overflow" where position_of would, for a position that is reached
// but not handed to a channel.
inline void check_position(std::int64_t value, Site site = Site::current()) {
    static_cast<void>(position_of(value, site));
}

} // namespace screenlift
