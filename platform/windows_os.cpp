#include "platform/windows_os.h"

#include "platform/error_texts.h"
#include "platform/host.h"
#include "platform/windows_errors.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <set>

// windows.h first: the headers of the parts of the API build on it.
#include <windows.h>

#include <shellapi.h>

namespace screenlift {
namespace {

// ReadFile and WriteFile take a 32-bit count: a larger transfer goes a
// gigabyte at a time.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30U;

// The numbers `pending_signal` gives, as on POSIX: Ctrl-C is SIGINT, closing
// the console is SIGHUP, the end of the session SIGTERM; Ctrl-Break has its
// own number in the Windows C library.
constexpr int kInterrupt = 2;
constexpr int kHangUp = 1;
constexpr int kTerminate = 15;
constexpr int kBreak = 21;

// The status a Windows program ends with after Ctrl-C.
constexpr UINT kControlCExit = 0xC000013AU;

// How long the console waits for its close handler before it ends the
// process itself (about 5 s): the run stops well within it.
constexpr DWORD kCloseWaitMs = 4500;

// The first request to end the process; 0 while none has come. Set by the
// console's handler thread, read by the run.
volatile LONG g_pending_signal = 0;
// Set with it, so that waits can end at once.
HANDLE g_stop_event = nullptr;

// The temporary file a second request removes before it ends the process,
// while one is held; the lock keeps the handler from reading it while the
// run creates, renames or removes it.
struct TemporaryLock {
    TemporaryLock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section{};
};
TemporaryLock g_temporary_lock;
std::wstring g_temporary_path;

// The console input mode to put back if a second request ends the process
// during the key wait.
volatile LONG g_input_mode_saved = 0;
DWORD g_saved_input_mode = 0;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A rename over a file that another program has open for a moment is tried
// this often, this many milliseconds apart: about a second in all.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenamePauseMs = 50;

OsResult failure(DWORD code) {
    return OsResult{0, errno_from_win32(code)};
}

OsResult last_failure() {
    return failure(GetLastError());
}

HANDLE as_handle(void* handle) {
    return static_cast<HANDLE>(handle);
}

bool to_wide(std::string_view text, std::wstring& out) {
    out.clear();
    if (text.empty()) {
        return true;
    }
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), size);
    return true;
}

// Bytes that are not UTF-8 become U+FFFD.
std::wstring to_wide_lossy(std::string_view text) {
    std::wstring out;
    if (text.empty()) {
        return out;
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    out.resize(static_cast<std::size_t>(std::max(size, 0)));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string to_utf8(std::wstring_view text) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(std::max(size, 0)));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

wchar_t upper_ascii(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Whether the last part of a path is a name Windows gives to a device in
// every directory (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, also with
// an extension or trailing blanks, and CONIN$ and CONOUT$). Opening one
// reaches the device, not a file.
bool is_device_name(std::wstring_view path) {
    // A device is named with a colon after it too, as in DOS ("NUL:").
    if (path.size() > 1 && path.back() == L':') {
        path.remove_suffix(1);
    }
    const std::size_t separator = path.find_last_of(L"/\\:");
    std::wstring_view name =
        separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) {
        name.remove_suffix(1);
    }
    std::wstring upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), upper_ascii);
    if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" ||
        upper == L"CONIN$" || upper == L"CONOUT$") {
        return true;
    }
    if (upper.size() != 4 ||
        (upper.compare(0, 3, L"COM") != 0 && upper.compare(0, 3, L"LPT") != 0)) {
        return false;
    }
    const wchar_t digit = upper[3];
    // The superscript digits one to three count as digits here too.
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
           digit == L'\u00B3';
}

bool is_absolute(std::wstring_view path) {
    return (!path.empty() && (path[0] == L'\\' || path[0] == L'/')) ||
           (path.size() >= 2 && path[1] == L':');
}

