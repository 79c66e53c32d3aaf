#pragma once

#include "app/run_state.h"

namespace screenlift {

// Appends the two lines of a patch script entry to channel 4 for the screen
// just copied into `output_name`: "%patchfile $<hex> <output_name>" and " ".
// The number is the signature's 0-based offset less 512, less 10752 more for
// episodes 4 to 6, and less 512 more again for episode 4. Needs
// `scan_position` at the first screen byte.
void write_patch_entry(RunState& state);

} // namespace screenlift
