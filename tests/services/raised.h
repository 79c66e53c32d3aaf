#pragma once

// The error number that a call raises, or 0 when it returns.

#include "services/run_error.h"

#include <utility>

namespace screenlift::testing {

template <typename Call> int raised(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const RunError& error) {
        return error.number();
    }
    return 0;
}

} // namespace screenlift::testing
