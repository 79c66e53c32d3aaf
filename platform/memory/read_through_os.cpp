/*
 * Lays a directory in memory over a real one, so that a run sees its own changes while these
 * methods open real files for reading only. A name is answered from m_removed or m_memory if
 * either holds it, and from m_real otherwise. A real file stays real until the first write,
 * truncation or rename, when copy_on_change moves it and its open handles into memory. m_copies,
 * m_copied_from and m_gone work by file identity instead of name, so other names and links to a
 * changed or deleted file agree with it.
 */
#include "platform/memory/read_through_os.h"

#include "platform/host_errno.h"

#include <algorithm>

namespace screenlift {
namespace {

// Identities of files made in memory: no real volume has this number.
constexpr std::uint64_t kMemoryVolume = ~std::uint64_t{0};

OsResult failed(int error) {
    return OsResult{0, error};
}

constexpr std::int64_t type_value(FileType type) {
    return static_cast<std::int64_t>(type);
}

} // namespace

// Also true for a name the run removed, which has to hide the real entry. Callers must therefore
// test m_removed before they ask m_memory about the name.
bool ReadThroughOs::in_memory(const std::string& name) const {
    return m_removed.contains(name) || m_memory.kind(name) != EntryKind::Missing;
}

// A negative m_directory_writable means not asked yet. The answer is kept after the first call, so
// a later change of the directory's permissions is not noticed.
bool ReadThroughOs::directory_writable() {
    if (m_directory_writable < 0) {
        // Only a plain no is taken as one: a host that cannot tell for a
        // directory leaves the real run to find out.
        const OsResult writable = m_real.can_write(".");
        m_directory_writable = writable.ok() && writable.value == 0 ? 0 : 1;
    }
    return m_directory_writable == 1;
}

// Numbers only count up and are not reused after a close, unlike those of MemoryOs. They are also
// separate from the numbers of the two hosts below, which a Handle holds in real and memory.
int ReadThroughOs::add_handle(Handle handle) {
    const int number = m_next_handle++;
    m_handles.emplace(number, std::move(handle));
    return number;
}

ReadThroughOs::Handle* ReadThroughOs::find_handle(int handle) {
    const auto found = m_handles.find(handle);
    return found == m_handles.end() ? nullptr : &found->second;
}

// The handle number of m_memory is wrapped in one of this layer's own. A real of -1 marks the
// handle as living in memory; the other methods choose the host by that sign.
OsResult ReadThroughOs::open_in_memory(const std::string& name, Access access) {
    const OsResult opened = m_memory.open_file(name, access, Links::Follow);
    if (!opened.ok()) {
        return opened;
    }
    return OsResult{add_handle(Handle{-1, static_cast<int>(opened.value), name, access}), 0};
}

// A copy answers with the identity its real file had when it was copied, so a caller that compares
// identities before and after a change still sees the same file. A file made by the run gets
// kMemoryVolume, which keeps a node's address from being taken for a real file's index.
FileIdentity ReadThroughOs::told_identity(const FileIdentity& memory) const {
    if (!memory.ok()) {
        return memory;
    }
    if (const auto real = m_copied_from.find(key(memory)); real != m_copied_from.end()) {
        return real->second;
    }
    return FileIdentity{kMemoryVolume, memory.index, memory.links, 0};
}

// Reads the whole real file into memory under the handle's name, records the link between the two
// identities, then switches the open handles over. The handle must still be on a real file. A
// failure to size, identify or read it returns before anything in memory has changed.
OsResult ReadThroughOs::copy_on_change(Handle& handle) {
    const OsResult size = m_real.file_size(handle.real);
    if (!size.ok()) {
        return size;
    }
    const FileIdentity identity = m_real.identify_handle(handle.real);
    if (!identity.ok()) {
        return failed(identity.error);
    }
    MemoryOs::Bytes bytes(static_cast<std::size_t>(size.value));
    const OsResult got = m_real.read_at(handle.real, 0, bytes);
    if (!got.ok()) {
        return got;
    }
    // The read may return fewer bytes than the size promised; cutting to the count keeps the zeros
    // of the unused buffer out of the copy.
    bytes.resize(static_cast<std::size_t>(got.value));
    m_memory.put_file(handle.name, std::move(bytes));
    // The two maps run in opposite directions: m_copies finds the copy when the real file is
    // opened by another name, and m_copied_from finds the real identity that told_identity reports
    // for the copy.
    m_copies[key(identity)] = handle.name;
    m_copied_from[key(m_memory.identify_file(handle.name))] = identity;
    // Every handle on the same real file reads the copy from now on, by
    // whichever name it was opened.
    for (auto& [number, other] : m_handles) {
        // Handles already in memory are passed over, as their real is -1 and cannot be identified.
        // The handle given to this method is switched here too if it is in the table.
        if (other.real < 0 || !m_real.identify_handle(other.real).same_file(identity)) {
            continue;
        }
        // A handle opened by another name of the file needs that name in memory as well. A hard
        // link makes both names share one node, so a write through either is seen through both.
        if (m_memory.kind(other.name) == EntryKind::Missing) {
            m_memory.put_hard_link(other.name, handle.name);
        }
        // Opened for both reading and writing whatever was asked for at first. The access kept in
        // the handle still holds, because read_at, write_at and truncate_file check it themselves.
        const OsResult opened = m_memory.open_file(other.name, Access::ReadWrite, Links::Follow);
        if (!opened.ok()) {
            return opened;
        }
        // The real handle is closed only once the one in memory is open, so a failed open leaves
        // this handle on the real file.
        m_real.close_file(other.real);
        other.real = -1;
        other.memory = static_cast<int>(opened.value);
    }
    // A handle of the layer's own, which the table does not hold.
    if (handle.real >= 0) {
        // Reached when the loop did not find the handle, as with the one rename_file builds for
        // itself.
        const OsResult opened = m_memory.open_file(handle.name, Access::ReadWrite, Links::Follow);
        if (!opened.ok()) {
            return opened;
        }
        m_real.close_file(handle.real);
        handle.real = -1;
        handle.memory = static_cast<int>(opened.value);
    }
    return OsResult{};
}

// Settles which content the name stands for: memory, a deleted file, a copy made under another
// name, or the untouched real file. An open for writing copies nothing yet; that waits for the
// first change.
OsResult ReadThroughOs::open_file(const std::string& name, Access access, Links links) {
    if (in_memory(name)) {
        return m_removed.contains(name) ? failed(ENOENT) : open_in_memory(name, access);
    }
    // The real host tells what the name is, opened for reading only.
    const OsResult opened = m_real.open_file(name, Access::ReadOnly, links);
    if (!opened.ok()) {
        return opened;
    }
    const int real = static_cast<int>(opened.value);
    const FileIdentity identity = m_real.identify_handle(real);
    if (identity.ok() && m_gone.contains(key(identity))) {
        m_real.close_file(real);
        return failed(ENOENT); // a link to a file the run deleted
    }
    // The copy's name may have been removed since, so it counts only while memory still holds it.
    // If the host cannot identify the file, it is treated as having no copy.
    if (const auto copy = identity.ok() ? m_copies.find(key(identity)) : m_copies.end();
        copy != m_copies.end() && m_memory.kind(copy->second) != EntryKind::Missing) {
        // Another name of a file the run changed: the copy, from now on.
        m_real.close_file(real);
        // With this entry in memory, in_memory is true for the name and later calls no longer ask
        // the real host about it.
        m_memory.put_hard_link(name, copy->second);
        return open_in_memory(name, access);
    }
    // The real open was for reading only, so it cannot show that writing is forbidden. The
    // refusals are worked out here, a directory first, so that EISDIR wins over EACCES as in
    // MemoryOs::open_file.
    if (access != Access::ReadOnly) {
        const OsResult type = m_real.file_type(real);
        const OsResult writable = m_real.can_write(name);
        int refused = 0;
        if (type.ok() && type.value == type_value(FileType::Directory)) {
            refused = EISDIR;
        } else if (!writable.ok()) {
            refused = writable.error;
        } else if (writable.value == 0) {
            refused = EACCES;
        }
        if (refused != 0) {
            m_real.close_file(real);
            return failed(refused);
        }
    }
    return OsResult{add_handle(Handle{real, -1, name, access}), 0};
}

OsResult ReadThroughOs::create_file(const std::string& name) {
    if (!in_memory(name)) {
        // Anything the real directory holds there is in the way, a link
        // that leads nowhere too.
        const OsResult there = m_real.name_type(name);
        if (there.ok()) {
            return failed(EEXIST);
        }
        // Only ENOENT proves the name free. Another failure is handed on, since creating the file
        // in memory would cover up that the real host could not answer.
        if (there.error != ENOENT) {
            return there;
        }
    } else if (!m_removed.contains(name)) {
        // In memory and not removed means the run already has a file there. A removed name falls
        // through and can be created again.
        return failed(EEXIST);
    }
    if (!directory_writable()) {
        return failed(EACCES);
    }
    const OsResult created = m_memory.create_file(name);
    if (!created.ok()) {
        return created;
    }
    // Done after the creation has succeeded, so a failure leaves the name removed instead of
    // letting the real file show through again.
    m_removed.erase(name);
    return OsResult{
        add_handle(Handle{-1, static_cast<int>(created.value), name, Access::WriteOnly}), 0};
}

OsResult ReadThroughOs::close_file(int handle) {
    Handle* open = find_handle(handle);
    if (open == nullptr) {
        return failed(EBADF);
    }
    const OsResult closed =
        open->real >= 0 ? m_real.close_file(open->real) : m_memory.close_file(open->memory);
    // The entry goes even when the close reports an error, so the number cannot be closed a second
    // time.
    m_handles.erase(handle);
    return closed;
}

OsResult ReadThroughOs::read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) {
    Handle* open = find_handle(handle);
    if (open == nullptr) {
        return failed(EBADF);
    }
    if (open->real >= 0) {
        // The real file is open for reading whatever the run asked for.
        return open->access == Access::WriteOnly ? failed(EBADF)
                                                 : m_real.read_at(open->real, offset, out);
    }
    // The access is checked here because copy_on_change opens the copy for both ways, so m_memory
    // would not refuse the read.
    return open->access == Access::WriteOnly ? failed(EBADF)
                                             : m_memory.read_at(open->memory, offset, out);
}