DWORD access_rights(Access access) {
    switch (access) {
    case Access::ReadWrite:
        return GENERIC_READ | GENERIC_WRITE;
    case Access::WriteOnly:
        return GENERIC_WRITE;
    case Access::ReadOnly:
        return GENERIC_READ;
    }
    return GENERIC_READ;
}

bool can_read_with(Access access) {
    return access != Access::WriteOnly;
}

bool can_write_with(Access access) {
    return access != Access::ReadOnly;
}

// The attributes of an open file and, for a reparse point, its tag.
struct Attributes {
    DWORD attributes = 0;
    DWORD tag = 0;
};

bool attributes_of(HANDLE handle, Attributes& out) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info) != 0) {
        out = Attributes{info.FileAttributes, info.ReparseTag};
        return true;
    }
    // Without the tag a reparse point counts as a link.
    BY_HANDLE_FILE_INFORMATION basic{};
    if (GetFileInformationByHandle(handle, &basic) == 0) {
        return false;
    }
    out = Attributes{basic.dwFileAttributes,
                     (basic.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                         ? static_cast<DWORD>(IO_REPARSE_TAG_SYMLINK)
                         : 0};
    return true;
}

// A symbolic link or a junction: a reparse point that names another place.
// Other reparse points (deduplicated or cloud files) are files.
bool is_link(const Attributes& info) {
    return (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(info.tag);
}

bool is_link(const WIN32_FIND_DATAW& found) {
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(found.dwReserved0);
}

// Opens a name for its metadata only, without reading or writing it.
HANDLE open_for_metadata(const std::wstring& path, bool follow_links) {
    return CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

FileIdentity identity_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) {
        return FileIdentity{0, 0, 0, errno_from_win32(GetLastError())};
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U) |
                            info.nFileIndexLow,
                        info.nNumberOfLinks, 0};
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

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

// The console's handler: the first request is noted for the run, which stops
// at its next file operation; a second one ends the process at once. When
// the console is closing, the system ends the process as soon as this
// returns, so the handler waits for the run to stop first.
BOOL WINAPI note_console_event(DWORD event) {
    int signal_number = 0;
    switch (event) {
    case CTRL_C_EVENT:
        signal_number = kInterrupt;
        break;
    case CTRL_BREAK_EVENT:
        signal_number = kBreak;
        break;
    case CTRL_CLOSE_EVENT:
        signal_number = kHangUp;
        break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        signal_number = kTerminate;
        break;
    default:
        return FALSE;
    }
    if (InterlockedCompareExchange(&g_pending_signal, signal_number, 0) != 0) {
        if (g_input_mode_saved != 0) {
            SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_saved_input_mode);
        }
        EnterCriticalSection(&g_temporary_lock.section);
        if (!g_temporary_path.empty()) {
            DeleteFileW(g_temporary_path.c_str());
        }
        TerminateProcess(GetCurrentProcess(), kControlCExit);
    }
    if (g_stop_event != nullptr) {
        SetEvent(g_stop_event);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(kCloseWaitMs);
    }
    return TRUE;
}

// The directories this process holds locks on. A mutex is owned by a
// thread, which takes it again at once; a second host in the same process
// must be refused as a second run is, as flock refuses a second open file.
std::set<std::wstring>& locks_held_here() {
    static std::set<std::wstring> held;
    return held;
}

// A transfer names its 0-based offset in the OVERLAPPED it is given, so a
// handle keeps no file position that two channels could share.
OVERLAPPED at_offset(std::uint64_t at) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
    position.OffsetHigh = static_cast<DWORD>(at >> 32U);
    return position;
}

std::string name_of_mutex(const FileIdentity& directory) {
    char text[80] = {};
    std::snprintf(text, sizeof text, "screenlift-run-%016llx-%016llx",
                  static_cast<unsigned long long>(directory.volume),
                  static_cast<unsigned long long>(directory.index));
    return text;
}

} // namespace

