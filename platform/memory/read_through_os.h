#pragma once

// A host over a real directory that never changes it, for a dry run: every
// write, creation, cut, rename and deletion is kept in the in-memory host,
// while what is not changed is read from the real files, which are only ever
// opened for reading. A name is decided by the real directory until the run changes
// it: a file's bytes are copied into memory at its first write or cut, a new
// file lives in memory alone, and a deleted name is gone for the rest of the
// run (its open handles still read it, as on Linux). No lock is taken and
// the console's bytes are dropped; standard error, standard output for a
// command's result, the clock and the signals are the real host's.
//
// It answers as the real host would, with these differences, which the run
// can only meet in directories it would fail in anyway: a file the run may
// not write (by its permissions or its medium) refuses writing with EACCES
// where the real host may give EROFS, and so do creations and deletions in a
// directory that may not be written; a file that may be written but not read
// cannot be opened.

#include "platform/memory/memory_os.h"
#include "platform/os.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace screenlift {

class ReadThroughOs final : public Os {
public:
    explicit ReadThroughOs(Os& real) : m_real(real) {}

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
    OsResult lock_directory(LockWait /*wait*/) override { return OsResult{}; }
    void unlock_directory() override {}
    OsResult file_type(int handle) override;
    OsResult sync_file(int handle) override;
    OsResult rename_file(const std::string& from, const std::string& to) override;
    OsResult name_type(const std::string& name) override;
    OsResult target_type(const std::string& name) override;
    LinkText read_link(const std::string& name) override;
    OsResult sync_directory(const std::string& /*name*/) override { return OsResult{}; }
    FileIdentity identify_file(const std::string& name) override;
    FileIdentity identify_handle(int handle) override;

    bool output_is_terminal() override { return false; }
    bool input_is_terminal() override { return false; }
    void write_console(std::span<const std::uint8_t> /*bytes*/) override {}
    void write_error(std::string_view text) override { m_real.write_error(text); }
    bool error_is_output() override { return false; }
    OsResult write_output(std::span<const std::uint8_t> bytes) override {
        return m_real.write_output(bytes);
    }
    std::int64_t now_ms() override { return m_real.now_ms(); }
    std::string local_date() override { return m_real.local_date(); }
    void wait_for_key(int /*pause_ms*/) override {}
    void hold_own_console() override {}
    std::optional<std::string> environment_variable(const std::string& name) override {
        return m_real.environment_variable(name);
    }
    int pending_signal() override { return m_real.pending_signal(); }
    void end_by_signal(int signal_number) override { m_real.end_by_signal(signal_number); }

private:
    // An open handle: on the real file while the file is unchanged, else on
    // the in-memory host's copy or new file.
    struct Handle {
        int real = -1;
        int memory = -1;
        std::string name;
        Access access = Access::ReadWrite;
    };
    using Identity = std::pair<std::uint64_t, std::uint64_t>;

    static Identity key(const FileIdentity& identity) { return {identity.volume, identity.index}; }
    // Whether the run has decided the name: it is in memory, or deleted.
    [[nodiscard]] bool in_memory(const std::string& name) const;
    // Whether the real directory may be written (entries made or removed).
    bool directory_writable();
    int add_handle(Handle handle);
    Handle* find_handle(int handle);
    // A handle of the in-memory host on `name`, kept as one of ours.
    OsResult open_in_memory(const std::string& name, Access access);
    // The file a real handle reads, copied into memory under its name, and
    // every handle on that real file turned to the copy.
    OsResult copy_on_change(Handle& handle);
    // The identity of a file in memory as the run is told it: a copy keeps
    // the real file's, a new file has one no real volume has.
    FileIdentity told_identity(const FileIdentity& memory) const;

    Os& m_real;
    // Every file the run changed or made, under the names it has.
    MemoryOs m_memory;
    // The names the run deleted from the real directory, or from memory.
    std::set<std::string> m_removed;
    // Real files by identity: copied into memory (under that name), or
    // deleted under their only name (so that a symbolic link to one no
    // longer leads there).
    std::map<Identity, std::string> m_copies;
    std::map<Identity, FileIdentity> m_copied_from; // memory identity -> real
    std::set<Identity> m_gone;
    std::map<int, Handle> m_handles;
    int m_next_handle = 1000;
    int m_directory_writable = -1; // unknown until asked
};

} // namespace screenlift
