#pragma once

// Numbered file channels: the only way the stages reach files. A channel is
// opened on a name in binary mode (positional byte access, never truncating)
// or in output mode (lines through a 512-byte buffer, the old content
// discarded at the first write-out), and is then named by its number, 1 to
// 255, until it is closed.
//
// Positions are 1-based. Reads past the end of a file give zero bytes; writes
// past it extend the file. No operation returns a failure: each one raises
// the run-time error that the failure maps to, and the caller's site travels
// with it.
//
// Names are made upper case and then found in the directory without regard
// to case, as find_name (services/file_names.h) finds them. New files get the
// upper-case name.
//
// Only regular files are opened. A directory, FIFO, socket or device in a
// file's place raises "Path/File access error" without being opened for I/O,
// and so does a symbolic link in the place of a file that is written (any
// open with `Links::Refuse`, and any file an open would have to create).
// Inputs that are only read are opened with `Links::Follow`, which reaches a
// regular file through a link.
//
// No two of the run's names (set_run_names) are written as one file: a file
// that was there before it is opened for writing (any open with
// `Links::Refuse`, open_output, open_replacing) is compared with the file
// each other one of those names leads to, through links, and the same file
// raises "Path/File access error" with nothing of it touched. A file this
// open created is new and is compared with nothing.
//
// Once the host reports a signal that asks the process to end, the next
// opening, transfer, length or deletion stops the run (`RunStopped`) instead
// of doing its work. Writing lines and closing go on, so that a screen
// written in full is still listed and every channel can be closed.

#include "platform/os.h"
#include "services/byte_string.h"
#include "services/host_errors.h"
#include "services/kept_listing.h"
#include "services/run_error.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace screenlift {

constexpr int kLowestChannel = 1;
// The channel probe_input opens its file on.
constexpr int kProbeChannel = 1;
constexpr int kHighestChannel = 255;
constexpr std::size_t kOutputBufferBytes = 512;

class Channels {
public:
    explicit Channels(Os& os);

    // Opens `name` for reading and writing, creating it empty when absent; a
    // file that refuses that access is opened for writing only, then for
    // reading only. The same file may be open on several binary channels.
    void open_binary(const ByteString& name, int channel, Links links = Links::Refuse,
                     Site site = Site::current());
    // Opens `name` for line output, creating it when absent. Its content goes
    // at the first write-out. Refused when the file is open on any channel.
    void open_output(const ByteString& name, int channel, Site site = Site::current());
    // Opens `name` for binary writing as a file written anew: opened as
    // open_output opens it (created when absent, never through a link, the
    // same failures), but in binary mode, for writing only. An existing file
    // keeps its bytes until the channel closes and is then cut to the end of
    // the last byte written (writing over a file and cutting it costs less
    // than emptying it first, which sets the file system writing it out at
    // its close); one on which a write failed is left as it is.
    void open_replacing(const ByteString& name, int channel, Site site = Site::current());

    // Fills `buffer` from `position` on; bytes past the end of the file are 0.
    void read_at(int channel, std::int32_t position, std::span<std::uint8_t> buffer,
                 Site site = Site::current());
    void read_at(int channel, std::int32_t position, ByteString& buffer,
                 Site site = Site::current()) {
        read_at(channel, position, as_bytes(buffer), site);
    }
    // Writes all the bytes from `position` on. A short write frees the
    // channel and raises "Disk full".
    void write_at(int channel, std::int32_t position, std::span<const std::uint8_t> bytes,
                  Site site = Site::current());
    void write_at(int channel, std::int32_t position, const ByteString& bytes,
                  Site site = Site::current()) {
        write_at(channel, position, as_bytes(bytes), site);
    }
    // Appends the text and CR LF to an output channel's buffer, writing the
    // buffer out whenever it holds 512 bytes and another byte comes.
    void write_line(int channel, const ByteString& text, Site site = Site::current());
    // The file's length; an output channel writes out its buffer first.
    std::int64_t file_length(int channel, Site site = Site::current());
    // Writes out, closes and frees the channel; the channel is freed even
    // when that fails. Closing a channel that is not open does nothing.
    void close_channel(int channel, Site site = Site::current());
    // Closes every open channel, lowest number first.
    void close_all_channels(Site site = Site::current());
    // Removes the file; `*` and `?` match as wildcards. Refused for a file
    // open on a channel or one that may not be written.
    void delete_file(const ByteString& name, Site site = Site::current());
    // Opens the input `name` on kProbeChannel, through a link to a regular file,
    // and returns true with the channel open. An absent name, or a link that
    // leads nowhere, gives false and nothing is created; a file of length 0
    // is closed and deleted (a link: the link itself), and gives false.
    bool probe_input(const ByteString& name, Site site = Site::current());
    // Whether anything holds the name (resolved as for opening), a link that
    // leads nowhere included, without opening or creating it.
    bool name_exists(const ByteString& name, Site site = Site::current());

    // The names, upper case, of every file the run reads or writes.
    void set_run_names(std::vector<std::string> names);

    [[nodiscard]] bool is_open(int channel) const;
    [[nodiscard]] int open_count() const;

private:
    enum class Mode { Binary, Output };

