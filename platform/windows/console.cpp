#include "platform/windows/windows_os.h"

#include "platform/ending_requests.h"
#include "platform/error_texts.h"
#include "platform/host.h"
#include "platform/windows/errors.h"
#include "platform/windows/host_parts.h"

#include <algorithm>
#include <cstdio>

namespace screenlift {
using namespace windows;
namespace {

// The console input mode to put back if a second request ends the process
// during the key wait.
volatile LONG g_input_mode_saved = 0;
DWORD g_saved_input_mode = 0;
// Whether wait_for_key has waited for a key, so that the console is not held
// a second time at the end.
bool g_key_waited = false;

// Every byte to a standard handle that is no console (value: the count); a
// write that takes nothing counts as a full medium.
OsResult write_fully(HANDLE handle, std::span<const std::uint8_t> bytes) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return OsResult{0, EBADF};
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size() - done, kLargestTransfer));
        DWORD put = 0;
        if (WriteFile(handle, bytes.data() + done, chunk, &put, nullptr) == 0) {
            return last_failure();
        }
        if (put == 0) {
            return OsResult{0, ENOSPC};
        }
        done += put;
    }
    return OsResult{static_cast<std::int64_t>(done), 0};
}

// Text to a console as UTF-16, with the console's virtual-terminal
// processing on for the write (so that the clearing and show's colours are
// read as control sequences), and the mode put back afterwards.
OsResult write_to_console(HANDLE console, std::string_view text) {
    DWORD mode = 0;
    GetConsoleMode(console, &mode);
    const bool terminal_on = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                             SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT |
                                                         ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    const std::wstring wide = to_wide_lossy(text);
    std::size_t done = 0;
    OsResult result{static_cast<std::int64_t>(text.size()), 0};
    while (done < wide.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        DWORD put = 0;
        if (WriteConsoleW(console, wide.data() + done, chunk, &put, nullptr) == 0 || put == 0) {
            result = last_failure();
            break;
        }
        done += put;
    }
    if (terminal_on && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
        SetConsoleMode(console, mode);
    }
    return result;
}

// How many bytes at the end of `bytes` begin a UTF-8 character that the
// next write completes.
std::size_t cut_character_bytes(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(size, 3); ++back) {
        const std::uint8_t byte = bytes[size - back];
        if ((byte & 0xC0U) == 0x80U) {
            continue; // a continuation byte: look further back
        }
        std::size_t length = 1;
        if ((byte & 0xE0U) == 0xC0U) {
            length = 2;
        } else if ((byte & 0xF0U) == 0xE0U) {
            length = 3;
        } else if ((byte & 0xF8U) == 0xF0U) {
            length = 4;
        }
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

namespace windows {

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

bool console_is_own(DWORD processes, bool input_is_console, bool key_waited) {
    return processes == 1 && input_is_console && !key_waited;
}

void put_back_input_mode() {
    if (g_input_mode_saved != 0) {
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_saved_input_mode);
    }
}

} // namespace windows

bool WindowsOs::output_is_terminal() {
    return is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool WindowsOs::input_is_terminal() {
    return is_console(GetStdHandle(STD_INPUT_HANDLE));
}

OsResult WindowsOs::write_standard_output(std::span<const std::uint8_t> bytes) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!is_console(output)) {
        return write_fully(output, bytes);
    }
    std::string text = std::move(m_console_carry);
    m_console_carry.clear();
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t cut =
        cut_character_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    m_console_carry = text.substr(text.size() - cut);
    text.resize(text.size() - cut);
    const OsResult written = write_to_console(output, text);
    return written.ok() ? OsResult{static_cast<std::int64_t>(bytes.size()), 0} : written;
}

void WindowsOs::write_console(std::span<const std::uint8_t> bytes) {
    // A closed or broken standard output: the bytes are dropped.
    write_standard_output(bytes);
}

OsResult WindowsOs::write_output(std::span<const std::uint8_t> bytes) {
    return write_standard_output(bytes);
}

void WindowsOs::write_error(std::string_view text) {
    write_standard_error(text);
}

