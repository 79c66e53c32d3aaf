#pragma once

// The host system as the tool sees it: one virtual per host call, named after
// the call. Implementations report failures as errno values and never throw;
// they know nothing of the tool's error numbers. Tests replace the whole
// object to inject any failure at any call.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace screenlift {

// A host result: a value, or the errno of the failure (0 when it worked).
struct OsResult {
    std::int64_t value = 0;
    int error = 0;

    [[nodiscard]] bool ok() const { return error == 0; }
};

enum class Access { ReadWrite, WriteOnly, ReadOnly };

// What a name stands for; `Missing` when nothing holds it.
enum class EntryKind { Missing, Regular, Directory, Other };

// The type of an open file, as its status tells it.
enum class FileType { Regular, Directory, Fifo, Socket, CharacterDevice, BlockDevice, Other };

struct DirectoryEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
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
    IsDirectory,
    RemoveFile,
    CanWrite,
    ListDirectory,
    OpenForReading,
    TypeOfFile,
    SyncFile,
    RenameFile,
};

struct Os {
    Os() = default;
    Os(const Os&) = delete;
    Os& operator=(const Os&) = delete;
    Os(Os&&) = delete;
    Os& operator=(Os&&) = delete;
    virtual ~Os() = default;

    // Files, by names relative to the working directory given to the
    // implementation. `open_file` opens an existing file only (value: handle).
    virtual OsResult open_file(const std::string& name, Access access) = 0;
    // Creates a new empty file with ordinary permissions (value: handle);
    // fails with EEXIST when the name is taken.
    virtual OsResult create_file(const std::string& name) = 0;
    virtual OsResult close_file(int handle) = 0;
    // Reads up to out.size() bytes at a 0-based offset; loops over short
    // reads and EINTR, so a smaller count (value) means the end of the file.
    virtual OsResult read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) = 0;
    // Writes the bytes at a 0-based offset; loops over short writes and EINTR.
    // A count (value) below bytes.size() without an error means the medium
    // took no more (a full disk).
    virtual OsResult write_at(int handle, std::int64_t offset,
                              std::span<const std::uint8_t> bytes) = 0;
    // Cuts the file to zero length.
    virtual OsResult truncate_file(int handle) = 0;
    // Size in bytes (value).
    virtual OsResult file_size(int handle) = 0;
    // 1 when the open handle is a directory, else 0 (value).
    virtual OsResult is_directory(int handle) = 0;
    virtual OsResult remove_file(const std::string& name) = 0;
    // 1 when the named file may be written by this process, else 0 (value).
    virtual OsResult can_write(const std::string& name) = 0;
    virtual DirectoryListing list_directory() = 0;

    // For the commands that read one named file and replace another.
    // Opens an existing file for reading only, without waiting for a FIFO's
    // writer or a device, and without making a terminal the controlling one
    // (value: handle); reads from a regular file block as usual.
    virtual OsResult open_for_reading(const std::string& name) = 0;
    // The type of the open file (value: a FileType).
    virtual OsResult file_type(int handle) = 0;
    // Waits until the file's data is on the medium.
    virtual OsResult sync_file(int handle) = 0;
    // Renames `from` to `to`, replacing whatever `to` names (a symbolic link
    // itself, not its target); both in the same directory.
    virtual OsResult rename_file(const std::string& from, const std::string& to) = 0;

    // Console and keyboard. Console writes never fail visibly: a closed or
    // broken standard output just drops the bytes.
    virtual bool output_is_terminal() = 0;
    virtual bool input_is_terminal() = 0;
    virtual void write_console(std::span<const std::uint8_t> bytes) = 0;
    // Writes the bytes to standard output for a command whose output is its
    // result, so a failure must be told: loops over short writes and EINTR;
    // the errno of a failed write (a full disk, a closed pipe) is returned.
    virtual OsResult write_output(std::span<const std::uint8_t> bytes) = 0;
    // Monotonic time in milliseconds, for pacing repaints on a terminal.
    virtual std::int64_t now_ms() = 0;
    // Waits, drops every key typed so far, then waits for one key press
    // without echo; the terminal settings are restored afterwards.
    virtual void wait_for_key(int pause_ms) = 0;
};

} // namespace screenlift
