/*
 * Forwards file calls to a wrapped host, keeps a record of each and can make a chosen one fail.
 * Every recorded operation builds a Record from a name or a handle and gives it, with a lambda
 * making the real call, to pass, which counts it, asks injected_error, runs or skips the lambda
 * and appends the record. Opens and creations then go through note_handle, so that later calls on
 * the handle carry its name until close_file drops it. Operations that return more than an
 * OsResult read their errno back from the last record, so nothing may be appended in between.
 */
#include "tests/support/recording_os.h"

#include <utility>

namespace screenlift::testing {

// Calls that were made to fail count too, since pass counts before it asks for an error.
int RecordingOs::calls(OsCall call) const {
    const auto found = m_counts.find(call);
    return found == m_counts.end() ? 0 : found->second;
}

// An unknown or already closed handle gets an empty name and is not added to m_names, whose size
// is what open_handles reports.
Record RecordingOs::on_handle(int handle) const {
    Record record;
    const auto found = m_names.find(handle);
    record.name = found == m_names.end() ? std::string() : found->second;
    record.handle = handle;
    return record;
}

Record RecordingOs::on_name(const std::string& name, Access access) {
    Record record;
    record.name = name;
    record.access = access;
    return record;
}

// An injected errno replaces the result with value 0 and `forward` never runs, so whatever the
// lambda would have filled in stays as it was. Otherwise `forward` receives the 1-based count of
// its kind, which write_at uses to choose how much of that write goes on.
template <typename Call> OsResult RecordingOs::pass(OsCall call, Record record, Call&& forward) {
    const int of_kind = ++m_counts[call];
    // This call's record is appended only at the end, so with 4 records held this is call 5.
    const int overall = total_calls() + 1;
    record.call = call;
    if (const std::optional<int> error = injected_error(call, of_kind, overall)) {
        record.result = OsResult{0, *error};
    } else {
        record.result = std::forward<Call>(forward)(of_kind);
    }
    m_records.push_back(record);
    return record.result;
}

// Must directly follow the pass of the same open, because it completes the last record. A failed
// open keeps handle -1 there and leaves m_names alone; a handle number given out again takes its
// new name.
OsResult RecordingOs::note_handle(const std::string& name, const OsResult& opened) {
    if (opened.ok()) {
        m_names[static_cast<int>(opened.value)] = name;
        m_records.back().handle = static_cast<int>(opened.value);
    }
    return opened;
}

OsResult RecordingOs::open_file(const std::string& name, Access access, Links links) {
    Record record = on_name(name, access);
    record.links = links;
    const OsResult result = pass(OsCall::OpenFile, std::move(record),
                                 [&](int) { return m_inner.open_file(name, access, links); });
    return note_handle(name, result);
}

OsResult RecordingOs::create_file(const std::string& name) {
    const OsResult result = pass(OsCall::CreateFile, on_name(name, Access::WriteOnly),
                                 [&](int) { return m_inner.create_file(name); });
    return note_handle(name, result);
}

OsResult RecordingOs::close_file(int handle) {
    // Built before the erase, or the record of the close would have no name.
    Record record = on_handle(handle);
    m_names.erase(handle);
    // The handle is freed underneath even when the close is made to fail.
    const OsResult closed = m_inner.close_file(handle);
    // The lambda only hands back the result already obtained: an injected error changes what the
    // caller sees, not whether the handle was closed.
    return pass(OsCall::CloseFile, std::move(record), [&](int) { return closed; });
}

OsResult RecordingOs::read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) {
    return pass(OsCall::ReadAt, on_handle(handle),
                [&](int) { return m_inner.read_at(handle, offset, out); });
}

OsResult RecordingOs::write_at(int handle, std::int64_t offset,
                               std::span<const std::uint8_t> bytes) {
    // bytes_to_write must not return more than the size it is given, as span::first requires. If
    // it answers 100 for a write of 512, the host gets the first 100 bytes and its own result is
    // what is recorded and returned.
    return pass(OsCall::WriteAt, on_handle(handle), [&](int nth) {
        return m_inner.write_at(handle, offset, bytes.first(bytes_to_write(nth, bytes.size())));
    });
}

