#pragma once

// A host held in memory: one flat directory of files and subdirectories,
// handles that keep the access they were opened with, and a console captured
// into strings. Every call answers as Linux answers a process that is not
// root, errno for errno (a test holds it to the real host), so a run over it
// behaves as a run in a real directory, only without touching one. It serves
// where there is no directory to touch (the web page) and the tests and
// fuzzers, which inject failures around it; standard C++ only.
//
// The entries live in one map from a name to its node, which its handles and
// hard links share, so that a layer can fill it from another place (a real
// directory read on first use) without changing how the calls answer.

#include "platform/os.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace screenlift {

class MemoryOs final : public Os {
public:
    using Bytes = std::vector<std::uint8_t>;
    enum class Protection { Writable, ReadOnly };

    // Adds or replaces an entry. A read-only file opens for reading only and
    // reports that it may not be written; it can still be removed, as the
    // directory decides that.
    void put_file(const std::string& name, Bytes bytes,
                  Protection protection = Protection::Writable);
    void put_directory(const std::string& name);
    // A FIFO (standing for a socket or a device too): it opens without
    // waiting, but holds no bytes.
    void put_other(const std::string& name);
    // A symbolic link to `target`, another name of this directory (one the
    // run never builds, such as "../OUTSIDE", stands for a file outside it);
    // a target that is not there makes a link that leads nowhere.
    void put_link(const std::string& name, const std::string& target);
    // A second name of the entry `existing` (a hard link): both stand for
    // one file, whose bytes change through either.
    void put_hard_link(const std::string& name, const std::string& existing);

    // The bytes of the regular file of exactly that name, or nullptr.
    [[nodiscard]] const Bytes* file(const std::string& name) const;
    [[nodiscard]] EntryKind kind(const std::string& name) const;
    [[nodiscard]] bool read_only(const std::string& name) const;
    // Every name, sorted by bytes.
    [[nodiscard]] std::vector<std::string> names() const;
    [[nodiscard]] int open_handles() const { return static_cast<int>(m_handles.size()); }
    [[nodiscard]] bool is_link(const std::string& name) const;
    // How often something other than a regular file or a directory was
    // opened.
    [[nodiscard]] int irregular_opens() const { return m_irregular_opens; }

    // From now on the medium holds at most `bytes` bytes in all the files of
    // the directory. A write that needs more stores what fits and reports a
    // short count; one that can store nothing fails with ENOSPC.
    void limit_capacity(std::size_t bytes) { m_capacity = bytes; }
    [[nodiscard]] std::size_t used_bytes() const;

    std::string console;
    std::string errors;   // what went to standard error
    int output_error = 0; // set: write_output fails with it
    int keys_waited = 0;
    std::string date = "20261226";                  // what local_date answers
    std::map<std::string, std::string> environment; // what environment_variable answers
    // As the Windows host decides: a console made for this process alone,
    // and standard input on it.
    bool own_console = false;
    bool input_is_console = false;
    // Where `errors` ended when hold_own_console waited; npos when it did not.
    std::size_t errors_when_held = std::string::npos;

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
    OsResult sync_directory(const std::string& name) override;
    FileIdentity identify_file(const std::string& name) override;
    FileIdentity identify_handle(int handle) override;

    bool output_is_terminal() override { return false; }
    bool input_is_terminal() override { return false; }
    void write_console(std::span<const std::uint8_t> bytes) override;
    void write_error(std::string_view text) override { errors += text; }
    bool error_is_output() override { return false; }
    // Appends to `console` too, or fails with `output_error` when it is set.
    OsResult write_output(std::span<const std::uint8_t> bytes) override;
    std::int64_t now_ms() override { return ++m_clock; }
    std::string local_date() override { return date; }
    void wait_for_key(int /*pause_ms*/) override { ++keys_waited; }
    void hold_own_console() override;
    std::optional<std::string> environment_variable(const std::string& name) override;
    int pending_signal() override { return 0; }
    void end_by_signal(int /*signal_number*/) override {}

private:
    struct Node {
        EntryKind kind = EntryKind::Regular;
        Protection protection = Protection::Writable;
        Bytes bytes;
        std::optional<std::string> link_target; // set for a symbolic link
    };

    // A removed file lives on for the handles still open on it, as on Linux.
    struct Handle {
        std::shared_ptr<Node> node;
        Access access = Access::ReadWrite;
    };

    [[nodiscard]] const Node* find(const std::string& name) const;
    // The entry a name leads to, through one link; nullptr for none.
    [[nodiscard]] std::shared_ptr<Node> follow(const std::string& name) const;
    Handle* find_handle(int handle);
    // The names that stand for the node (its hard links).
    [[nodiscard]] std::uint64_t names_of(const Node* node) const;
    int add_handle(std::shared_ptr<Node> node, Access access);

    std::map<std::string, std::shared_ptr<Node>> m_entries;
    std::map<int, Handle> m_handles;
    std::optional<std::size_t> m_capacity;
    std::int64_t m_clock = 0;
    int m_irregular_opens = 0;
};

} // namespace screenlift