// The first write to a real file pays for copying all of it. Writing 2 bytes at offset 4 of a
// 10-byte file first loads the 10 bytes into memory and then changes bytes 4 and 5 there; the real
// file keeps its content.
OsResult ReadThroughOs::write_at(int handle, std::int64_t offset,
                                 std::span<const std::uint8_t> bytes) {
    Handle* open = find_handle(handle);
    if (open == nullptr || open->access == Access::ReadOnly) {
        return failed(EBADF);
    }
    if (open->real >= 0) {
        if (const OsResult copied = copy_on_change(*open); !copied.ok()) {
            return copied;
        }
    }
    // open->memory is valid only from here on for a handle that was real, since copy_on_change
    // sets it through the reference.
    return m_memory.write_at(open->memory, offset, bytes);
}

OsResult ReadThroughOs::truncate_file(int handle, std::int64_t length) {
    Handle* open = find_handle(handle);
    if (open == nullptr || open->access == Access::ReadOnly) {
        return failed(EBADF);
    }
    // The old bytes are copied before the cut, because whatever lies below the new length has to
    // remain readable.
    if (open->real >= 0) {
        if (const OsResult copied = copy_on_change(*open); !copied.ok()) {
            return copied;
        }
    }
    return m_memory.truncate_file(open->memory, length);
}