WindowsOs::WindowsOs(const std::string& directory) {
    std::wstring path;
    if (!to_wide(directory, path)) {
        m_directory_error = EILSEQ;
        return;
    }
    if (directory != ".") {
        m_prefix = path;
        if (!m_prefix.empty() && m_prefix.back() != L'\\' && m_prefix.back() != L'/') {
            m_prefix += L'\\';
        }
    }
    // Held without sharing deletion, so that the directory cannot be renamed
    // or removed while names are taken relative to it.
    m_directory = CreateFileW(path.empty() ? L"." : path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (m_directory == INVALID_HANDLE_VALUE) {
        m_directory = nullptr;
        m_directory_error = errno_from_win32(GetLastError());
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(as_handle(m_directory), &info) != 0 &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(as_handle(m_directory));
        m_directory = nullptr;
        m_directory_error = ENOTDIR;
    }
}

WindowsOs::~WindowsOs() {
    for (const OpenFile& file : m_open_files) {
        if (file.used && file.handle != nullptr) {
            CloseHandle(as_handle(file.handle));
        }
    }
    unlock_directory();
    if (m_directory != nullptr) {
        CloseHandle(as_handle(m_directory));
    }
}

bool WindowsOs::path_of(const std::string& name, std::wstring& path) const {
    std::wstring wide;
    if (!to_wide(name, wide)) {
        return false;
    }
    path = is_absolute(wide) ? wide : m_prefix + wide;
    return true;
}

// The lowest free slot; handles count from 3, past the standard ones, as
// POSIX descriptors do.
int WindowsOs::add_open_file(void* handle, Access access, Kind kind) {
    auto slot = std::find_if(m_open_files.begin(), m_open_files.end(),
                             [](const OpenFile& file) { return !file.used; });
    if (slot == m_open_files.end()) {
        slot = m_open_files.insert(m_open_files.end(), OpenFile{});
    }
    *slot = OpenFile{handle, access, kind, true};
    return static_cast<int>(slot - m_open_files.begin()) + 3;
}

WindowsOs::OpenFile* WindowsOs::find_open_file(int handle) {
    const int slot = handle - 3;
    if (slot < 0 || slot >= static_cast<int>(m_open_files.size()) ||
        !m_open_files[static_cast<std::size_t>(slot)].used) {
        return nullptr;
    }
    return &m_open_files[static_cast<std::size_t>(slot)];
}

OsResult WindowsOs::open_file(const std::string& name, Access access, Links links) {
    if (m_directory == nullptr) {
        return OsResult{0, m_directory_error};
    }
    std::wstring path;
    if (name.empty()) {
        return OsResult{0, ENOENT};
    }
    if (!path_of(name, path)) {
        return OsResult{0, EILSEQ};
    }
    if (is_device_name(path)) {
        return OsResult{add_open_file(nullptr, access, Kind::DeviceName), 0};
    }
    const DWORD no_follow = links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    HANDLE handle = CreateFileW(path.c_str(), access_rights(access), kShareAll, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | no_follow, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Another program holds the file without sharing writing (an
        // emulator running a game, a hex editor): it may still be read, as a
        // program being run may on Linux.
        if ((code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) &&
            access != Access::ReadOnly) {
            return OsResult{0, ETXTBSY};
        }
        // A directory opens only for reading, as on POSIX (and only with
        // backup semantics on Windows).
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (code != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return failure(code);
        }
        if (access != Access::ReadOnly) {
            return OsResult{0, EISDIR};
        }
        handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | no_follow, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return last_failure();
        }
    }
    Kind kind = Kind::File;
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        Attributes info;
        if (!attributes_of(handle, info)) {
            const OsResult failed = last_failure();
            CloseHandle(handle);
            return failed;
        }
        if (links == Links::Refuse && is_link(info)) {
            CloseHandle(handle);
            return OsResult{0, ELOOP};
        }
        if (links == Links::Refuse && (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // Not a link: the file's own data lies behind the reparse point.
            CloseHandle(handle);
            return open_file(name, access, Links::Follow);
        }
        if ((info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (access != Access::ReadOnly) {
                CloseHandle(handle);
                return OsResult{0, EISDIR};
            }
            kind = Kind::Directory;
        }
        break;
    }
    case FILE_TYPE_PIPE:
        kind = Kind::Pipe;
        break;
    default:
        kind = Kind::Character;
        break;
    }
    return OsResult{add_open_file(handle, access, kind), 0};
}

OsResult WindowsOs::create_file(const std::string& name) {
    if (m_directory == nullptr) {
        return OsResult{0, m_directory_error};
    }
    std::wstring path;
    if (name.empty()) {
        return OsResult{0, ENOENT};
    }
    if (!path_of(name, path)) {
        return OsResult{0, EILSEQ};
    }
    if (is_device_name(path)) {
        return OsResult{0, EEXIST};
    }
    // A name held by a link, also one that leads nowhere, is taken.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_failure();
    }
    return OsResult{add_open_file(handle, Access::WriteOnly, Kind::File), 0};
}

