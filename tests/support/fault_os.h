#pragma once

// A host for in-process runs: every call goes to a host underneath (a
// MemoryOs, or a PosixOs on a temporary directory) and is recorded, unless a
// fault rule says it fails. It captures the console and pretends to be a
// terminal when asked.

#include "tests/support/recording_os.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace screenlift::testing {

class FaultOs final : public RecordingOs {
public:
    explicit FaultOs(Os& inner) : RecordingOs(inner) {}

    // The nth call (1-based) of `call` fails with `error` and does nothing.
    void fail(OsCall call, int nth, int error);
    // The nth file call of any kind fails with `error`.
    void fail_any(int nth, int error);
    // The nth write_at writes only half of its bytes (at least one fewer).
    void short_write(int nth);
    // Once `nth` file calls have been made, a signal that asks the process to
    // end is pending.
    void signal_after(int nth, int signal_number);

    std::string console;
    std::string errors; // what went to standard error
    bool terminal = false;
    bool error_is_console = false; // standard error is the same file as the console
    int keys_waited = 0;
    int output_error = 0;
    int ended_by_signal = 0;

    bool output_is_terminal() override { return terminal; }
    bool input_is_terminal() override { return terminal; }
    void write_console(std::span<const std::uint8_t> bytes) override;
    // Captured in `console` as well; fails with `output_error` when set.
    OsResult write_output(std::span<const std::uint8_t> bytes) override;
    void write_error(std::string_view text) override { errors += text; }
    bool error_is_output() override { return error_is_console; }
    std::int64_t now_ms() override { return m_clock += 1; }
    void wait_for_key(int /*pause_ms*/) override { ++keys_waited; }
    int pending_signal() override {
        return m_signal_number != 0 && total_calls() >= m_signal_after ? m_signal_number : 0;
    }
    void end_by_signal(int signal_number) override { ended_by_signal = signal_number; }

private:
    std::optional<int> injected_error(OsCall call, int nth_of_kind, int nth_overall) override;
    std::size_t bytes_to_write(int nth_write, std::size_t size) override;

    struct Rule {
        std::optional<OsCall> call; // none: any call
        int nth = 0;
        int error = 0;
    };

    std::vector<Rule> m_rules;
    std::vector<int> m_short_writes;
    int m_signal_after = 0;
    int m_signal_number = 0;
    std::int64_t m_clock = 0;
};

} // namespace screenlift::testing
