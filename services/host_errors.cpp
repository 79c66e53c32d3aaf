#include "services/host_errors.h"

#include <array>
#include <cerrno>

namespace screenlift {

namespace {

enum class LessAccess { NoUse, MayOpen };

struct HostFailureRow {
    int host_errno;
    FailureKind kind;
    LessAccess less_access; // what an open for writing may do after it
};

// Every errno the host can give that means something here; any other one is
// FailureKind::Other, after which less access is no use.
constexpr std::array<HostFailureRow, 32> kHostFailures{{
    {EACCES, FailureKind::AccessRefused, LessAccess::MayOpen},
    {EPERM, FailureKind::AccessRefused, LessAccess::MayOpen},
    {EISDIR, FailureKind::AccessRefused, LessAccess::MayOpen},
    // A transfer the handle's access does not allow.
    {EBADF, FailureKind::AccessRefused, LessAccess::MayOpen},
    // A link where a written file must be.
    {ELOOP, FailureKind::AccessRefused, LessAccess::MayOpen},
    {EBUSY, FailureKind::HeldByOther, LessAccess::NoUse},
    // A program being run may be read, not written.
    {ETXTBSY, FailureKind::HeldByOther, LessAccess::MayOpen},
    {EAGAIN, FailureKind::HeldByOther, LessAccess::NoUse}, // a lock held elsewhere
    {EDEADLK, FailureKind::HeldByOther, LessAccess::NoUse},
    {ENOLCK, FailureKind::HeldByOther, LessAccess::NoUse},
    {ENOENT, FailureKind::MissingPath, LessAccess::NoUse},
    {ENOTDIR, FailureKind::MissingPath, LessAccess::NoUse},
    {ENOSPC, FailureKind::FullMedium, LessAccess::NoUse},
    {EDQUOT, FailureKind::FullMedium, LessAccess::NoUse},
    {EFBIG, FailureKind::FullMedium, LessAccess::NoUse},
    // A read-only medium (a CD image, a read-only mount) may be read.
    {EROFS, FailureKind::WriteProtected, LessAccess::MayOpen},
    {EMFILE, FailureKind::OpenFileLimit, LessAccess::NoUse},
    {ENFILE, FailureKind::OpenFileLimit, LessAccess::NoUse},
    {ENOMEM, FailureKind::OutOfMemory, LessAccess::NoUse},
    {ENAMETOOLONG, FailureKind::BadName, LessAccess::NoUse},
    {EILSEQ, FailureKind::BadName, LessAccess::NoUse},
    {EINVAL, FailureKind::BadPosition, LessAccess::NoUse},
    {ESPIPE, FailureKind::BadPosition, LessAccess::NoUse},
    {EOVERFLOW, FailureKind::BadPosition, LessAccess::NoUse},
    {ENOMEDIUM, FailureKind::DeviceNotReady, LessAccess::NoUse},
    {EMEDIUMTYPE, FailureKind::UnknownMedium, LessAccess::NoUse},
    {ENXIO, FailureKind::NoDevice, LessAccess::NoUse},
    {ENODEV, FailureKind::NoDevice, LessAccess::NoUse},
    {EIO, FailureKind::DeviceFailure, LessAccess::NoUse},
    {EREMOTEIO, FailureKind::DeviceFailure, LessAccess::NoUse},
    {ESTALE, FailureKind::DeviceFailure, LessAccess::NoUse},
    {ETIMEDOUT, FailureKind::DeviceFailure, LessAccess::NoUse},
}};

const HostFailureRow* find_row(int host_errno) {
    for (const HostFailureRow& row : kHostFailures) {
        if (row.host_errno == host_errno) {
            return &row;
        }
    }
    return nullptr;
}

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
    const HostFailureRow* row = find_row(host_errno);
    return row != nullptr ? row->kind : FailureKind::Other;
}

bool less_access_may_open(int host_errno) {
    const HostFailureRow* row = find_row(host_errno);
    return row != nullptr && row->less_access == LessAccess::MayOpen;
}

ErrorCode error_for(HostStep step, int host_errno) {
    return kErrorTable[static_cast<std::size_t>(failure_kind(host_errno))]
                      [static_cast<std::size_t>(step)];
}

void raise_host_failure(HostStep step, int host_errno, Site where) {
    raise_error(error_for(step, host_errno), HostFailure{step, host_errno}, where);
}

} // namespace screenlift
