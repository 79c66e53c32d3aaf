#pragma once

// A host that passes every call on to another one and writes each file call
// down with the name it concerns (for a call on a handle, the name the handle
// was opened by), its access and its result, so that a test can aim at "the
// first open of KEEN2.EXE" or tell what call N of a run was. The fault host
// is built on it.

#include "platform/os.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace screenlift::testing {

struct Record {
    OsCall call = OsCall::OpenFile;
    std::string name;                  // "" for the listing and for an unknown handle
    Access access = Access::ReadWrite; // of an open; a creation is WriteOnly
    Links links = Links::Refuse;       // of an open
    int handle = -1;                   // the handle used, or the one an open gave
    OsResult result;
};

class RecordingOs : public Os {
public:
    explicit RecordingOs(Os& inner) : m_inner(inner) {}

    [[nodiscard]] const std::vector<Record>& records() const { return m_records; }
    [[nodiscard]] int calls(OsCall call) const;
    [[nodiscard]] int total_calls() const { return static_cast<int>(m_records.size()); }
    // Handles opened or created and not closed again.
    [[nodiscard]] int open_handles() const { return static_cast<int>(m_names.size()); }

    OsResult open_file(const std::string& name, Access access, Links links) override;
    OsResult create_file(const std::string& name) override;
    OsResult close_file(int handle) override;
    OsResult read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) override;
    OsResult write_at(int handle, std::int64_t offset,
                      std::span<const std::uint8_t> bytes) override;
    OsResult truncate_file(int handle, std::int64_t length) override;
    OsResult file_size(int handle) override;
    OsResult remove_file(const std::string& name) override;
    OsResult can_write(const std::string& name) override;
    DirectoryListing list_directory() override;
    OsResult file_type(int handle) override;
    OsResult sync_file(int handle) override;
    OsResult rename_file(const std::string& from, const std::string& to) override;
    OsResult name_type(const std::string& name) override;
    OsResult target_type(const std::string& name) override;
    LinkText read_link(const std::string& name) override;
    OsResult sync_directory(const std::string& name) override;
    FileIdentity identify_file(const std::string& name) override;
    FileIdentity identify_handle(int handle) override;
    OsResult lock_directory(LockWait wait) override;
    void unlock_directory() override { m_inner.unlock_directory(); }

    bool output_is_terminal() override { return m_inner.output_is_terminal(); }
    bool input_is_terminal() override { return m_inner.input_is_terminal(); }
    void write_console(std::span<const std::uint8_t> bytes) override {
        m_inner.write_console(bytes);
    }
    OsResult write_output(std::span<const std::uint8_t> bytes) override {
        return m_inner.write_output(bytes);
    }
    void write_error(std::string_view text) override { m_inner.write_error(text); }
    bool error_is_output() override { return m_inner.error_is_output(); }
    std::int64_t now_ms() override { return m_inner.now_ms(); }
    std::string local_date() override { return m_inner.local_date(); }
    void wait_for_key(int pause_ms) override { m_inner.wait_for_key(pause_ms); }
    void hold_own_console() override { m_inner.hold_own_console(); }
    std::optional<std::string> environment_variable(const std::string& name) override {
        return m_inner.environment_variable(name);
    }
    int pending_signal() override { return m_inner.pending_signal(); }
    void end_by_signal(int signal_number) override { m_inner.end_by_signal(signal_number); }

protected:
    // Asked before each file call goes on, with its 1-based count among the
    // calls of its kind and among all file calls: an errno makes it fail
    // without reaching the host underneath (a failed close still frees the
    // handle there, as on Linux).
    virtual std::optional<int> injected_error(OsCall /*call*/, int /*nth_of_kind*/,
                                              int /*nth_overall*/) {
        return std::nullopt;
    }
    // How many of the bytes of the nth write go on.
    virtual std::size_t bytes_to_write(int /*nth_write*/, std::size_t size) { return size; }

private:
    template <typename Call> OsResult pass(OsCall call, Record record, Call&& forward);
    [[nodiscard]] Record on_handle(int handle) const;
    static Record on_name(const std::string& name, Access access = Access::ReadWrite);
    // After an open or a creation: the handle it gave is known by `name`.
    OsResult note_handle(const std::string& name, const OsResult& opened);

    Os& m_inner;
    std::vector<Record> m_records;
    std::map<OsCall, int> m_counts;
    std::map<int, std::string> m_names; // open handle -> the name it was opened by
};

} // namespace screenlift::testing
