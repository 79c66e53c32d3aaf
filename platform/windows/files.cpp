#include "platform/windows/windows_os.h"

#include "platform/windows/errors.h"
#include "platform/windows/host_parts.h"

#include <algorithm>

namespace screenlift {
using namespace windows;
namespace {

// A rename over a file that another program has open for a moment is tried
// this often, this many milliseconds apart: about a second in all.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenamePauseMs = 50;

wchar_t upper_ascii(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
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

// A transfer names its 0-based offset in the OVERLAPPED it is given, so a
// handle keeps no file position that two channels could share.
OVERLAPPED at_offset(std::uint64_t at) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
    position.OffsetHigh = static_cast<DWORD>(at >> 32U);
    return position;
}

} // namespace

namespace windows {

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

} // namespace windows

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

} // namespace screenlift
