#pragma once

// The error each failure of the host is expected to give at each step of a
// file channel operation, by errno: the one table that the host error test
// checks the mapping against and the fault sweep checks every report of a
// failing run against.

#include "services/run_error.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace screenlift::testing {

constexpr std::size_t kHostSteps = static_cast<std::size_t>(HostStep::Delete) + 1;

struct ExpectedErrors {
    const char* errno_name;
    // 0 stands for a call that worked but whose answer refused the step (a
    // write the medium took only part of, a name that is no regular file, a
    // file that may not be deleted).
    int host_errno;
    // By HostStep; none where no run meets it and nothing is decided.
    std::array<std::optional<ErrorCode>, kHostSteps> at_step;
};

std::span<const ExpectedErrors> expected_errors();

// The error the table gives for `host_errno` at `step`, or none.
std::optional<ErrorCode> expected_error(HostStep step, int host_errno);

} // namespace screenlift::testing
