#pragma once

#include "app/run_state.h"

#include <array>
#include <cstdint>

namespace screenlift {

constexpr std::int64_t kScreenBytes = 4000;
constexpr std::int64_t kSignatureBytes = 7;
// A text screen image's header, as BASIC's BSAVE writes it: the byte FDh,
// then segment B800h (colour text video memory), offset 0, length 4000.
constexpr std::array<std::uint8_t, kSignatureBytes> kTextScreenHeader{0xFD, 0x00, 0xB8, 0x00,
                                                                      0x00, 0xA0, 0x0F};
constexpr std::int64_t kFirstScanEarlyEpisodes = 6000;   // episodes 1 to 3
constexpr std::int64_t kFirstScanLaterEpisodes = 100000; // episodes 4 to 6

// One episode's executable: prints "Looking for episode <n> data...", then
// looks for the first text screen image that starts at or after the first
// scan position and ends inside the file. On a match the 4000 screen bytes
// behind its header become the screen file (emptied first, so it is exactly
// those bytes; bytes past the end of the executable are 0) and a patch script
// entry is written. An absent or empty executable is skipped (an empty one is
// deleted); no match leaves every file as it was. Channels 1 and 2 are closed
// again on return.
void extract_executable_screen(RunState& state);

} // namespace screenlift