OsResult WindowsOs::close_file(int handle) {
    OpenFile* file = find_open_file(handle);
    if (file == nullptr) {
        return OsResult{0, EBADF};
    }
    // The slot is freed even when the close fails, as on POSIX.
    const HANDLE closing = as_handle(file->handle);
    *file = OpenFile{};
    if (closing != nullptr && CloseHandle(closing) == 0) {
        return last_failure();
    }
    return OsResult{};
}

OsResult WindowsOs::read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) {
    const OpenFile* file = find_open_file(handle);
    if (file == nullptr || !can_read_with(file->access)) {
        return OsResult{0, EBADF};
    }
    if (file->kind == Kind::Directory) {
        return OsResult{0, EISDIR};
    }
    if (file->kind != Kind::File) {
        return OsResult{0, ESPIPE};
    }
    if (offset < 0) {
        return OsResult{0, EINVAL};
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = static_cast<std::uint64_t>(offset) + done;
        OVERLAPPED position = at_offset(at);
        const auto chunk = static_cast<DWORD>(std::min(out.size() - done, kLargestTransfer));
        DWORD got = 0;
        if (ReadFile(as_handle(file->handle), out.data() + done, chunk, &got, &position) == 0) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) {
                break;
            }
            return failure(code);
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return OsResult{static_cast<std::int64_t>(done), 0};
}

OsResult WindowsOs::write_at(int handle, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    const OpenFile* file = find_open_file(handle);
    if (file == nullptr || !can_write_with(file->access)) {
        return OsResult{0, EBADF};
    }
    if (file->kind != Kind::File) {
        return OsResult{0, ESPIPE};
    }
    if (offset < 0) {
        return OsResult{0, EINVAL};
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t at = static_cast<std::uint64_t>(offset) + done;
        OVERLAPPED position = at_offset(at);
        const auto chunk = static_cast<DWORD>(std::min(bytes.size() - done, kLargestTransfer));
        DWORD put = 0;
        if (WriteFile(as_handle(file->handle), bytes.data() + done, chunk, &put, &position) == 0) {
            // The bytes that went out before the failure are counted with it.
            return OsResult{static_cast<std::int64_t>(done), errno_from_win32(GetLastError())};
        }
        if (put == 0) {
            break;
        }
        done += put;
    }
    return OsResult{static_cast<std::int64_t>(done), 0};
}

