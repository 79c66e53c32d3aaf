#pragma once

// What the fuzz harnesses share: a check that stops the fuzzer with the
// broken invariant, the shape of the report that ends a failed run, and the
// checks every run must pass however it ends.

#include "tests/support/memory_os.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace screenlift::fuzzing {

using testing::Bytes;
using testing::MemoryOs;

[[noreturn]] inline void fail_check(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::screenlift::fuzzing::fail_check(#condition, __FILE__, __LINE__))

// The message of the report that the console ends with, or nothing when it
// does not end with one: CR LF, "<text> in module SOURCE   at address
// SSSS:OOOO", CR LF, with four upper-case hex digits on each side of the colon.
inline std::optional<std::string> last_report_text(std::string_view console) {
    constexpr std::string_view kLineEnd = "\r\n";
    constexpr std::string_view kMiddle = " in module SOURCE   at address ";
    constexpr std::size_t kAddressBytes = 9;
    if (!console.ends_with(kLineEnd)) {
        return std::nullopt;
    }
    console.remove_suffix(kLineEnd.size());
    const std::size_t start = console.rfind(kLineEnd);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view line = console.substr(start + kLineEnd.size());
    if (line.size() < kMiddle.size() + kAddressBytes) {
        return std::nullopt;
    }
    const std::string_view address = line.substr(line.size() - kAddressBytes);
    for (std::size_t i = 0; i < kAddressBytes; ++i) {
        const char c = address[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) {
            return std::nullopt;
        }
    }
    line.remove_suffix(kAddressBytes);
    if (!line.ends_with(kMiddle) || line.size() == kMiddle.size()) {
        return std::nullopt;
    }
    line.remove_suffix(kMiddle.size());
    return std::string(line);
}

// However a run ends: status 0 or 1, a report at the end exactly when it is
// 1 (and none anywhere when it is 0), and every handle closed again.
inline void check_run_end(int status, const MemoryOs& os) {
    FUZZ_CHECK(status == 0 || status == 1);
    FUZZ_CHECK(os.open_handles() == 0);
    if (status == 1) {
        FUZZ_CHECK(last_report_text(os.console).has_value());
    } else {
        FUZZ_CHECK(os.console.find(" in module SOURCE ") == std::string::npos);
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
