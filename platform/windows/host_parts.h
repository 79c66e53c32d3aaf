#pragma once

// What the parts of the Windows host share. Only the platform layer sees
// windows.h.

#include "platform/os.h"
#include "platform/windows/errors.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <windows.h>

namespace screenlift::windows {

// ReadFile and WriteFile take a 32-bit count: a larger transfer goes a
// gigabyte at a time.
inline constexpr std::size_t kLargestTransfer = std::size_t{1} << 30U;

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The status a Windows program ends with after Ctrl-C.
inline constexpr UINT kControlCExit = 0xC000013AU;

// The failure of a Win32 error code, and of the calling thread's last one.
inline OsResult failure(DWORD code) {
    return OsResult{0, errno_from_win32(code)};
}
inline OsResult last_failure() {
    return failure(GetLastError());
}

inline HANDLE as_handle(void* handle) {
    return static_cast<HANDLE>(handle);
}

// UTF-8 and UTF-16 (wide_text.cpp). `to_wide` is false for text that is not
// UTF-8; `to_wide_lossy` makes such bytes U+FFFD.
bool to_wide(std::string_view text, std::wstring& out);
std::wstring to_wide_lossy(std::string_view text);
std::string to_utf8(std::wstring_view text);

// Which file an open handle is (files.cpp).
FileIdentity identity_of(HANDLE handle);

// Whether the last part of a path is a name Windows gives to a device in
// every directory, such as NUL or CON: (files.cpp).
bool is_device_name(std::wstring_view path);

// Whether a standard handle is a console (console.cpp).
bool is_console(HANDLE handle);
// Whether the console is this process's alone and is held at the end: one
// process on it, standard input on it, and no key waited for yet.
bool console_is_own(DWORD processes, bool input_is_console, bool key_waited);
// Puts back the console input mode that the key wait changed, if it is
// waiting; for the console's handler, when a second request ends the
// process during the wait (console.cpp).
void put_back_input_mode();

// The event set with the first request to end the process, so that waits
// can end at once; nullptr until the requests are noted (signals.cpp).
HANDLE stop_event();

} // namespace screenlift::windows