OsResult RecordingOs::truncate_file(int handle, std::int64_t length) {
    return pass(OsCall::TruncateFile, on_handle(handle),
                [&](int) { return m_inner.truncate_file(handle, length); });
}

OsResult RecordingOs::file_size(int handle) {
    return pass(OsCall::FileSize, on_handle(handle),
                [&](int) { return m_inner.file_size(handle); });
}

OsResult RecordingOs::remove_file(const std::string& name) {
    return pass(OsCall::RemoveFile, on_name(name), [&](int) { return m_inner.remove_file(name); });
}

OsResult RecordingOs::can_write(const std::string& name) {
    return pass(OsCall::CanWrite, on_name(name), [&](int) { return m_inner.can_write(name); });
}

DirectoryListing RecordingOs::list_directory() {
    DirectoryListing listing;
    // The listing is captured by reference, as pass can carry only an OsResult; the errno travels
    // both ways in it.
    pass(OsCall::ListDirectory, Record{}, [&](int) {
        listing = m_inner.list_directory();
        return OsResult{0, listing.error};
    });
    listing.error = m_records.back().result.error;
    // A failed listing never shows entries, even if the host returned some along with its error.
    if (listing.error != 0) {
        listing.entries.clear();
    }
    return listing;
}

// When made to fail, the lock underneath is not taken. unlock_directory goes straight through and
// leaves no record.
OsResult RecordingOs::lock_directory(LockWait wait) {
    return pass(OsCall::LockDirectory, Record{}, [&](int) { return m_inner.lock_directory(wait); });
}

OsResult RecordingOs::file_type(int handle) {
    return pass(OsCall::TypeOfFile, on_handle(handle),
                [&](int) { return m_inner.file_type(handle); });
}

OsResult RecordingOs::sync_file(int handle) {
    return pass(OsCall::SyncFile, on_handle(handle),
                [&](int) { return m_inner.sync_file(handle); });
}

// Recorded under the name it renames.
OsResult RecordingOs::rename_file(const std::string& from, const std::string& to) {
    // Names kept for open handles do not follow the rename: a handle opened as `from` is still
    // recorded as `from` afterwards.
    return pass(OsCall::RenameFile, on_name(from),
                [&](int) { return m_inner.rename_file(from, to); });
}

OsResult RecordingOs::name_type(const std::string& name) {
    return pass(OsCall::NameType, on_name(name), [&](int) { return m_inner.name_type(name); });
}

OsResult RecordingOs::target_type(const std::string& name) {
    return pass(OsCall::TargetType, on_name(name), [&](int) { return m_inner.target_type(name); });
}

// The text goes on whole; its record keeps only the errno.
LinkText RecordingOs::read_link(const std::string& name) {
    LinkText link;
    pass(OsCall::ReadLink, on_name(name), [&](int) {
        link = m_inner.read_link(name);
        return OsResult{0, link.error};
    });
    // The errnos agree when the host's own answer was recorded. If they differ, the lambda was
    // skipped, and a fresh LinkText with empty text carries the injected errno.
    const int error = m_records.back().result.error;
    return error == link.error ? link : LinkText{"", error};
}

OsResult RecordingOs::sync_directory(const std::string& name) {
    return pass(OsCall::SyncDirectory, on_name(name),
                [&](int) { return m_inner.sync_directory(name); });
}

// An identity goes on whole; its record keeps only the errno.
FileIdentity RecordingOs::identify_file(const std::string& name) {
    FileIdentity identity;
    pass(OsCall::IdentifyFile, on_name(name), [&](int) {
        identity = m_inner.identify_file(name);
        return OsResult{0, identity.error};
    });
    // As in read_link: a differing errno can only be an injected one, and goes back with zeros for
    // the identity.
    const int error = m_records.back().result.error;
    return error == identity.error ? identity : FileIdentity{0, 0, 0, error};
}

FileIdentity RecordingOs::identify_handle(int handle) {
    FileIdentity identity;
    pass(OsCall::IdentifyHandle, on_handle(handle), [&](int) {
        identity = m_inner.identify_handle(handle);
        return OsResult{0, identity.error};
    });
    const int error = m_records.back().result.error;
    return error == identity.error ? identity : FileIdentity{0, 0, 0, error};
}

} // namespace screenlift::testing
