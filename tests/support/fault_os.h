#pragma once

// A host for in-process runs: every call goes to a real host underneath
// (normally a PosixOs on a temporary directory) unless a fault rule says it
// fails. Counts every call by kind, captures the console, and pretends to be
// a terminal when asked.

#include "platform/os.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace screenlift::testing {

class FaultOs final : public Os {
public:
    explicit FaultOs(Os& inner) : m_inner(inner) {}

    // The nth call (1-based) of `call` fails with `error` and does nothing.
    void fail(OsCall call, int nth, int error);
    // The nth call of any kind that can fail fails with `error`.
    void fail_any(int nth, int error);
    // The nth write_at writes only half of its bytes (at least one fewer).
    void short_write(int nth);

    [[nodiscard]] int calls(OsCall call) const;
    [[nodiscard]] int total_calls() const { return m_total; }
    // Open handles that were not closed again.
    [[nodiscard]] int open_handles() const { return static_cast<int>(m_open.size()); }
    [[nodiscard]] const std::vector<OsCall>& log() const { return m_log; }

    std::string console;
    bool terminal = false;
    int keys_waited = 0;

    OsResult open_file(const std::string& name, Access access) override;
    OsResult create_file(const std::string& name) override;
    OsResult close_file(int handle) override;
    OsResult read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) override;
    OsResult write_at(int handle, std::int64_t offset,
                      std::span<const std::uint8_t> bytes) override;
    OsResult truncate_file(int handle) override;
    OsResult file_size(int handle) override;
    OsResult is_directory(int handle) override;
    OsResult remove_file(const std::string& name) override;
    OsResult can_write(const std::string& name) override;
    DirectoryListing list_directory() override;

    bool output_is_terminal() override { return terminal; }
    bool input_is_terminal() override { return terminal; }
    void write_console(std::span<const std::uint8_t> bytes) override;
    std::int64_t now_ms() override { return m_clock += 1; }
    void wait_for_key(int /*pause_ms*/) override { ++keys_waited; }

private:
    // The errno this call is to fail with, or nothing; counts the call.
    std::optional<int> take_fault(OsCall call);

    struct Rule {
        std::optional<OsCall> call;
        int nth = 0;
        int error = 0;
    };

    Os& m_inner;
    std::vector<Rule> m_rules;
    std::vector<int> m_short_writes;
    std::map<OsCall, int> m_counts;
    std::map<int, int> m_open; // handle -> 1
    std::vector<OsCall> m_log;
    int m_total = 0;
    std::int64_t m_clock = 0;
};

} // namespace screenlift::testing
