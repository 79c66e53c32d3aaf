/*
 * Turns faults planned before a run into answers during it. The fail functions and short_write
 * only store call numbers; injected_error and bytes_to_write later match them against the counts
 * they are passed. Console output is outside those rules and depends on output_error.
 */
#include "tests/support/fault_os.h"

#include <algorithm>

namespace screenlift::testing {

void FaultOs::fail(OsCall call, int nth, int error) {
    m_rules.push_back(Rule{call, nth, error});
}

void FaultOs::fail_any(int nth, int error) {
    m_rules.push_back(Rule{std::nullopt, nth, error});
}

void FaultOs::signal_after(int nth, int signal_number) {
    m_signal_after = nth;
    m_signal_number = signal_number;
}

void FaultOs::short_write(int nth) {
    m_short_writes.push_back(nth);
}

std::optional<int> FaultOs::injected_error(OsCall call, int nth_of_kind, int nth_overall) {
    // Rules are tried in the order they were added and the first match wins. A rule for one call
    // ignores the overall count, so its second use can match even as the seventh call.
    for (const Rule& rule : m_rules) {
        if (rule.call.has_value() ? (*rule.call == call && rule.nth == nth_of_kind)
                                  : rule.nth == nth_overall) {
            return rule.error;
        }
    }
    return std::nullopt;
}

std::size_t FaultOs::bytes_to_write(int nth_write, std::size_t size) {
    const bool short_one =
        std::find(m_short_writes.begin(), m_short_writes.end(), nth_write) != m_short_writes.end();
    return short_one ? size / 2 : size;
}

void FaultOs::write_console(std::span<const std::uint8_t> bytes) {
    console.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

OsResult FaultOs::write_output(std::span<const std::uint8_t> bytes) {
    if (output_error != 0) {
        return OsResult{0, output_error};
    }
    write_console(bytes);
    return OsResult{static_cast<std::int64_t>(bytes.size()), 0};
}

} // namespace screenlift::testing
