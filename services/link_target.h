#pragma once

// Whether a symbolic link in an output's place may be replaced. Replacing
// one never writes through it, yet the link itself can be the system's: as
// root, `/dev/stdout` given as OUT is a link to `/proc/self/fd/1`, and a
// rename over it would leave a regular file where every later program
// expects its standard output.

#include "platform/os.h"

#include <string>

namespace screenlift {

// Why the symbolic link `name` is not replaced, as a phrase after its name
// ("a symbolic link to a device, not a regular file"), or "" when it may be:
// it leads nowhere or to a regular file, none of its links leads into /dev
// or /proc, the system's trees of devices and processes (by the text of an
// absolute link, and by where each link's target lies, whatever names lead
// there), and it does not lie in one of them itself. A link the host cannot
// follow or read is judged by what it can tell.
std::string refused_link(Os& os, const std::string& name);

} // namespace screenlift
