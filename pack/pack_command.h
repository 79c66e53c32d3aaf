#pragma once

// `screenlift pack IN OUT`: the way back from what the run lifts. A 1-bit
// BMP becomes a run-length picture, a bare 4000-byte text screen a text
// screen image, and OUT is replaced by the result.

#include "platform/os.h"

#include <cstdint>
#include <span>
#include <string>

namespace screenlift {

// The largest input read: the largest BMP whose rows can all get a run
// list (65535 pixels wide, so 8192 bytes a row, and 32765 rows, the most whose
// offset table leaves room below 65536 for a list), with room to spare for
// any header and palette. Anything larger cannot be packed, and is refused
// before it is read.
constexpr std::int64_t kMaxPackInputBytes = std::int64_t{8192} * 32765 + 65536;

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