OsResult WindowsOs::truncate_file(int handle, std::int64_t length) {
    const OpenFile* file = find_open_file(handle);
    if (file == nullptr) {
        return OsResult{0, EBADF};
    }
    if (!can_write_with(file->access) || file->kind != Kind::File || length < 0) {
        return OsResult{0, EINVAL}; // as ftruncate answers
    }
    // Transfers name their offsets, so moving the file pointer here
    // disturbs nothing.
    LARGE_INTEGER end{};
    end.QuadPart = length;
    if (SetFilePointerEx(as_handle(file->handle), end, nullptr, FILE_BEGIN) == 0 ||
        SetEndOfFile(as_handle(file->handle)) == 0) {
        return last_failure();
    }
    return OsResult{};
}

OsResult WindowsOs::file_size(int handle) {
    const OpenFile* file = find_open_file(handle);
    if (file == nullptr) {
        return OsResult{0, EBADF};
    }
    if (file->kind != Kind::File) {
        return OsResult{0, 0};
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(as_handle(file->handle), &size) == 0) {
        return last_failure();
    }
    return OsResult{size.QuadPart, 0};
}

OsResult WindowsOs::remove_file(const std::string& name) {
    if (m_directory == nullptr) {
        return OsResult{0, m_directory_error};
    }
    std::wstring path;
    if (!path_of(name, path)) {
        return OsResult{0, EILSEQ};
    }
    if (is_device_name(path)) {
        return OsResult{0, EACCES};
    }
    // A link is removed itself, whatever it leads to; a link to a directory
    // is a directory entry on Windows.
    if (DeleteFileW(path.c_str()) != 0) {
        return OsResult{};
    }
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            RemoveDirectoryW(path.c_str()) != 0) {
            return OsResult{};
        }
        return OsResult{0, EISDIR};
    }
    return failure(code);
}

OsResult WindowsOs::can_write(const std::string& name) {
    if (m_directory == nullptr) {
        return OsResult{0, m_directory_error};
    }
    std::wstring path;
    if (!path_of(name, path)) {
        return OsResult{0, EILSEQ};
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last_failure();
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return OsResult{0, 0};
    }
    // What the file's access control list allows: an open for writing that
    // neither changes nor truncates it.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_DATA, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return OsResult{1, 0};
    }
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) {
        return OsResult{0, 0};
    }
    // Held by another program: writable for all that is known.
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
        return OsResult{1, 0};
    }
    return failure(code);
}

DirectoryListing WindowsOs::list_directory() {
    DirectoryListing listing;
    if (m_directory == nullptr) {
        listing.error = m_directory_error;
        return listing;
    }
    const std::wstring pattern = m_prefix + L"*";
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        listing.error = errno_from_win32(GetLastError());
        return listing;
    }
    do {
        DirectoryEntry entry{to_utf8(found.cFileName), EntryKind::Regular, is_link(found)};
        if (entry.is_link) {
            // What the link leads to; one that leads nowhere holds nothing.
            const HANDLE target = open_for_metadata(m_prefix + found.cFileName, true);
            BY_HANDLE_FILE_INFORMATION info{};
            if (target == INVALID_HANDLE_VALUE || GetFileInformationByHandle(target, &info) == 0) {
                entry.kind = EntryKind::Missing;
            } else {
                entry.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                 ? EntryKind::Directory
                                 : EntryKind::Regular;
            }
            if (target != INVALID_HANDLE_VALUE) {
                CloseHandle(target);
            }
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            entry.kind = EntryKind::Directory;
        }
        listing.entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found) != 0);
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) {
        listing.error = errno_from_win32(code);
    }
    FindClose(search);
    return listing;
}

OsResult WindowsOs::file_type(int handle) {
    const OpenFile* file = find_open_file(handle);
    if (file == nullptr) {
        return OsResult{0, EBADF};
    }
    FileType type = FileType::Regular;
    switch (file->kind) {
    case Kind::File:
        type = FileType::Regular;
        break;
    case Kind::Directory:
        type = FileType::Directory;
        break;
    case Kind::Pipe:
        type = FileType::Fifo;
        break;
    case Kind::Character:
    case Kind::DeviceName:
        type = FileType::CharacterDevice;
        break;
    }
    return OsResult{static_cast<std::int64_t>(type), 0};
}

