/*
 * Stands between its caller and the host: calls go on to m_host, and beside them a record per name
 * keeps what a file held before its first change. Opening or creating a file ties its handle to
 * its name, so that a later write or truncation, which brings only the handle, finds the record to
 * fill. outcomes then reads the recorded names again and compares the two states, so it tells the
 * net effect and not the single calls.
 */
#include "services/file_journal.h"

#include "platform/host_errno.h"
#include <algorithm>

namespace screenlift {
namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only the letters a to z are folded; other bytes must match exactly. The sizes are compared first
// because std::equal is given no end for `b` and would read past a shorter one.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

} // namespace

bool FileJournal::opened(std::string_view name) const {
    return std::any_of(m_opened.begin(), m_opened.end(),
                       [&](const std::string& seen) { return same_ignoring_case(seen, name); });
}

// Takes the state of `name` as it is now. It calls m_host directly, so this reading leaves no
// trace in m_opened or m_handles, and it refuses links, so a link's target is never taken for the
// file's own content.
FileJournal::Content FileJournal::read_content(const std::string& name) {
    Content content;
    const OsResult opened = m_host.open_file(name, Access::ReadOnly, Links::Refuse);
    if (!opened.ok()) {
        // A link, which the run can only delete; otherwise gone, or a file
        // the run could not have written, as it may not read it.
        content.exists = content.link = opened.error == ELOOP;
        return content;
    }
    const int handle = static_cast<int>(opened.value);
    const OsResult type = m_host.file_type(handle);
    const OsResult size = m_host.file_size(handle);
    if (type.ok() && type.value == static_cast<std::int64_t>(FileType::Regular) && size.ok()) {
        content.exists = true;
        content.size = size.value;
        try {
            // A larger file is known by its size alone: `bytes` stays unset, and outcomes cannot
            // then call the file unchanged.
            if (size.value <= kKeptBytes) {
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.value));
                const OsResult got = m_host.read_at(handle, 0, bytes);
                if (got.ok()) {
                    // The read may give fewer bytes than the size promised; size and bytes both
                    // follow what was read, so that they agree.
                    bytes.resize(static_cast<std::size_t>(got.value));
                    content.size = got.value;
                    content.bytes = std::move(bytes);
                }
            }
        } catch (const std::bad_alloc&) {
            // Without memory for the bytes the file still counts as existing with its size, and
            // the journal is marked incomplete. Catching it here also lets the handle be closed
            // below.
            m_complete = false;
        }
    }
    m_host.close_file(handle);
    return content;
}

// Must run ahead of the host call that changes `name`, while the old content can still be read.
void FileJournal::before_change(const std::string& name) {
    if (m_watch == Watch::Names) {
        return;
    }
    keep([&] {
        Record& record = m_records[name];
        // Only the first change reads the file. After two writes to one file, `before` still holds
        // what was there ahead of the first.
        if (!record.before) {
            record.before = read_content(name);
        }
        // Set before the host call has succeeded. If that call fails and the file stays as it was,
        // the comparison in outcomes decides, not this mark.
        record.changed = true;
    });
}

// Called after a creation succeeded, so an empty Content stands for "was not there". An earlier
// record is kept: a small file removed and then created again with the same bytes comes out as
// Same, not as Created.
void FileJournal::note_made(const std::string& name) {
    Record& record = m_records[name];
    if (!record.before) {
        record.before = Content{};
    }
    record.changed = true;
}

