#include "services/host_errors.h"

#include <array>
#include <cerrno>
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
    const bool opening = step == HostStep::OpenBinary || step == HostStep::OpenOutput ||
                         step == HostStep::CreateBinary || step == HostStep::CreateOutput;
    const bool for_output = step == HostStep::OpenOutput || step == HostStep::CreateOutput;
    // What an opening step gives for a failure that no row below names.
    const ErrorCode open_other =
        for_output ? ErrorCode::TooManyFiles : ErrorCode::PathFileAccessError;

    switch (failure_kind(host_errno)) {
    // Failures of the medium itself give the same number at every step.
    case FailureKind::WriteProtected:
        return ErrorCode::PermissionDenied;
    case FailureKind::DeviceNotReady:
        return ErrorCode::DiskNotReady;
    case FailureKind::UnknownMedium:
        return ErrorCode::DiskMediaError;
    case FailureKind::NoDevice:
        return ErrorCode::DeviceUnavailable;
    case FailureKind::DeviceFailure:
        return ErrorCode::DeviceIoError;

    case FailureKind::HeldByOther:
        return step == HostStep::Delete ? ErrorCode::PathFileAccessError
                                        : ErrorCode::PermissionDenied;
    case FailureKind::AccessRefused:
        return ErrorCode::PathFileAccessError;
    case FailureKind::MissingPath:
        if (opening) {
            return ErrorCode::PathNotFound;
        }
        return step == HostStep::Delete ? ErrorCode::FileNotFound : ErrorCode::PathFileAccessError;
    case FailureKind::FullMedium:
        if (opening) {
            return ErrorCode::TooManyFiles; // no room for another entry
        }
        // A close that reports a full medium (as network file systems do)
        // has lost written data just as a short write has.
        if (step == HostStep::Write || step == HostStep::Close) {
            return ErrorCode::DiskFull;
        }
        break;
    case FailureKind::OutOfMemory:
        if (opening) {
            return ErrorCode::OutOfMemory;
        }
        break;
    case FailureKind::BadName:
        if (opening || step == HostStep::Delete) {
            return ErrorCode::BadFileName;
        }
        break;
    case FailureKind::BadPosition:
    case FailureKind::OpenFileLimit:
    case FailureKind::Other:
        break;
    }

    if (opening) {
        return open_other;
    }
    switch (step) {
    case HostStep::Length:
        return ErrorCode::BadRecordNumber;
    case HostStep::Delete:
        return ErrorCode::FileNotFound;
    case HostStep::Read:
    case HostStep::Write:
        return failure_kind(host_errno) == FailureKind::BadPosition
                   ? ErrorCode::BadRecordNumber
                   : ErrorCode::PathFileAccessError;
    default:
        return ErrorCode::PathFileAccessError;
    }
}

} // namespace screenlift
