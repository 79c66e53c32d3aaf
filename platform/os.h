#pragma once

// The host system as the tool sees it: one virtual per host call, named after
// the call. Implementations report failures as errno values and never throw;
// they know nothing of the tool's error numbers. Tests replace the whole
// object to inject any failure at any call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace screenlift {

// A host result: a value, or the errno of the failure (0 when it worked).
struct OsResult {
    std::int64_t value = 0;
    int error = 0;

    [[nodiscard]] bool ok() const { return error == 0; }
};

enum class Access { ReadWrite, WriteOnly, ReadOnly };

// Whether opening a name goes through a symbolic link there. A file the run
// writes is never reached through one: the directory may come from an
// archive, and a link could lead anywhere.
enum class Links { Follow, Refuse };

// Whether taking a lock waits for one held elsewhere.
enum class LockWait { No, Yes };

// What a name stands for; `Missing` when nothing holds it. `Other` is a FIFO,
// a socket or a device.
enum class EntryKind { Missing, Regular, Directory, Other };

// The type of an open file, as its status tells it.
enum class FileType {
    Regular,
    Directory,
    Fifo,
    Socket,
    CharacterDevice,
    BlockDevice,
    Other,
    SymbolicLink, // only from `name_type`, which does not follow links
};

// Which file a name or an open handle stands for, so that two names of one
// file (hard links) are told from two files: the device and inode number on
// POSIX, the volume serial number and file index on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    // How many names (hard links) the file has; 0 when the host cannot tell.
    std::uint64_t links = 0;
    int error = 0; // the errno of the failure, 0 when it worked

    [[nodiscard]] bool ok() const { return error == 0; }
    // Both known and the same file.
    [[nodiscard]] bool same_file(const FileIdentity& other) const {
        return ok() && other.ok() && volume == other.volume && index == other.index;
    }
};

struct DirectoryEntry {
    std::string name;
    // What the name leads to: for a symbolic link, what the link points at
    // (`Missing` when it leads nowhere).
    EntryKind kind = EntryKind::Other;
    bool is_link = false;
};

// The text a symbolic link holds, or the errno of the failure.
struct LinkText {
    std::string text;
    int error = 0;

    [[nodiscard]] bool ok() const { return error == 0; }
};

struct DirectoryListing {
    std::vector<DirectoryEntry> entries;
    int error = 0;
};

// The kinds of host call, so that a test double can count and fail them.
enum class OsCall {
    OpenFile,
    CreateFile,
    CloseFile,
    ReadAt,
    WriteAt,
    TruncateFile,
    FileSize,
    RemoveFile,
    CanWrite,
    ListDirectory,
    TypeOfFile,
    SyncFile,
    RenameFile,
    LockDirectory,
    IdentifyFile,
    IdentifyHandle,
    NameType,
    SyncDirectory,
    TargetType,
    ReadLink,
};

struct Os {
    Os() = default;
    Os(const Os&) = delete;
    Os& operator=(const Os&) = delete;
    Os(Os&&) = delete;
    Os& operator=(Os&&) = delete;
    virtual ~Os() = default;