OsResult WindowsOs::sync_file(int handle) {
    const OpenFile* file = find_open_file(handle);
    if (file == nullptr) {
        return OsResult{0, EBADF};
    }
    if (file->kind != Kind::File) {
        return OsResult{0, EINVAL};
    }
    // Windows flushes only what a handle may write; a handle that may not
    // has nothing of its own to flush.
    if (!can_write_with(file->access)) {
        return OsResult{};
    }
    return FlushFileBuffers(as_handle(file->handle)) != 0 ? OsResult{} : last_failure();
}

OsResult WindowsOs::rename_file(const std::string& from, const std::string& to) {
    if (m_directory == nullptr) {
        return OsResult{0, m_directory_error};
    }
    std::wstring from_path;
    std::wstring to_path;
    if (!path_of(from, from_path) || !path_of(to, to_path)) {
        return OsResult{0, EILSEQ};
    }
    if (is_device_name(to_path)) {
        return OsResult{0, EACCES};
    }
    // A file with the read-only attribute is not replaced, though some
    // file systems would let the rename through.
    if (const DWORD target = GetFileAttributesW(to_path.c_str());
        target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_READONLY) != 0 &&
        (target & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return OsResult{0, EACCES};
    }
    // The rename is on the medium when the call returns. While another
    // program, or another run of this one, has the target open for a moment
    // (to read it, to scan it), Windows refuses the rename: it is tried
    // again for about a second before the refusal counts.
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        if (MoveFileExW(from_path.c_str(), to_path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return OsResult{};
        }
        code = GetLastError();
        if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) {
            break;
        }
        const DWORD now = GetFileAttributesW(to_path.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            break;
        }
        if (attempt + 1 < kRenameAttempts) {
            Sleep(kRenamePauseMs);
        }
    }
    const DWORD attributes = GetFileAttributesW(to_path.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return OsResult{0, EISDIR};
    }
    return failure(code);
}

OsResult WindowsOs::name_type(const std::string& name) {
    if (m_directory == nullptr) {
        return OsResult{0, m_directory_error};
    }
    std::wstring path;
    if (!path_of(name, path)) {
        return OsResult{0, EILSEQ};
    }
    if (is_device_name(path)) {
        return OsResult{static_cast<std::int64_t>(FileType::CharacterDevice), 0};
    }
    const HANDLE handle = open_for_metadata(path, false);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_failure();
    }
    Attributes info;
    FileType type = FileType::Regular;
    const DWORD kind = GetFileType(handle);
    const bool known = attributes_of(handle, info);
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (kind == FILE_TYPE_PIPE) {
        type = FileType::Fifo;
    } else if (kind != FILE_TYPE_DISK) {
        type = FileType::CharacterDevice;
    } else if (!known) {
        return failure(code);
    } else if (is_link(info)) {
        type = FileType::SymbolicLink;
    } else if ((info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        type = FileType::Directory;
    }
    return OsResult{static_cast<std::int64_t>(type), 0};
}

OsResult WindowsOs::target_type(const std::string& name) {
    if (m_directory == nullptr) {
        return OsResult{0, m_directory_error};
    }
    std::wstring path;
    if (!path_of(name, path)) {
        return OsResult{0, EILSEQ};
    }
    if (is_device_name(path)) {
        return OsResult{static_cast<std::int64_t>(FileType::CharacterDevice), 0};
    }
    const HANDLE handle = open_for_metadata(path, true);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_failure();
    }
    Attributes info;
    FileType type = FileType::Regular;
    const DWORD kind = GetFileType(handle);
    const bool known = attributes_of(handle, info);
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (kind == FILE_TYPE_PIPE) {
        type = FileType::Fifo;
    } else if (kind != FILE_TYPE_DISK) {
        type = FileType::CharacterDevice;
    } else if (!known) {
        return failure(code);
    } else if ((info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        type = FileType::Directory;
    }
    return OsResult{static_cast<std::int64_t>(type), 0};
}

