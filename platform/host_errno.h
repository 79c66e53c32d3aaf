#pragma once

// The errno values that hosts report, under the same names on every system.
// A C library that lacks one of the names the tool sorts failures by gets it
// here, with a value of its own that no errno of that library takes.

#include <cerrno>

#ifndef ENOMEDIUM
#define ENOMEDIUM 1001 // no medium in the drive
#endif
#ifndef EMEDIUMTYPE
#define EMEDIUMTYPE 1002 // a medium the host cannot read
#endif
#ifndef EREMOTEIO
#define EREMOTEIO 1003 // a remote device failed
#endif
#ifndef ESTALE
#define ESTALE 1004 // a network file that is gone
#endif
#ifndef EDQUOT
#define EDQUOT 1005 // the user's share of the medium is used up
#endif