    // Files, by names relative to the working directory given to the
    // implementation. `open_file` opens an existing file only (value: handle)
    // and never waits: a FIFO opens at once (or fails) without a partner, and
    // no terminal becomes the controlling one. With `Links::Refuse` a
    // symbolic link in the name's place fails with ELOOP.
    virtual OsResult open_file(const std::string& name, Access access, Links links) = 0;
    // Creates a new empty file with ordinary permissions (value: handle);
    // fails with EEXIST when the name is taken, also by a symbolic link that
    // leads nowhere (its target is never created).
    virtual OsResult create_file(const std::string& name) = 0;
    virtual OsResult close_file(int handle) = 0;
    // Reads up to out.size() bytes at a 0-based offset; loops over short
    // reads and EINTR, so a smaller count (value) means the end of the file.
    virtual OsResult read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) = 0;
    // Writes the bytes at a 0-based offset; loops over short writes and EINTR.
    // A count (value) below bytes.size() without an error means the medium
    // took no more (a full disk); with an error, the count is what was
    // written before it.
    virtual OsResult write_at(int handle, std::int64_t offset,
                              std::span<const std::uint8_t> bytes) = 0;
    // Cuts the file to `length` bytes.
    virtual OsResult truncate_file(int handle, std::int64_t length) = 0;
    // Size in bytes (value).
    virtual OsResult file_size(int handle) = 0;
    virtual OsResult remove_file(const std::string& name) = 0;
    // 1 when the named file may be written by this process, else 0 (value).
    virtual OsResult can_write(const std::string& name) = 0;
    virtual DirectoryListing list_directory() = 0;
    // An exclusive lock on the directory, held until `unlock_directory` or the
    // process ends. With `LockWait::No` a lock held elsewhere fails at once
    // (EWOULDBLOCK); a wait that a signal breaks fails with EINTR.
    virtual OsResult lock_directory(LockWait wait) = 0;
    virtual void unlock_directory() = 0;

    // For the commands that read one named file and replace another.
    // The type of the open file (value: a FileType).
    virtual OsResult file_type(int handle) = 0;
    // Waits until the file's data is on the medium.
    virtual OsResult sync_file(int handle) = 0;
    // Renames `from` to `to`, replacing whatever `to` names (a symbolic link
    // itself, not its target); both in the same directory.
    virtual OsResult rename_file(const std::string& from, const std::string& to) = 0;
    // What `name` itself is, a symbolic link not followed (value: a
    // FileType); ENOENT when nothing is there.
    virtual OsResult name_type(const std::string& name) = 0;
    // What `name` leads to, through every symbolic link (value: a FileType,
    // never `SymbolicLink`); ENOENT when it leads nowhere, ELOOP when its
    // links go round.
    virtual OsResult target_type(const std::string& name) = 0;
    // The text of the symbolic link `name`, as it was made (a path that may
    // be relative to the link's directory); EINVAL when `name` is no link
    // whose text the host can read.
    virtual LinkText read_link(const std::string& name) = 0;
    // Waits until the entries of the directory `name` (a rename into it) are
    // on the medium; "." is the working directory itself.
    virtual OsResult sync_directory(const std::string& name) = 0;

    // A temporary file that stands in for another until it is renamed over
    // it, one at a time: created as by `create_file`, renamed as by
    // `rename_file`, removed as by `remove_file`. From its creation to its
    // rename or removal the real host removes it itself when a second ending
    // signal ends the process at once, so that no temporary outlives the
    // process whatever the signals. Hosts without signals take the plain
    // calls.
    virtual OsResult create_temporary(const std::string& name) { return create_file(name); }
    virtual OsResult rename_temporary(const std::string& from, const std::string& to) {
        return rename_file(from, to);
    }
    virtual OsResult remove_temporary(const std::string& name) { return remove_file(name); }

    // The file `name` leads to, through symbolic links (ENOENT when nothing
    // does), and the file an open handle is.
    virtual FileIdentity identify_file(const std::string& name) = 0;
    virtual FileIdentity identify_handle(int handle) = 0;

    // Console and keyboard. Console writes never fail visibly: a closed or
    // broken standard output just drops the bytes.
    virtual bool output_is_terminal() = 0;
    virtual bool input_is_terminal() = 0;
    virtual void write_console(std::span<const std::uint8_t> bytes) = 0;
    // Standard error, for messages beside the console; failures are dropped.
    virtual void write_error(std::string_view text) = 0;
    // Whether standard error is the same open file as standard output (as
    // after `2>&1`), so that a message there would repeat console bytes.
    virtual bool error_is_output() = 0;
    // Writes the bytes to standard output for a command whose output is its
    // result, so a failure must be told: loops over short writes and EINTR;
    // the errno of a failed write (a full disk, a closed pipe) is returned.
    virtual OsResult write_output(std::span<const std::uint8_t> bytes) = 0;
    // Monotonic time in milliseconds, for pacing repaints on a terminal.
    virtual std::int64_t now_ms() = 0;
    // Today in local time as eight digits, CCYYMMDD, for the date a written
    // file records.
    virtual std::string local_date() = 0;
    // Waits, drops every key typed so far, then waits for one key press
    // without echo; the terminal settings are restored afterwards.
    virtual void wait_for_key(int pause_ms) = 0;
    // The last call of the process, after everything it says: when its
    // console was made for it alone (a double-click or a drop on the
    // program, where the window closes with the process), says so on
    // standard error and waits for a key as `wait_for_key` does. Never on a
    // console shared with other processes, when standard input is not the
    // console, or when `wait_for_key` has waited already; hosts without such
    // consoles (POSIX) never wait.
    virtual void hold_own_console() = 0;
    // The value of the environment variable `name`; nothing when it is unset.
    virtual std::optional<std::string> environment_variable(const std::string& name) = 0;

    // Signals. The number of a signal that asks the process to end (SIGINT,
    // SIGTERM, SIGHUP) and came since the process was prepared, or 0.
    virtual int pending_signal() = 0;
    // Ends the process by that signal, with its default action, so that the
    // parent sees how it ended. The real host does not return.
    virtual void end_by_signal(int signal_number) = 0;
};

} // namespace screenlift
