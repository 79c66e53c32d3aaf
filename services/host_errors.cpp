#include "services/host_errors.h"

#include <cerrno>

namespace screenlift {

FailureKind failure_kind(int host_errno) {
    switch (host_errno) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF: // a transfer the handle's access does not allow
        return FailureKind::AccessRefused;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
        return FailureKind::HeldByOther;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return FailureKind::MissingPath;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FailureKind::FullMedium;
    case EROFS:
        return FailureKind::WriteProtected;
    case EMFILE:
    case ENFILE:
        return FailureKind::OpenFileLimit;
    case ENOMEM:
        return FailureKind::OutOfMemory;
    case ENAMETOOLONG:
    case EILSEQ:
        return FailureKind::BadName;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
        return FailureKind::BadPosition;
    case ENOMEDIUM:
        return FailureKind::DeviceNotReady;
    case EMEDIUMTYPE:
        return FailureKind::UnknownMedium;
    case ENXIO:
    case ENODEV:
        return FailureKind::NoDevice;
    case EIO:
    case EREMOTEIO:
    case ESTALE:
        return FailureKind::DeviceFailure;
    default:
        return FailureKind::Other;
    }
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
        if (step == HostStep::Write) {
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