// A reparse point's target is not read: Windows has no trees of the
// system's own behind a link that a name here must stay out of.
LinkText WindowsOs::read_link(const std::string& /*name*/) {
    return LinkText{"", EINVAL};
}

OsResult WindowsOs::sync_directory(const std::string& name) {
    if (m_directory == nullptr) {
        return OsResult{0, m_directory_error};
    }
    std::wstring path;
    if (!path_of(name, path)) {
        return OsResult{0, EILSEQ};
    }
    if (name == ".") {
        path = m_prefix.empty() ? L"." : m_prefix;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last_failure();
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return OsResult{0, ENOTDIR};
    }
    // A directory's entries are flushed through a handle that may write it.
    // While another program (another `pack` renaming into it) keeps it from
    // being opened so, the open is tried again, as a rename is; one that
    // stays refused loses nothing, since every rename into the folder was
    // written through before its call returned.
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kRenameAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
        handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION) {
                return failure(code);
            }
            if (attempt + 1 == kRenameAttempts) {
                return OsResult{};
            }
            Sleep(kRenamePauseMs);
        }
    }
    const bool flushed = FlushFileBuffers(handle) != 0;
    const DWORD code = GetLastError();
    CloseHandle(handle);
    return flushed ? OsResult{} : failure(code);
}

OsResult WindowsOs::create_temporary(const std::string& name) {
    std::wstring path;
    if (!path_of(name, path)) {
        return OsResult{0, EILSEQ};
    }
    EnterCriticalSection(&g_temporary_lock.section);
    const OsResult created = create_file(name);
    if (created.ok()) {
        g_temporary_path = path;
    }
    LeaveCriticalSection(&g_temporary_lock.section);
    return created;
}

OsResult WindowsOs::rename_temporary(const std::string& from, const std::string& to) {
    EnterCriticalSection(&g_temporary_lock.section);
    const OsResult renamed = rename_file(from, to);
    if (renamed.ok()) {
        g_temporary_path.clear();
    }
    LeaveCriticalSection(&g_temporary_lock.section);
    return renamed;
}

OsResult WindowsOs::remove_temporary(const std::string& name) {
    EnterCriticalSection(&g_temporary_lock.section);
    const OsResult removed = remove_file(name);
    g_temporary_path.clear();
    LeaveCriticalSection(&g_temporary_lock.section);
    return removed;
}

FileIdentity WindowsOs::identify_file(const std::string& name) {
    if (m_directory == nullptr) {
        return FileIdentity{0, 0, 0, m_directory_error};
    }
    std::wstring path;
    if (!path_of(name, path)) {
        return FileIdentity{0, 0, 0, EILSEQ};
    }
    if (is_device_name(path)) {
        return FileIdentity{0, 0, 0, ENXIO};
    }
    const HANDLE handle = open_for_metadata(path, true);
    if (handle == INVALID_HANDLE_VALUE) {
        return FileIdentity{0, 0, 0, errno_from_win32(GetLastError())};
    }
    const FileIdentity identity = identity_of(handle);
    CloseHandle(handle);
    return identity;
}

FileIdentity WindowsOs::identify_handle(int handle) {
    const OpenFile* file = find_open_file(handle);
    if (file == nullptr) {
        return FileIdentity{0, 0, 0, EBADF};
    }
    if (file->kind == Kind::DeviceName) {
        return FileIdentity{0, 0, 0, ENXIO};
    }
    return identity_of(as_handle(file->handle));
}