bool WindowsOs::error_is_output() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE || error == nullptr ||
        error == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (output == error || (is_console(output) && is_console(error))) {
        return true;
    }
    const FileIdentity out = identity_of(output);
    const FileIdentity err = identity_of(error);
    return GetFileType(output) == GetFileType(error) && out.same_file(err) && out.index != 0;
}

std::int64_t WindowsOs::now_ms() {
    return static_cast<std::int64_t>(GetTickCount64());
}

std::string WindowsOs::local_date() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[16] = {};
    std::snprintf(text, sizeof text, "%04u%02u%02u", static_cast<unsigned>(now.wYear) % 10000U,
                  static_cast<unsigned>(now.wMonth) % 100U, static_cast<unsigned>(now.wDay) % 100U);
    return text;
}

void WindowsOs::wait_for_key(int pause_ms) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (GetConsoleMode(input, &saved) == 0) {
        return;
    }
    g_saved_input_mode = saved;
    g_input_mode_saved = 1;
    g_key_waited = true;
    // No echo and no line editing: one key press is the answer. Ctrl-C stays
    // a request to end the process.
    SetConsoleMode(input, (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT)) |
                              ENABLE_PROCESSED_INPUT);

    const HANDLE events[] = {input, stop_event()};
    const DWORD count = stop_event() != nullptr ? 2 : 1;
    bool stopped = process_ending_requests().pending() != 0;
    if (!stopped && stop_event() != nullptr) {
        stopped = WaitForSingleObject(stop_event(), static_cast<DWORD>(std::max(pause_ms, 0))) ==
                  WAIT_OBJECT_0;
    } else if (!stopped) {
        Sleep(static_cast<DWORD>(std::max(pause_ms, 0)));
    }
    FlushConsoleInputBuffer(input);
    while (!stopped) {
        const DWORD waited = WaitForMultipleObjects(count, events, FALSE, INFINITE);
        if (waited != WAIT_OBJECT_0) {
            stopped = waited == WAIT_OBJECT_0 + 1;
            break;
        }
        INPUT_RECORD record{};
        DWORD got = 0;
        if (ReadConsoleInputW(input, &record, 1, &got) == 0) {
            break;
        }
        if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0) {
            break;
        }
    }

    SetConsoleMode(input, saved);
    g_input_mode_saved = 0;
    if (stopped) {
        // As a signal would end the wait on POSIX: the process ends by it.
        end_by_signal(process_ending_requests().pending());
    }
}

std::string host_error_text(int error) {
    if (error >= kWin32ErrorBase) {
        return "Windows error " + std::to_string(error - kWin32ErrorBase);
    }
    return text_of_error(error);
}

bool standard_error_is_terminal() {
    return is_console(GetStdHandle(STD_ERROR_HANDLE));
}

void WindowsOs::hold_own_console() {
    // Room for two: a second process on the console (the shell that started
    // this one) is all it takes to share it.
    DWORD processes[2] = {};
    const DWORD count = GetConsoleProcessList(processes, 2);
    DWORD mode = 0;
    const bool input_is_console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    if (!console_is_own(count, input_is_console, g_key_waited)) {
        return;
    }
    write_standard_error("Press any key to close this window\n");
    wait_for_key(0);
}

std::optional<std::string> WindowsOs::environment_variable(const std::string& name) {
    std::wstring wide_name;
    if (!to_wide(name, wide_name)) {
        return std::nullopt;
    }
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                  static_cast<DWORD>(value.size()));
        if (got == 0) {
            // An empty value is set; a missing one is not.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (got < value.size()) {
            value.resize(got);
            return to_utf8(value);
        }
        value.resize(got);
    }
}

void write_standard_error(std::string_view text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (is_console(error)) {
        write_to_console(error, text);
    } else {
        write_fully(error, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
}

int write_standard_output_text(std::string_view text) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (is_console(output)) {
        return write_to_console(output, text).error;
    }
    return write_fully(output, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})
        .error;
}

// Every write to standard output went out whole or failed at once; a
// handle's close tells nothing more.
int close_standard_output() {
    return 0;
}

} // namespace screenlift
