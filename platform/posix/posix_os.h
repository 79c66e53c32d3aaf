/*
 * Declares the Os implementation for POSIX, whose own state is one directory descriptor and the
 * error from opening it. Names resolve against that descriptor, while handles are plain descriptor
 * numbers. The temporary-file calls pass this object to the process-wide EndingRequests, and the
 * private RequestGate overrides hold the ending signals back and store the name that the signal
 * handler may remove.
 */
#pragma once

// The real host: POSIX calls on a working directory. Its parts, by idea:
// files.cpp, console.cpp (text and console), signals.cpp (the ending
// signals and the held temporary), directory_lock.cpp and process.cpp.

#include "platform/ending_requests.h"
#include "platform/os.h"

#include <string>

namespace screenlift {

// The gate is a private base, so outside code cannot convert a PosixOs to it; the members can, and
// pass *this.
class PosixOs final : public Os, private RequestGate {
public:
    // Names are taken relative to `directory`; "." is the current directory.
    // An unusable directory makes every call fail with its errno.
    explicit PosixOs(const std::string& directory = ".");
    ~PosixOs() override;
    // A copy would close the same descriptor a second time.
    PosixOs(const PosixOs&) = delete;
    PosixOs& operator=(const PosixOs&) = delete;
    PosixOs(PosixOs&&) = delete;
    PosixOs& operator=(PosixOs&&) = delete;

    // The caller owns the returned handle and ends it with close_file; the destructor closes only
    // the directory.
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
    OsResult lock_directory(LockWait wait) override;
    void unlock_directory() override;
    OsResult file_type(int handle) override;
    OsResult sync_file(int handle) override;
    OsResult rename_file(const std::string& from, const std::string& to) override;
    OsResult name_type(const std::string& name) override;
    OsResult target_type(const std::string& name) override;
    LinkText read_link(const std::string& name) override;
    OsResult sync_directory(const std::string& name) override;
    OsResult create_temporary(const std::string& name) override;
    OsResult rename_temporary(const std::string& from, const std::string& to) override;
    OsResult remove_temporary(const std::string& name) override;
    FileIdentity identify_file(const std::string& name) override;
    FileIdentity identify_handle(int handle) override;

    bool output_is_terminal() override;
    bool input_is_terminal() override;
    void write_console(std::span<const std::uint8_t> bytes) override;
    void write_error(std::string_view text) override;
    bool error_is_output() override;
    OsResult write_output(std::span<const std::uint8_t> bytes) override;
    std::int64_t now_ms() override;
    std::string local_date() override;
    void wait_for_key(int pause_ms) override;
    void hold_own_console() override;
    std::optional<std::string> environment_variable(const std::string& name) override;
    int pending_signal() override;
    void end_by_signal(int signal_number) override;

private:
    // hold_back saves the signal mask that let_in puts back. keep_name writes the buffer the
    // handler reads, so it belongs between them; it returns 0, or ENAMETOOLONG for a name of 4096
    // bytes or more.
    void hold_back() override;
    void let_in() override;
    int keep_name(const std::string& name) override;

    // Negative when the directory could not be opened; not changed after construction.
    int m_directory = -1;
    // Has meaning only while m_directory is negative.
    int m_directory_error = 0;
};

} // namespace screenlift
