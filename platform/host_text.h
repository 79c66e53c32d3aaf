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

// Whether a name holds a colon past a drive letter with more after it
// ("X.BIN:stream"), which Windows takes for an alternate data stream of a
// file, not a file of its own; a colon that only ends the name is a
// device's, as in "NUL:". Never on POSIX, where a colon is a character like
// any other.
#ifdef _WIN32
constexpr bool names_a_stream(std::string_view name) {
    // A long path ("\\?\C:\...") names its drive after its prefix.
    if (name.starts_with("\\\\?\\") || name.starts_with("//?/")) {
        name.remove_prefix(4);
    }
    if (name.ends_with(':')) {
        name.remove_suffix(1);
    }
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const bool drive =
        colon == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return !drive || name.find(':', 2) != std::string_view::npos;
}
#else
constexpr bool names_a_stream(std::string_view /*name*/) {
    return false;
}
#endif

// Whether a file that may not be written may not be replaced either: on
// Windows the read-only attribute forbids both, on POSIX a rename over a
// file is the directory's to allow.
#ifdef _WIN32
inline constexpr bool kReplacingNeedsWriting = true;
#else
inline constexpr bool kReplacingNeedsWriting = false;
#endif

} // namespace screenlift