OsResult WindowsOs::lock_directory(LockWait wait) {
    if (m_directory == nullptr) {
        return OsResult{0, m_directory_error};
    }
    if (m_lock != nullptr) {
        return OsResult{};
    }
    // A directory handle takes no byte-range lock, so the lock is a mutex
    // named after the directory's identity, in every session of the machine
    // where the system lets one be made there.
    const FileIdentity directory = identity_of(as_handle(m_directory));
    if (!directory.ok()) {
        return OsResult{0, directory.error};
    }
    std::wstring name;
    to_wide(name_of_mutex(directory), name);
    if (locks_held_here().count(name) != 0) {
        if (wait == LockWait::No) {
            return OsResult{0, EWOULDBLOCK};
        }
        // Only a request to end the process can end this wait: the holder
        // is this very thread.
        if (g_stop_event != nullptr) {
            WaitForSingleObject(g_stop_event, INFINITE);
        }
        return OsResult{0, EINTR};
    }
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
    if (mutex == nullptr) {
        mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    }
    if (mutex == nullptr) {
        return last_failure();
    }
    DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_TIMEOUT && wait == LockWait::Yes) {
        // A request to end the process is how the user gives up (EINTR).
        const HANDLE events[] = {mutex, g_stop_event};
        waited = g_pending_signal != 0 ? WAIT_OBJECT_0 + 1
                                       : WaitForMultipleObjects(g_stop_event != nullptr ? 2 : 1,
                                                                events, FALSE, INFINITE);
        if (waited == WAIT_OBJECT_0 + 1) {
            CloseHandle(mutex);
            return OsResult{0, EINTR};
        }
    }
    // One that a run left behind by ending without letting go of it is
    // taken over (WAIT_ABANDONED): its run is over.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        m_lock = mutex;
        m_lock_name = name;
        locks_held_here().insert(name);
        return OsResult{};
    }
    const OsResult result = waited == WAIT_TIMEOUT ? OsResult{0, EWOULDBLOCK} : last_failure();
    CloseHandle(mutex);
    return result;
}

void WindowsOs::unlock_directory() {
    if (m_lock != nullptr) {
        ReleaseMutex(as_handle(m_lock));
        CloseHandle(as_handle(m_lock));
        m_lock = nullptr;
        locks_held_here().erase(m_lock_name);
    }
}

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
    // No echo and no line editing: one key press is the answer. Ctrl-C stays
    // a request to end the process.
    SetConsoleMode(input, (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT)) |
                              ENABLE_PROCESSED_INPUT);

    const HANDLE events[] = {input, g_stop_event};
    const DWORD count = g_stop_event != nullptr ? 2 : 1;
    bool stopped = g_pending_signal != 0;
    if (!stopped && g_stop_event != nullptr) {
        stopped = WaitForSingleObject(g_stop_event, static_cast<DWORD>(std::max(pause_ms, 0))) ==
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
        end_by_signal(g_pending_signal);
    }
}

int WindowsOs::pending_signal() {
    return static_cast<int>(g_pending_signal);
}

void WindowsOs::end_by_signal(int /*signal_number*/) {
    // Every request to end ends as Ctrl-C does, so that the parent sees the
    // status it knows for it.
    ExitProcess(kControlCExit);
}

void prepare_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return words;
    }
    for (int i = 1; i < count; ++i) {
        words.push_back(to_utf8(wide[i]));
    }
    LocalFree(static_cast<HLOCAL>(wide));
    return words;
}

void prepare_process() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

int change_directory(const std::string& directory) {
    std::wstring path;
    if (!to_wide(directory, path)) {
        return EILSEQ;
    }
    if (path.empty()) {
        return ENOENT;
    }
    // Windows would take a device name (NUL, CON:) for some directory.
    if (is_device_name(path)) {
        return ENODEV;
    }
    if (SetCurrentDirectoryW(path.c_str()) != 0) {
        return 0;
    }
    const DWORD code = GetLastError();
    // A name that leads to a file, not a directory.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return ENOTDIR;
    }
    return errno_from_win32(code);
}

void note_ending_signals() {
    if (g_stop_event == nullptr) {
        g_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(note_console_event, TRUE);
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