OsResult ReadThroughOs::file_size(int handle) {
    Handle* open = find_handle(handle);
    if (open == nullptr) {
        return failed(EBADF);
    }
    return open->real >= 0 ? m_real.file_size(open->real) : m_memory.file_size(open->memory);
}

OsResult ReadThroughOs::remove_file(const std::string& name) {
    if (in_memory(name)) {
        if (m_removed.contains(name)) {
            return failed(ENOENT);
        }
        // A copy of a real file of this one name: links to it lead nowhere now.
        const FileIdentity identity = told_identity(m_memory.identify_file(name));
        // A file is gone only with its last name, so both the real link count and the count in
        // memory must be at most one. The volume test leaves out files the run made itself, which
        // no real link can lead to.
        if (identity.ok() && identity.volume != kMemoryVolume && identity.links <= 1 &&
            m_memory.identify_file(name).links <= 1) {
            m_gone.insert(key(identity));
            m_copies.erase(key(identity));
        }
    } else {
        const OsResult type = m_real.name_type(name);
        if (!type.ok()) {
            return type;
        }
        if (type.value == type_value(FileType::Directory)) {
            return failed(EISDIR);
        }
        // name_type does not follow links, so a link is not Regular here and removing it does not
        // mark its target as gone.
        if (type.value == type_value(FileType::Regular)) {
            const FileIdentity identity = m_real.identify_file(name);
            if (identity.ok() && identity.links <= 1) {
                m_gone.insert(key(identity));
            }
        }
    }
    if (!directory_writable()) {
        return failed(EACCES);
    }
    // A real file the run never changed has no entry in memory; for it, m_removed alone does the
    // hiding.
    if (m_memory.kind(name) != EntryKind::Missing) {
        m_memory.remove_file(name); // its open handles still read it
    }
    m_removed.insert(name);
    return OsResult{};
}

OsResult ReadThroughOs::can_write(const std::string& name) {
    if (in_memory(name)) {
        return m_removed.contains(name) ? failed(ENOENT) : m_memory.can_write(name);
    }
    return m_real.can_write(name);
}

