#pragma once

// What a run did to the files of its directory, told from the host calls it
// made. The journal stands between the run and its host and passes every
// call on unchanged. It notes the names opened, and with `Watch::Bytes` also
// the bytes of each file before the run first changes it (a write, a cut, a
// removal or a rename over it), so that the end of the run can tell what it
// created, changed, left byte for byte as it was, and deleted. Watching bytes
// costs a read of each file the run changes; noting names costs no host call.

#include "platform/os.h"

#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace screenlift {

enum class Watch { Names, Bytes };

enum class FileChange { Created, Changed, Same, Deleted };

// One file the run changed, by the name it reached it by.
struct FileOutcome {
    std::string name;
    FileChange change = FileChange::Same;
    std::int64_t old_size = 0; // Changed, Same, Deleted
    bool was_link = false;     // Deleted: a symbolic link, its size no file's
    std::int64_t new_size = 0; // Created, Changed, Same
    // The bytes it holds now, when it is there and not too long to keep.
    std::optional<std::vector<std::uint8_t>> bytes;
};

class FileJournal final : public Os {
public:
    FileJournal(Os& host, Watch watch) : m_host(host), m_watch(watch) {}

    // False when memory ran out for the journal's notes: then it cannot tell
    // what the run did (the run itself goes on as without it).
    [[nodiscard]] bool complete() const { return m_complete; }
    // Whether a name (in any case) was opened, a file found there.
    [[nodiscard]] bool opened(std::string_view name) const;
    // With Watch::Bytes, once the run is over: every name it created,
    // changed or removed, in the order of the names' bytes; a name created
    // and gone again is left out. Reads each of those files once more.
    [[nodiscard]] std::vector<FileOutcome> outcomes();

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
    // A file's bytes as read before or after the run; `bytes` unset past
    // kKeptBytes (none of the run's outputs is that long).
    struct Content {
        bool exists = false;
        bool link = false; // a symbolic link, which the run never writes through
        std::int64_t size = 0;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    struct Record {
        std::optional<Content> before; // known once the run first changes it
        bool changed = false;
    };
    static constexpr std::int64_t kKeptBytes = std::int64_t{1} << 20;

    Content read_content(const std::string& name);
    // Notes that `name` is about to change, reading what it holds first
    // unless the journal knows it already.
    void before_change(const std::string& name);
    // Notes that the run made `name`: nothing was there before.
    void note_made(const std::string& name);

    // Runs `note`, dropping the journal's completeness instead of failing
    // a host call when memory runs out for it.
    template <typename Note> void keep(const Note& note) {
        try {
            note();
        } catch (const std::bad_alloc&) {
            m_complete = false;
        }
    }

    Os& m_host;
    Watch m_watch;
    bool m_complete = true;
    std::map<int, std::string> m_handles;
    std::map<std::string, Record> m_records;
    std::vector<std::string> m_opened;
};

} // namespace screenlift
