#pragma once

// What a host's errors say and how its names are built, the same for every
// caller above the platform layer on one system.

#include "platform/host_errno.h"

#include <string>
#include <string_view>

namespace screenlift {

// What an errno value that a host reported means, in words that are the same
// on every system: the C library's on POSIX, the GNU C library's words from a
// table on Windows.
std::string host_error_text(int error);

// Where the directory part of a name ends: a slash, and on Windows also a
// backslash or a drive's colon.
#ifdef _WIN32
inline constexpr std::string_view kDirectorySeparators = "/\\:";
#else
inline constexpr std::string_view kDirectorySeparators = "/";
#endif

} // namespace screenlift
