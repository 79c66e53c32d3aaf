#pragma once

// A host over a real directory that never changes it, for a dry run: every
// write, creation, cut, rename and deletion is kept in memory, while what is
// not changed is read from the real files, which are only ever opened for
// reading. A name is decided by the real directory until the run changes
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
    int pending_signal() override { return m_real.pending_signal(); }
    void end_by_signal(int signal_number) override { m_real.end_by_signal(signal_number); }

private:
    // A file held in memory: made by the run, or copied from the real one at
    // its first change (it keeps that file's identity, so that the run still
    // tells it from the others).
    struct File {
        std::vector<std::uint8_t> bytes;
        FileIdentity identity;
        bool writable = true;
    };
    // An open handle: on the real file while the file is unchanged, else on
    // the file in memory.
    struct Handle {
        int real = -1;
        std::shared_ptr<File> file;
        std::string name;
        Access access = Access::ReadWrite;
    };
    using Identity = std::pair<std::uint64_t, std::uint64_t>;

    static Identity key(const FileIdentity& identity) { return {identity.volume, identity.index}; }
    // Whether the real directory may be written (entries made or removed).
    bool directory_writable();
    int add_handle(Handle handle);
    Handle* find_handle(int handle);
    // The file a real handle reads, copied into memory, every handle on it
    // turned to the copy, and its names decided by the copy from now on.
    OsResult copy_on_change(Handle& handle);
    std::shared_ptr<File> new_file();

    Os& m_real;
    // The names the run has changed: a file in memory, or nullptr for one
    // deleted. Every other name is as the real directory has it.
    std::map<std::string, std::shared_ptr<File>> m_names;
    // Real files by identity: copied into memory, or deleted under their
    // only name (so that a symbolic link to one no longer leads there).
    std::map<Identity, std::shared_ptr<File>> m_copies;
    std::set<Identity> m_gone;
    std::map<int, Handle> m_handles;
    int m_next_handle = 1000;
    std::uint64_t m_next_index = 1;
    int m_directory_writable = -1; // unknown until asked
};

} // namespace screenlift
