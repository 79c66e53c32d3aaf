#pragma once

// `screenlift show`: a text screen in the terminal, or a text screen or a
// 1-bit BMP as a PNG picture.

#include "platform/os.h"

#include <span>
#include <string>

namespace screenlift {

// The largest FILE read: far more than any screen or BMP the run writes, and
// small enough that a picture of it fits in memory.
constexpr std::int64_t kMaxShownFileBytes = std::int64_t{16} * 1024 * 1024;

// `args` are the words after "show". Without --png the screen goes to
// standard output as terminal text; with --png OUT the picture replaces OUT
// (written beside it and renamed over it), and nothing else is written.
// Returns 0 when done; a bad FILE, a failed read or write ends through
// `fail_command` with nothing written, wrong use through `fail_usage`.
int run_show(Os& os, std::span<const std::string> args);

// run_show on the real host, in the current directory, for `main`.
int show_command(std::span<const std::string> args);

} // namespace screenlift
