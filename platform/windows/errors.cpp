#include "platform/windows/errors.h"

#include "platform/host_errno.h"

#include <array>
#include <utility>
#include <windows.h>

namespace screenlift {
namespace {

// Codes this system's headers do not name.
constexpr DWORD kStoppedOnSymlink = 681;   // ERROR_STOPPED_ON_SYMLINK
constexpr DWORD kDiskQuotaExceeded = 1295; // ERROR_DISK_QUOTA_EXCEEDED

// Every Win32 code the host can meet that means something here, with the
// errno of the same kind of failure; any other one is of no known kind.
constexpr std::array<std::pair<DWORD, int>, 55> kWin32Errors{{
    // Access refused.
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_ACCESS, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {kStoppedOnSymlink, ELOOP},
    // Held by another program.
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_USER_MAPPED_FILE, ETXTBSY},
    {ERROR_DRIVE_LOCKED, EBUSY},
    {ERROR_BUSY, EBUSY},
    // A missing path.
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    // A full medium, or a directory without room for another entry.
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_CANNOT_MAKE, ENOSPC},
    {kDiskQuotaExceeded, EDQUOT},
    {ERROR_FILE_TOO_LARGE, EFBIG},
    // A write-protected medium.
    {ERROR_WRITE_PROTECT, EROFS},
    // The limit on open files, and memory.
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_NO_SYSTEM_RESOURCES, ENOMEM},
    // Names and positions the host refuses.
    {ERROR_INVALID_NAME, EILSEQ},
    {ERROR_BAD_PATHNAME, EILSEQ},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_NEGATIVE_SEEK, EINVAL},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_SEEK_ON_DEVICE, ESPIPE},
    // The medium and the device.
    {ERROR_NOT_READY, ENOMEDIUM},
    {ERROR_UNRECOGNIZED_MEDIA, EMEDIUMTYPE},
    {ERROR_WRONG_DISK, EMEDIUMTYPE},
    {ERROR_INVALID_DRIVE, ENODEV},
    {ERROR_BAD_UNIT, ENODEV},
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_CRC, EIO},
    {ERROR_SEEK, EIO},
    {ERROR_SECTOR_NOT_FOUND, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_IO_DEVICE, EIO},
    {ERROR_NETNAME_DELETED, EREMOTEIO},
    // Conditions the callers tell apart by their errno.
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_NOT_SUPPORTED, ENOTSUP},
    {ERROR_INVALID_FUNCTION, ENOTSUP},
    {ERROR_OPERATION_ABORTED, EINTR},
}};

} // namespace

int errno_from_win32(std::uint32_t code) {
    for (const auto& [win32, error] : kWin32Errors) {
        if (win32 == code) {
            return error;
        }
    }
    return kWin32ErrorBase + static_cast<int>(code < 0x10000U ? code : 0xFFFFU);
}

} // namespace screenlift
