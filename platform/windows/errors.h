#pragma once

// How the Windows host speaks errno: each Win32 error code it can meet is
// given the errno value whose kind of failure it is, so that the one table of
// kinds above the platform layer (and every test that fails a call with an
// errno) serves both systems.

#include <cstdint>

namespace screenlift {

// Win32 codes that name no errno come back as this base plus the code: a
// failure of no known kind, whose text names the code.
inline constexpr int kWin32ErrorBase = 0x10000;

// The errno value of a Win32 error code (GetLastError).
int errno_from_win32(std::uint32_t code);

} // namespace screenlift
