#pragma once

// The real host on Windows: Win32 calls on a working directory, answering as
// the POSIX host does (errno values, the same file types and the same
// refusals), so that everything above the platform layer is one code. Its
// parts, by idea, as the POSIX host's: files.cpp, console.cpp (text and
// console), signals.cpp (the console's requests to end and the held
// temporary), directory_lock.cpp and process.cpp; beside them its error codes
// (errors.cpp) and UTF-16 (wide_text.cpp).

#include "platform/ending_requests.h"
#include "platform/os.h"

#include <cstdint>
#include <string>
#include <vector>

namespace screenlift {

class WindowsOs final : public Os, private RequestGate {
public:
    // Names are taken relative to `directory` (UTF-8); "." is the current
    // directory. An unusable directory makes every call fail with its errno.
    explicit WindowsOs(const std::string& directory = ".");
    ~WindowsOs() override;
    WindowsOs(const WindowsOs&) = delete;
    WindowsOs& operator=(const WindowsOs&) = delete;
    WindowsOs(WindowsOs&&) = delete;
    WindowsOs& operator=(WindowsOs&&) = delete;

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
    void hold_back() override;
    void let_in() override;
    int keep_name(const std::string& name) override;

    // What an open handle is. A device name (CON, NUL, COM1, ...) is never
    // opened: its handle only answers that it is a character device, so that
    // it is refused as a device is on POSIX.
    enum class Kind { File, Directory, Pipe, Character, DeviceName };
    struct OpenFile {
        void* handle = nullptr; // the Win32 HANDLE; nullptr for a free slot
        Access access = Access::ReadOnly;
        Kind kind = Kind::File;
        bool used = false;
    };

    // The UTF-16 path of a UTF-8 name under the directory; false when the
    // name is not UTF-8.
    bool path_of(const std::string& name, std::wstring& path) const;
    int add_open_file(void* handle, Access access, Kind kind);
    OpenFile* find_open_file(int handle);
    // The standard output's console bytes, with a UTF-8 character cut off
    // at the end of one write kept for the next (value: bytes taken).
    OsResult write_standard_output(std::span<const std::uint8_t> bytes);

    void* m_directory = nullptr; // the Win32 HANDLE of the directory
    int m_directory_error = 0;
    std::wstring m_prefix; // the directory and a backslash; empty for "."
    std::vector<OpenFile> m_open_files;
    void* m_lock = nullptr; // the run's named mutex, while held
    std::wstring m_lock_name;
    std::string m_console_carry;
};

} // namespace screenlift
