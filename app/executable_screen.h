#pragma once

#include "app/run_names.h"
#include "app/run_state.h"
#include "formats/text_screen_format.h"

#include <cstdint>

namespace screenlift {

constexpr std::int64_t kFirstScanEarlyEpisodes = 6000;   // episodes 1 to 3
constexpr std::int64_t kFirstScanLaterEpisodes = 100000; // episodes 4 to 6

// One episode's executable: prints "Looking for episode <n> data...", then
// looks for the first text screen image that starts at or after the first
// scan position and whose 7 header bytes lie inside the file (the screen
// behind them may run past its end). On a match the 4000 screen bytes
// behind its header become the screen file (replaced, so it is exactly those
// bytes; bytes past the end of the executable are 0) and a patch script
// entry is written. An absent or empty executable is skipped (an empty one is
// deleted); no match leaves every file as it was. Channels 1 and 2 are closed
// again on return.
void extract_executable_screen(RunState& state);

} // namespace screenlift
