#pragma once

// How a failed host call becomes a run-time error number: each errno is
// first sorted into a kind of failure, and the kind, together with the step
// of the file channel operation that met it, gives the number.

#include "services/run_error.h"

namespace screenlift {

enum class FailureKind {
    AccessRefused,  // a read-only file, a directory, no permission
    HeldByOther,    // a sharing or lock conflict
    MissingPath,    // the file or a directory on its path does not exist
    FullMedium,     // no room left on the medium
    WriteProtected, // a read-only file system
    OpenFileLimit,  // the process or system limit on open files
    OutOfMemory,    // no memory for the host's bookkeeping
    BadName,        // the host refuses the name itself
    BadPosition,    // the host refuses the file position
    DeviceNotReady, // no medium in the drive
    UnknownMedium,  // a medium the host cannot read
    NoDevice,       // the device does not exist
    DeviceFailure,  // any other failure of the device
    Other,
};

// The kind of an errno; FailureKind::Other for any the host table does not
// name.
FailureKind failure_kind(int host_errno);

// Whether an open for writing (for reading and writing, or for writing only)
// that failed with this errno may still succeed with less access: the file is
// read-only, lies on a read-only medium, or is a program being run.
bool less_access_may_open(int host_errno);

// The error number a failure of `kind` at `step` gives.
ErrorCode error_for(HostStep step, int host_errno);

// Raises the error that the failure maps to, with the failure as its cause.
[[noreturn]] void raise_host_failure(HostStep step, int host_errno, Site where);

} // namespace screenlift
