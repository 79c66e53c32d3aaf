#include "tests/support/expected_errors.h"

#include <cerrno>

namespace screenlift::testing {
namespace {

constexpr std::optional<ErrorCode> kNone;
constexpr ErrorCode kMemory = ErrorCode::OutOfMemory;
constexpr ErrorCode kNotFound = ErrorCode::FileNotFound;
constexpr ErrorCode kIo = ErrorCode::DeviceIoError;
constexpr ErrorCode kFull = ErrorCode::DiskFull;
constexpr ErrorCode kRecord = ErrorCode::BadRecordNumber;
constexpr ErrorCode kFiles = ErrorCode::TooManyFiles;
constexpr ErrorCode kNoDevice = ErrorCode::DeviceUnavailable;
constexpr ErrorCode kDenied = ErrorCode::PermissionDenied;
constexpr ErrorCode kNotReady = ErrorCode::DiskNotReady;
constexpr ErrorCode kMedia = ErrorCode::DiskMediaError;
constexpr ErrorCode kAccess = ErrorCode::PathFileAccessError;
constexpr ErrorCode kPath = ErrorCode::PathNotFound;

#define HOST_ERRNO(e) #e, e

// Refused access is "Path/File access error" everywhere. A missing path is
// "Path not found" at an open, "File not found" for a file just created or
// one to delete. A full medium leaves no room for another entry when a file
// is opened or created ("Too many files") and loses written data at a write
// or a close ("Disk full"). Opening for line output gives "Too many files"
// where binary access gives "Path/File access error". A read-only medium
// and a file held elsewhere are "Permission denied"; the device's own
// failures have their numbers whatever the step.
// clang-format off
const ExpectedErrors kTable[] = {
    //                      open       open       create     create
    //                      binary     output     binary     output     reopen     read       write      length     close      delete
    {HOST_ERRNO(EACCES),    {kAccess,  kAccess,   kAccess,   kAccess,   kAccess,   kAccess,   kAccess,   kAccess,   kAccess,   kAccess}},
    {HOST_ERRNO(EPERM),     {kAccess,  kAccess,   kAccess,   kAccess,   kNone,     kAccess,   kAccess,   kNone,     kAccess,   kAccess}},
    {HOST_ERRNO(EISDIR),    {kAccess,  kAccess,   kAccess,   kAccess,   kNone,     kAccess,   kAccess,   kNone,     kAccess,   kAccess}},
    {HOST_ERRNO(EBADF),     {kAccess,  kAccess,   kAccess,   kAccess,   kAccess,   kAccess,   kAccess,   kAccess,   kAccess,   kAccess}},
    {HOST_ERRNO(ENOENT),    {kPath,    kPath,     kPath,     kPath,     kNotFound, kAccess,   kAccess,   kAccess,   kAccess,   kNotFound}},
    {HOST_ERRNO(ENOTDIR),   {kPath,    kPath,     kPath,     kPath,     kNotFound, kNone,     kNone,     kNone,     kNone,     kNotFound}},
    {HOST_ERRNO(ENOSPC),    {kFiles,   kFiles,    kFiles,    kFiles,    kFiles,    kAccess,   kFull,     kRecord,   kFull,     kNotFound}},
    {HOST_ERRNO(EDQUOT),    {kNone,    kNone,     kFiles,    kFiles,    kNone,     kNone,     kFull,     kNone,     kFull,     kNone}},
    {HOST_ERRNO(EFBIG),     {kNone,    kNone,     kFiles,    kFiles,    kNone,     kNone,     kFull,     kNone,     kFull,     kNone}},
    {HOST_ERRNO(EROFS),     {kDenied,  kDenied,   kDenied,   kDenied,   kDenied,   kDenied,   kDenied,   kDenied,   kDenied,   kDenied}},
    {HOST_ERRNO(EBUSY),     {kDenied,  kDenied,   kDenied,   kDenied,   kDenied,   kDenied,   kDenied,   kDenied,   kDenied,   kAccess}},
    {HOST_ERRNO(ETXTBSY),   {kDenied,  kDenied,   kDenied,   kDenied,   kNone,     kDenied,   kDenied,   kDenied,   kDenied,   kAccess}},
    {HOST_ERRNO(EMFILE),    {kAccess,  kFiles,    kAccess,   kFiles,    kAccess,   kAccess,   kAccess,   kRecord,   kAccess,   kNotFound}},
    {HOST_ERRNO(ENFILE),    {kAccess,  kFiles,    kAccess,   kFiles,    kNone,     kNone,     kNone,     kNone,     kNone,     kNone}},
    {HOST_ERRNO(EIO),       {kIo,      kIo,       kIo,       kIo,       kIo,       kIo,       kIo,       kIo,       kIo,       kIo}},
    {HOST_ERRNO(ENOMEDIUM), {kNotReady, kNotReady, kNotReady, kNotReady, kNotReady, kNotReady, kNotReady, kNotReady, kNotReady, kNotReady}},
    {HOST_ERRNO(EMEDIUMTYPE), {kMedia, kMedia,    kMedia,    kMedia,    kMedia,    kMedia,    kMedia,    kMedia,    kMedia,    kMedia}},
    {HOST_ERRNO(ENXIO),     {kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice}},
    {HOST_ERRNO(ENOMEM),    {kMemory,  kMemory,   kMemory,   kMemory,   kNone,     kNone,     kNone,     kNone,     kNone,     kNone}},
    {HOST_ERRNO(EINVAL),    {kNone,    kNone,     kNone,     kNone,     kNone,     kRecord,   kRecord,   kRecord,   kNone,     kNone}},
    // Any errno the host table does not name.
    {HOST_ERRNO(EPROTO),    {kAccess,  kFiles,    kAccess,   kFiles,    kNone,     kAccess,   kAccess,   kRecord,   kAccess,   kNotFound}},
    {"Unknown", 4095,       {kAccess,  kFiles,    kAccess,   kFiles,    kNone,     kAccess,   kAccess,   kRecord,   kAccess,   kNotFound}},
    {"Refused", 0,          {kAccess,  kAccess,   kNone,     kNone,     kNone,     kNone,     kFull,     kNone,     kNone,     kAccess}},
};
// clang-format on

#undef HOST_ERRNO

} // namespace

std::span<const ExpectedErrors> expected_errors() {
    return kTable;
}

std::optional<ErrorCode> expected_error(HostStep step, int host_errno) {
    for (const ExpectedErrors& row : kTable) {
        if (row.host_errno == host_errno) {
            return row.at_step[static_cast<std::size_t>(step)];
        }
    }
    return std::nullopt;
}

} // namespace screenlift::testing