// Reads the files as they are at the time of the call, so it belongs after the last change. The
// records stay as they are.
std::vector<FileOutcome> FileJournal::outcomes() {
    std::vector<FileOutcome> outcomes;
    for (const auto& [name, record] : m_records) {
        if (!record.changed || !record.before) {
            continue;
        }
        const Content& before = *record.before;
        const Content after = read_content(name);
        FileOutcome outcome{name,        FileChange::Same, before.size,
                            before.link, after.size,       after.bytes};
        // Made and removed again in between, such as a temporary file: nothing is left to tell.
        if (!before.exists && !after.exists) {
            continue;
        }
        if (!before.exists) {
            outcome.change = FileChange::Created;
        } else if (!after.exists) {
            // Same needs proof: both contents kept and equal byte for byte. Two files of equal
            // size whose bytes were not kept, being too large, unreadable or a link, count as
            // Changed.
            outcome.change = FileChange::Deleted;
        } else if (before.link != after.link || before.size != after.size || !before.bytes ||
                   !after.bytes || *before.bytes != *after.bytes) {
            outcome.change = FileChange::Changed;
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

OsResult FileJournal::open_file(const std::string& name, Access access, Links links) {
    const OsResult result = m_host.open_file(name, access, links);
    if (result.ok()) {
        keep([&] {
            m_handles[static_cast<int>(result.value)] = name;
            // A name is listed once whatever its case: after "data.bin", opening "DATA.BIN" adds
            // nothing.
            if (!opened(name)) {
                m_opened.push_back(name);
            }
        });
    }
    return result;
}

OsResult FileJournal::create_file(const std::string& name) {
    const OsResult created = m_host.create_file(name);
    if (created.ok()) {
        keep([&] {
            note_made(name);
            m_handles[static_cast<int>(created.value)] = name;
        });
    }
    return created;
}

OsResult FileJournal::close_file(int handle) {
    // The host may give the same number to the next file; a name left here would book that file's
    // writes under the old one.
    m_handles.erase(handle);
    return m_host.close_file(handle);
}

OsResult FileJournal::read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) {
    return m_host.read_at(handle, offset, out);
}

OsResult FileJournal::write_at(int handle, std::int64_t offset,
                               std::span<const std::uint8_t> bytes) {
    // A handle without a name here is written to all the same, only without a record.
    if (const auto found = m_handles.find(handle); found != m_handles.end()) {
        before_change(found->second);
    }
    return m_host.write_at(handle, offset, bytes);
}

OsResult FileJournal::truncate_file(int handle, std::int64_t length) {
    if (const auto found = m_handles.find(handle); found != m_handles.end()) {
        before_change(found->second);
    }
    return m_host.truncate_file(handle, length);
}

OsResult FileJournal::file_size(int handle) {
    return m_host.file_size(handle);
}

OsResult FileJournal::remove_file(const std::string& name) {
    before_change(name);
    return m_host.remove_file(name);
}

OsResult FileJournal::can_write(const std::string& name) {
    return m_host.can_write(name);
}

DirectoryListing FileJournal::list_directory() {
    return m_host.list_directory();
}

OsResult FileJournal::lock_directory(LockWait wait) {
    return m_host.lock_directory(wait);
}

void FileJournal::unlock_directory() {
    m_host.unlock_directory();
}

OsResult FileJournal::file_type(int handle) {
    return m_host.file_type(handle);
}

OsResult FileJournal::sync_file(int handle) {
    return m_host.sync_file(handle);
}

// A rename changes two names: `from` goes away and `to` may lose what it held. Both are read
// first, as afterwards the old content of `to` can no longer be reached by its name. With A
// renamed over an existing B of other content, outcomes gives A as Deleted and B as Changed.
OsResult FileJournal::rename_file(const std::string& from, const std::string& to) {
    before_change(from);
    before_change(to);
    return m_host.rename_file(from, to);
}

OsResult FileJournal::name_type(const std::string& name) {
    return m_host.name_type(name);
}

OsResult FileJournal::target_type(const std::string& name) {
    return m_host.target_type(name);
}

LinkText FileJournal::read_link(const std::string& name) {
    return m_host.read_link(name);
}

OsResult FileJournal::sync_directory(const std::string& name) {
    return m_host.sync_directory(name);
}

OsResult FileJournal::create_temporary(const std::string& name) {
    const OsResult created = m_host.create_temporary(name);
    if (created.ok()) {
        keep([&] {
            note_made(name);
            m_handles[static_cast<int>(created.value)] = name;
        });
    }
    return created;
}

OsResult FileJournal::rename_temporary(const std::string& from, const std::string& to) {
    before_change(from);
    before_change(to);
    return m_host.rename_temporary(from, to);
}

OsResult FileJournal::remove_temporary(const std::string& name) {
    before_change(name);
    return m_host.remove_temporary(name);
}

FileIdentity FileJournal::identify_file(const std::string& name) {
    return m_host.identify_file(name);
}

FileIdentity FileJournal::identify_handle(int handle) {
    return m_host.identify_handle(handle);
}

bool FileJournal::output_is_terminal() {
    return m_host.output_is_terminal();
}

bool FileJournal::input_is_terminal() {
    return m_host.input_is_terminal();
}

void FileJournal::write_console(std::span<const std::uint8_t> bytes) {
    m_host.write_console(bytes);
}

void FileJournal::write_error(std::string_view text) {
    m_host.write_error(text);
}

bool FileJournal::error_is_output() {
    return m_host.error_is_output();
}

OsResult FileJournal::write_output(std::span<const std::uint8_t> bytes) {
    return m_host.write_output(bytes);
}

std::int64_t FileJournal::now_ms() {
    return m_host.now_ms();
}

std::string FileJournal::local_date() {
    return m_host.local_date();
}

void FileJournal::wait_for_key(int pause_ms) {
    m_host.wait_for_key(pause_ms);
}

void FileJournal::hold_own_console() {
    m_host.hold_own_console();
}

std::optional<std::string> FileJournal::environment_variable(const std::string& name) {
    return m_host.environment_variable(name);
}

int FileJournal::pending_signal() {
    return m_host.pending_signal();
}

void FileJournal::end_by_signal(int signal_number) {
    m_host.end_by_signal(signal_number);
}

} // namespace screenlift