// Starts from the real listing, drops removed names, replaces the kind of those held in memory,
// and appends names that exist in memory only. With real files A, B and C, after deleting B,
// changing C and making D, the result is A, C and D in the real order with D last.
DirectoryListing ReadThroughOs::list_directory() {
    DirectoryListing listing = m_real.list_directory();
    if (listing.error != 0) {
        return listing;
    }
    std::vector<DirectoryEntry> entries;
    for (DirectoryEntry& entry : listing.entries) {
        if (m_removed.contains(entry.name)) {
            continue;
        }
        if (m_memory.kind(entry.name) != EntryKind::Missing) {
            entries.push_back(DirectoryEntry{entry.name, m_memory.kind(entry.name), false});
            continue;
        }
        // A link to a file the run deleted leads nowhere now.
        if (entry.is_link && !m_gone.empty() && identify_file(entry.name).error == ENOENT) {
            entry.kind = EntryKind::Missing;
        }
        entries.push_back(std::move(entry));
    }
    for (const std::string& name : m_memory.names()) {
        // Names that replaced a real entry were already added above; without this check a changed
        // file would be listed twice.
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [&](const DirectoryEntry& e) { return e.name == name; });
        if (!listed) {
            entries.push_back(DirectoryEntry{name, m_memory.kind(name), false});
        }
    }
    listing.entries = std::move(entries);
    return listing;
}

OsResult ReadThroughOs::file_type(int handle) {
    Handle* open = find_handle(handle);
    if (open == nullptr) {
        return failed(EBADF);
    }
    return open->real >= 0 ? m_real.file_type(open->real) : m_memory.file_type(open->memory);
}

// Nothing is passed on to the real host, as changes live in memory and the real files have none to
// flush.
OsResult ReadThroughOs::sync_file(int handle) {
    return find_handle(handle) == nullptr ? failed(EBADF) : OsResult{};
}

// The real file does not move. Its bytes are copied into memory under the old name, the copy is
// renamed there, and m_removed hides the old real name.
OsResult ReadThroughOs::rename_file(const std::string& from, const std::string& to) {
    if (!in_memory(from)) {
        // The real file's bytes, read now: it is about to move.
        const OsResult opened = m_real.open_file(from, Access::ReadOnly, Links::Refuse);
        if (!opened.ok()) {
            return opened;
        }
        Handle reading{static_cast<int>(opened.value), -1, from, Access::ReadOnly};
        const OsResult copied = copy_on_change(reading);
        if (!copied.ok()) {
            m_real.close_file(reading.real);
            return copied;
        }
        // Only the copy is wanted; this handle was never given to a caller, so nobody else would
        // close it.
        m_memory.close_file(reading.memory);
    } else if (m_removed.contains(from)) {
        return failed(ENOENT);
    }
    if (!directory_writable()) {
        return failed(EACCES);
    }
    const OsResult renamed = m_memory.rename_file(from, to);
    if (renamed.ok()) {
        // The insert has to come before the erase: if both names are equal, the erase undoes the
        // insert and the file stays visible. Erasing the new name matters when the run had removed
        // a file of that name before.
        m_removed.insert(from);
        m_removed.erase(to);
    }
    return renamed;
}

OsResult ReadThroughOs::name_type(const std::string& name) {
    if (in_memory(name)) {
        return m_removed.contains(name) ? failed(ENOENT) : m_memory.name_type(name);
    }
    return m_real.name_type(name);
}

OsResult ReadThroughOs::target_type(const std::string& name) {
    if (in_memory(name)) {
        return m_removed.contains(name) ? failed(ENOENT) : m_memory.target_type(name);
    }
    // If this layer says ENOENT while the real host finds the file, the cause is m_gone. When the
    // real host fails as well, its own answer is returned below.
    if (identify_file(name).error == ENOENT && m_real.identify_file(name).ok()) {
        return failed(ENOENT); // gone with the file the run deleted
    }
    return m_real.target_type(name);
}

// A name held in memory is a file and not a link, even if it was a real link through which a
// changed file was opened, so it gives EINVAL.
LinkText ReadThroughOs::read_link(const std::string& name) {
    if (in_memory(name)) {
        return LinkText{{}, m_removed.contains(name) ? ENOENT : EINVAL};
    }
    return m_real.read_link(name);
}

// This is where a deleted file disappears for links that still lead to it: the real host finds it,
// but its identity is in m_gone. list_directory and target_type rely on this answer.
FileIdentity ReadThroughOs::identify_file(const std::string& name) {
    if (in_memory(name)) {
        return m_removed.contains(name) ? FileIdentity{0, 0, 0, ENOENT}
                                        : told_identity(m_memory.identify_file(name));
    }
    const FileIdentity identity = m_real.identify_file(name);
    if (identity.ok() && m_gone.contains(key(identity))) {
        return FileIdentity{0, 0, 0, ENOENT};
    }
    return identity;
}

// Does not look at m_gone, so a handle opened before the file was deleted can still be identified.
FileIdentity ReadThroughOs::identify_handle(int handle) {
    Handle* open = find_handle(handle);
    if (open == nullptr) {
        return FileIdentity{0, 0, 0, EBADF};
    }
    return open->real >= 0 ? m_real.identify_handle(open->real)
                           : told_identity(m_memory.identify_handle(open->memory));
}

} // namespace screenlift