    struct Channel {
        Mode mode = Mode::Binary;
        int handle = -1;
        Access access = Access::ReadWrite;
        std::string full_name;
        std::vector<std::uint8_t> buffer;
        bool pending_truncation = false;
        std::int64_t write_offset = 0;
        // Binary mode, opened by open_replacing on an existing file: cut to
        // `written_end` bytes at the close.
        bool cut_at_close = false;
        std::int64_t written_end = 0;
    };

    struct Resolved {
        std::string name;
        EntryKind kind = EntryKind::Missing;
        bool is_link = false;
    };

    // An open handle that is closed again unless the channel it was opened
    // for takes it, so that no failure between (an error raised, memory that
    // runs out) leaves it open.
    class OpenHandle {
    public:
        OpenHandle(Os& os, int handle) : m_os(os), m_handle(handle) {}
        OpenHandle(const OpenHandle&) = delete;
        OpenHandle& operator=(const OpenHandle&) = delete;
        OpenHandle(OpenHandle&&) = delete;
        OpenHandle& operator=(OpenHandle&&) = delete;
        ~OpenHandle() {
            if (m_handle >= 0) {
                m_os.close_file(m_handle);
            }
        }
        [[nodiscard]] int get() const { return m_handle; }
        int release() { return std::exchange(m_handle, -1); }

    private:
        Os& m_os;
        int m_handle;
    };

    enum class Creation { Allowed, Refused };

    std::string prepare_for_open(const ByteString& name, int channel, Site site);
    Resolved resolve(const std::string& prepared, HostStep step, Site site);
    void refuse_unsafe(const Resolved& file, Links links, Site site) const;
    OsResult open_or_create(const Resolved& file, Access access, Links links, HostStep create_step,
                            Site site, bool* created_here = nullptr);
    void refuse_irregular(int handle, HostStep step, Site site);
    // Raises "Path/File access error" when the open file `full_name` is also
    // what another of the run's names leads to.
    void refuse_second_name(int handle, const std::string& full_name, HostStep step, Site site);
    // A file written anew, opened for writing only and never through a link.
    // A name the directory did not hold is created, and the handle its
    // creation gave serves: the file is new, regular and empty. `existed`:
    // the file was there already, with its old bytes.
    struct WrittenFile {
        int handle = -1;
        bool existed = false;
    };
    WrittenFile open_written(const Resolved& file, Site site);
    // What open_replacing and open_output share: the name resolved and
    // checked, the file opened for writing only, and its channel made in
    // `mode`, to be emptied (output) or cut (binary) when it existed.
    void open_written_channel(const ByteString& name, int channel, Mode mode, Site site);
    void open_written_resolved(const ByteString& name, int channel, Mode mode, Site site);
    void open_written_file(const Resolved& file, int channel, Mode mode, Site site);
    // Runs `work`; a run-time error it raises names `name` as its file,
    // unless it names one already.
    template <typename Work> static void naming(std::string_view name, const Work& work) {
        try {
            work();
        } catch (RunError& error) {
            error.name_file(name);
            throw;
        }
    }
    // The same, naming the file open on `channel`, when it is open when the
    // error comes.
    template <typename Work>
    auto naming_channel(int channel, const Work& work) -> decltype(work()) {
        try {
            return work();
        } catch (RunError& error) {
            if (is_open(channel)) {
                error.name_file(m_channels[static_cast<std::size_t>(channel)]->full_name);
            }
            throw;
        }
    }
    // Opens a resolved name in binary mode; false, with nothing opened, when
    // it is gone and creating it is refused.
    bool open_binary_file(const Resolved& file, int channel, Links links, Creation creation,
                          Site site);
    void stop_if_signalled() const;
    // The operations on a channel, without the naming of their failures.
    void read_open(int channel, std::int32_t position, std::span<std::uint8_t> buffer, Site site);
    void write_open(int channel, std::int32_t position, std::span<const std::uint8_t> bytes,
                    Site site);
    void write_open_line(int channel, const ByteString& text, Site site);
    std::int64_t open_length(int channel, Site site);
    void close_open_channel(int channel, Site site);
    void delete_matches(const ByteString& name, Site site);
    void delete_match(const std::string& match, Site site);
    bool probe_named(const ByteString& name, Site site);
    // Room for a name that an error carries.
    static constexpr std::size_t kNamedRoom = RunError::kFileRoom;
    Channel& transfer_channel(int channel, std::int32_t position, Site site);
    [[nodiscard]] bool held_on_channel(const std::string& full_name) const;
    void write_out(int channel, Site site);
    // Frees the channel and raises "Disk full" for a write the medium did not
    // take whole (`host_errno` 0 when it took a part without an error).
    [[noreturn]] void fail_full_medium(int channel, int host_errno, Site site);
    void free_channel(int channel);
    void install(int channel, Channel&& entry, OpenHandle& handle);

    Os& m_os;
    // Held apart from the table, which the run keeps on its stack: a table
    // of whole channels would be 34 KiB to clear at every start.
    std::array<std::unique_ptr<Channel>, kHighestChannel + 1> m_channels;
    KeptListing m_listing;
    std::vector<std::string> m_run_names;
};

} // namespace screenlift
