#include "services/host_errors.h"

#include "platform/host_errno.h"

#include <array>
#include <utility>

namespace screenlift {

namespace {

// Every errno the host can give that means something here; any other one is
// FailureKind::Other.
constexpr std::array<std::pair<int, FailureKind>, 32> kHostFailures{{
    {EACCES, FailureKind::AccessRefused},
    {EPERM, FailureKind::AccessRefused},
    {EISDIR, FailureKind::AccessRefused},
    {EBADF, FailureKind::AccessRefused}, // a transfer the handle's access does not allow
    {ELOOP, FailureKind::AccessRefused}, // a link where a written file must be
    {EBUSY, FailureKind::HeldByOther},
    {ETXTBSY, FailureKind::HeldByOther},
    {EAGAIN, FailureKind::HeldByOther}, // a lock held elsewhere
    {EDEADLK, FailureKind::HeldByOther},
    {ENOLCK, FailureKind::HeldByOther},
    {ENOENT, FailureKind::MissingPath},
    {ENOTDIR, FailureKind::MissingPath},
    {ENOSPC, FailureKind::FullMedium},
    {EDQUOT, FailureKind::FullMedium},
    {EFBIG, FailureKind::FullMedium},
    {EROFS, FailureKind::WriteProtected},
    {EMFILE, FailureKind::OpenFileLimit},
    {ENFILE, FailureKind::OpenFileLimit},
    {ENOMEM, FailureKind::OutOfMemory},
    {ENAMETOOLONG, FailureKind::BadName},
    {EILSEQ, FailureKind::BadName},
    {EINVAL, FailureKind::BadPosition},
    {ESPIPE, FailureKind::BadPosition},
    {EOVERFLOW, FailureKind::BadPosition},
    {ENOMEDIUM, FailureKind::DeviceNotReady},
    {EMEDIUMTYPE, FailureKind::UnknownMedium},
    {ENXIO, FailureKind::NoDevice},
    {ENODEV, FailureKind::NoDevice},
    {EIO, FailureKind::DeviceFailure},
    {EREMOTEIO, FailureKind::DeviceFailure},
    {ESTALE, FailureKind::DeviceFailure},
    {ETIMEDOUT, FailureKind::DeviceFailure},
}};

// Rows in the order of FailureKind, columns in the order of HostStep.
constexpr std::size_t kKinds = static_cast<std::size_t>(FailureKind::Other) + 1;
constexpr std::size_t kSteps = static_cast<std::size_t>(HostStep::Delete) + 1;

constexpr ErrorCode kMemory = ErrorCode::OutOfMemory;
constexpr ErrorCode kNotFound = ErrorCode::FileNotFound;
constexpr ErrorCode kIo = ErrorCode::DeviceIoError;
constexpr ErrorCode kFull = ErrorCode::DiskFull;
constexpr ErrorCode kRecord = ErrorCode::BadRecordNumber;
constexpr ErrorCode kName = ErrorCode::BadFileName;
constexpr ErrorCode kFiles = ErrorCode::TooManyFiles;
constexpr ErrorCode kNoDevice = ErrorCode::DeviceUnavailable;
constexpr ErrorCode kDenied = ErrorCode::PermissionDenied;
constexpr ErrorCode kNotReady = ErrorCode::DiskNotReady;
constexpr ErrorCode kMedia = ErrorCode::DiskMediaError;
constexpr ErrorCode kAccess = ErrorCode::PathFileAccessError;
constexpr ErrorCode kPath = ErrorCode::PathNotFound;

// The error number of each kind of failure at each step. Opening for line
// output gives "Too many files" where binary access gives "Path/File access
// error". A full medium leaves no room for another entry when a file is
// opened or created, and loses written data when a write (or a close that
// reports it) fails. A file missing just after it was created is "File not
// found", as is a missing file to delete.
// clang-format off
constexpr std::array<std::array<ErrorCode, kSteps>, kKinds> kErrorTable{{
    //        open     open     create   create
    //        binary   output   binary   output   reopen   read     write    length   close    delete
    /* AccessRefused  */ {kAccess, kAccess, kAccess, kAccess, kAccess, kAccess, kAccess, kAccess, kAccess, kAccess},
    /* HeldByOther    */ {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kAccess},
    /* MissingPath    */ {kPath,   kPath,   kPath,   kPath,   kNotFound, kAccess, kAccess, kAccess, kAccess, kNotFound},
    /* FullMedium     */ {kFiles,  kFiles,  kFiles,  kFiles,  kFiles,  kAccess, kFull,   kRecord, kFull,   kNotFound},
    /* WriteProtected */ {kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied, kDenied},
    /* OpenFileLimit  */ {kAccess, kFiles,  kAccess, kFiles,  kAccess, kAccess, kAccess, kRecord, kAccess, kNotFound},
    /* OutOfMemory    */ {kMemory, kMemory, kMemory, kMemory, kMemory, kAccess, kAccess, kRecord, kAccess, kNotFound},
    /* BadName        */ {kName,   kName,   kName,   kName,   kName,   kAccess, kAccess, kRecord, kAccess, kName},
    /* BadPosition    */ {kAccess, kFiles,  kAccess, kFiles,  kAccess, kRecord, kRecord, kRecord, kAccess, kNotFound},
    /* DeviceNotReady */ {kNotReady, kNotReady, kNotReady, kNotReady, kNotReady, kNotReady, kNotReady, kNotReady, kNotReady, kNotReady},
    /* UnknownMedium  */ {kMedia,  kMedia,  kMedia,  kMedia,  kMedia,  kMedia,  kMedia,  kMedia,  kMedia,  kMedia},
    /* NoDevice       */ {kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice, kNoDevice},
    /* DeviceFailure  */ {kIo,     kIo,     kIo,     kIo,     kIo,     kIo,     kIo,     kIo,     kIo,     kIo},
    /* Other          */ {kAccess, kFiles,  kAccess, kFiles,  kAccess, kAccess, kAccess, kRecord, kAccess, kNotFound},
}};
// clang-format on

} // namespace

FailureKind failure_kind(int host_errno) {
    for (const auto& [error, kind] : kHostFailures) {
        if (error == host_errno) {
            return kind;
        }
    }
    return FailureKind::Other;
}

ErrorCode error_for(HostStep step, int host_errno) {
    return kErrorTable[static_cast<std::size_t>(failure_kind(host_errno))]
                      [static_cast<std::size_t>(step)];
}

void raise_host_failure(HostStep step, int host_errno, Site where) {
    raise_error(error_for(step, host_errno), HostFailure{step, host_errno}, where);
}

} // namespace screenlift
