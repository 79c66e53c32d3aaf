#pragma once

// What the fuzz harnesses share: a check that stops the fuzzer with the
// broken invariant, the shape of the report that ends a failed run, and the
// checks every run must pass however it ends.

#include "platform/memory/memory_os.h"
#include "tests/support/bytes.h"
#include "tests/support/report_text.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace screenlift::fuzzing {

using ::screenlift::MemoryOs;
using testing::Bytes;

[[noreturn]] inline void fail_check(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::screenlift::fuzzing::fail_check(#condition, __FILE__, __LINE__))

// The message of the report that the console ends with, or nothing when it
// does not end with one.
inline std::optional<std::string> last_report_text(std::string_view console) {
    const testing::Reports reports = testing::parse_reports(console);
    if (reports.messages.empty() || !reports.after.empty()) {
        return std::nullopt;
    }
    return reports.messages.back();
}

// However a run ends: status 0 or 1, a report at the end exactly when it is
// 1 (and none anywhere when it is 0), and every handle closed again.
inline void check_run_end(int status, const MemoryOs& os) {
    FUZZ_CHECK(status == 0 || status == 1);
    FUZZ_CHECK(os.open_handles() == 0);
    if (status == 1) {
        FUZZ_CHECK(last_report_text(os.console).has_value());
    } else {
        FUZZ_CHECK(testing::count_reports(os.console) == 0);
    }
    FUZZ_CHECK(os.keys_waited == 0); // the console is no terminal
}

inline std::uint16_t word_at(const Bytes& bytes, std::size_t offset) {
    const auto byte = [&](std::size_t at) -> unsigned {
        return at < bytes.size() ? bytes[at] : 0U;
    };
    return static_cast<std::uint16_t>(byte(offset) | byte(offset + 1) << 8U);
}

} // namespace screenlift::fuzzing
