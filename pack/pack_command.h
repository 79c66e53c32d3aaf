#pragma once

// `screenlift pack IN OUT`: the way back from what the run lifts. A 1-bit
// BMP becomes a run-length picture, a bare 4000-byte text screen a text
// screen image, and OUT is replaced by the result.

#include "platform/os.h"

#include <span>
#include <string>

namespace screenlift {

// The largest input read: more than any picture the format can hold.
constexpr std::int64_t kMaxPackInputBytes = std::int64_t{1} << 30;

// Packs the file `input` into `output` on `os`. What the input is, is told by
// its content: a file that starts with "BM" and reads as a 1-bit BMP is a
// picture; otherwise a file of exactly 4000 bytes is a screen; anything else
// is refused. Every failure ends through `fail_command` naming the file, and
// `output` is then left as it was.
void pack_file(Os& os, const std::string& input, const std::string& output);

// The command line after the word "pack", on the real host. Returns the exit
// status; wrong use ends through `fail_usage`.
int pack_command(std::span<const std::string> args);

} // namespace screenlift
