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

} // namespace

bool ReadThroughOs::directory_writable() {
    if (m_directory_writable < 0) {
        // Only a plain no is taken as one: a host that cannot tell for a
        // directory leaves the real run to find out.
        const OsResult writable = m_real.can_write(".");
        m_directory_writable = writable.ok() && writable.value == 0 ? 0 : 1;
    }
    return m_directory_writable == 1;
}

int ReadThroughOs::add_handle(Handle handle) {
    const int number = m_next_handle++;
    m_handles.emplace(number, std::move(handle));
    return number;
}

ReadThroughOs::Handle* ReadThroughOs::find_handle(int handle) {
    const auto found = m_handles.find(handle);
    return found == m_handles.end() ? nullptr : &found->second;
}

std::shared_ptr<ReadThroughOs::File> ReadThroughOs::new_file() {
    auto file = std::make_shared<File>();
    file->identity = FileIdentity{kMemoryVolume, m_next_index++, 1, 0};
    return file;
}

OsResult ReadThroughOs::copy_on_change(Handle& handle) {
    const OsResult size = m_real.file_size(handle.real);
    if (!size.ok()) {
        return size;
    }
    const FileIdentity identity = m_real.identify_handle(handle.real);
    if (!identity.ok()) {
        return failed(identity.error);
    }
    auto file = std::make_shared<File>();
    file->identity = identity;
    file->bytes.resize(static_cast<std::size_t>(size.value));
    const OsResult got = m_real.read_at(handle.real, 0, file->bytes);
    if (!got.ok()) {
        return got;
    }
    file->bytes.resize(static_cast<std::size_t>(got.value));
    m_copies[key(identity)] = file;
    m_names[handle.name] = file;
    // Every handle on the same real file reads the copy from now on.
    for (auto& [number, other] : m_handles) {
        if (other.real >= 0 && &other != &handle &&
            m_real.identify_handle(other.real).same_file(identity)) {
            m_real.close_file(other.real);
            other.real = -1;
            other.file = file;
        }
    }
    m_real.close_file(handle.real);
    handle.real = -1;
    handle.file = file;
    return OsResult{};
}

OsResult ReadThroughOs::open_file(const std::string& name, Access access, Links links) {
    if (const auto found = m_names.find(name); found != m_names.end()) {
        if (!found->second) {
            return failed(ENOENT);
        }
        if (access != Access::ReadOnly && !found->second->writable) {
            return failed(EACCES);
        }
        return OsResult{add_handle(Handle{-1, found->second, name, access}), 0};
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
    if (const auto copy = identity.ok() ? m_copies.find(key(identity)) : m_copies.end();
        copy != m_copies.end()) {
        m_real.close_file(real);
        if (access != Access::ReadOnly && !copy->second->writable) {
            return failed(EACCES);
        }
        return OsResult{add_handle(Handle{-1, copy->second, name, access}), 0};
    }
    if (access != Access::ReadOnly) {
        const OsResult type = m_real.file_type(real);
        const OsResult writable = m_real.can_write(name);
        int refused = 0;
        if (type.ok() && type.value == static_cast<std::int64_t>(FileType::Directory)) {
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
    return OsResult{add_handle(Handle{real, nullptr, name, access}), 0};
}

OsResult ReadThroughOs::create_file(const std::string& name) {
    if (const auto found = m_names.find(name); found != m_names.end() && found->second) {
        return failed(EEXIST);
    } else if (found == m_names.end()) {
        // Anything the real directory holds there is in the way, a link
        // that leads nowhere too.
        const OsResult there = m_real.name_type(name);
        if (there.ok()) {
            return failed(EEXIST);
        }
        if (there.error != ENOENT) {
            return there;
        }
    }
    if (!directory_writable()) {
        return failed(EACCES);
    }
    std::shared_ptr<File> file = new_file();
    m_names[name] = file;
    return OsResult{add_handle(Handle{-1, file, name, Access::WriteOnly}), 0};
}

OsResult ReadThroughOs::close_file(int handle) {
    Handle* open = find_handle(handle);
    if (open == nullptr) {
        return failed(EBADF);
    }
    OsResult closed;
    if (open->real >= 0) {
        closed = m_real.close_file(open->real);
    }
    m_handles.erase(handle);
    return closed;
}

OsResult ReadThroughOs::read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) {
    Handle* open = find_handle(handle);
    if (open == nullptr) {
        return failed(EBADF);
    }
    if (open->real >= 0) {
        return m_real.read_at(open->real, offset, out);
    }
    if (open->access == Access::WriteOnly) {
        return failed(EBADF);
    }
    const std::vector<std::uint8_t>& bytes = open->file->bytes;
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::int64_t count =
        offset >= size ? 0 : std::min(size - offset, static_cast<std::int64_t>(out.size()));
    std::copy_n(bytes.begin() + offset, count, out.begin());
    return OsResult{count, 0};
}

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
    std::vector<std::uint8_t>& file = open->file->bytes;
    const auto end = static_cast<std::size_t>(offset) + bytes.size();
    if (file.size() < end) {
        file.resize(end);
    }
    std::copy(bytes.begin(), bytes.end(), file.begin() + offset);
    return OsResult{static_cast<std::int64_t>(bytes.size()), 0};
}

OsResult ReadThroughOs::truncate_file(int handle, std::int64_t length) {
    Handle* open = find_handle(handle);
    if (open == nullptr || open->access == Access::ReadOnly) {
        return failed(EBADF);
    }
    if (open->real >= 0) {
        if (const OsResult copied = copy_on_change(*open); !copied.ok()) {
            return copied;
        }
    }
    open->file->bytes.resize(static_cast<std::size_t>(length));
    return OsResult{};
}

OsResult ReadThroughOs::file_size(int handle) {
    Handle* open = find_handle(handle);
    if (open == nullptr) {
        return failed(EBADF);
    }
    if (open->real >= 0) {
        return m_real.file_size(open->real);
    }
    return OsResult{static_cast<std::int64_t>(open->file->bytes.size()), 0};
}

OsResult ReadThroughOs::remove_file(const std::string& name) {
    if (const auto found = m_names.find(name); found != m_names.end()) {
        if (!found->second) {
            return failed(ENOENT);
        }
        // A copy of a real file of this one name: links to it lead nowhere now.
        const FileIdentity& identity = found->second->identity;
        if (identity.volume != kMemoryVolume && identity.links <= 1) {
            m_gone.insert(key(identity));
            m_copies.erase(key(identity));
        }
    } else {
        const OsResult type = m_real.name_type(name);
        if (!type.ok()) {
            return type;
        }
        if (type.value == static_cast<std::int64_t>(FileType::Directory)) {
            return failed(EISDIR);
        }
        if (type.value == static_cast<std::int64_t>(FileType::Regular)) {
            const FileIdentity identity = m_real.identify_file(name);
            if (identity.ok() && identity.links <= 1) {
                m_gone.insert(key(identity));
            }
        }
    }
    if (!directory_writable()) {
        return failed(EACCES);
    }
    m_names[name] = nullptr;
    return OsResult{};
}

OsResult ReadThroughOs::can_write(const std::string& name) {
    if (const auto found = m_names.find(name); found != m_names.end()) {
        return found->second ? OsResult{found->second->writable ? 1 : 0, 0} : failed(ENOENT);
    }
    return m_real.can_write(name);
}

DirectoryListing ReadThroughOs::list_directory() {
    DirectoryListing listing = m_real.list_directory();
    if (listing.error != 0) {
        return listing;
    }
    std::vector<DirectoryEntry> entries;
    for (DirectoryEntry& entry : listing.entries) {
        const auto found = m_names.find(entry.name);
        if (found == m_names.end()) {
            // A link to a file the run deleted leads nowhere now.
            if (entry.is_link && !m_gone.empty() && identify_file(entry.name).error == ENOENT) {
                entry.kind = EntryKind::Missing;
            }
            entries.push_back(std::move(entry));
        } else if (found->second) {
            entries.push_back(DirectoryEntry{entry.name, EntryKind::Regular, false});
        }
    }
    for (const auto& named : m_names) {
        const bool listed =
            std::any_of(entries.begin(), entries.end(),
                        [&](const DirectoryEntry& e) { return e.name == named.first; });
        if (named.second && !listed) {
            entries.push_back(DirectoryEntry{named.first, EntryKind::Regular, false});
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
    if (open->real >= 0) {
        return m_real.file_type(open->real);
    }
    return OsResult{static_cast<std::int64_t>(FileType::Regular), 0};
}

OsResult ReadThroughOs::sync_file(int handle) {
    return find_handle(handle) == nullptr ? failed(EBADF) : OsResult{};
}

OsResult ReadThroughOs::rename_file(const std::string& from, const std::string& to) {
    std::shared_ptr<File> file;
    if (const auto found = m_names.find(from); found != m_names.end()) {
        if (!found->second) {
            return failed(ENOENT);
        }
        file = found->second;
    } else {
        // The real file's bytes, read now: it is about to move.
        const OsResult opened = m_real.open_file(from, Access::ReadOnly, Links::Refuse);
        if (!opened.ok()) {
            return opened;
        }
        Handle reading{static_cast<int>(opened.value), nullptr, from, Access::ReadOnly};
        const OsResult copied = copy_on_change(reading);
        if (!copied.ok()) {
            m_real.close_file(reading.real);
            return copied;
        }
        file = reading.file;
    }
    if (!directory_writable()) {
        return failed(EACCES);
    }
    m_names[to] = file;
    m_names[from] = nullptr;
    return OsResult{};
}

OsResult ReadThroughOs::name_type(const std::string& name) {
    if (const auto found = m_names.find(name); found != m_names.end()) {
        return found->second ? OsResult{static_cast<std::int64_t>(FileType::Regular), 0}
                             : failed(ENOENT);
    }
    return m_real.name_type(name);
}

OsResult ReadThroughOs::target_type(const std::string& name) {
    if (const auto found = m_names.find(name); found != m_names.end()) {
        return found->second ? OsResult{static_cast<std::int64_t>(FileType::Regular), 0}
                             : failed(ENOENT);
    }
    if (!identify_file(name).ok()) {
        // Gone with the file the run deleted, or the real host's answer.
        const FileIdentity real = m_real.identify_file(name);
        if (real.ok()) {
            return failed(ENOENT);
        }
    }
    return m_real.target_type(name);
}

LinkText ReadThroughOs::read_link(const std::string& name) {
    if (const auto found = m_names.find(name); found != m_names.end()) {
        return LinkText{{}, found->second ? EINVAL : ENOENT};
    }
    return m_real.read_link(name);
}

FileIdentity ReadThroughOs::identify_file(const std::string& name) {
    if (const auto found = m_names.find(name); found != m_names.end()) {
        return found->second ? found->second->identity : FileIdentity{0, 0, 0, ENOENT};
    }
    const FileIdentity identity = m_real.identify_file(name);
    if (identity.ok() && m_gone.contains(key(identity))) {
        return FileIdentity{0, 0, 0, ENOENT};
    }
    return identity;
}

FileIdentity ReadThroughOs::identify_handle(int handle) {
    Handle* open = find_handle(handle);
    if (open == nullptr) {
        return FileIdentity{0, 0, 0, EBADF};
    }
    return open->real >= 0 ? m_real.identify_handle(open->real) : open->file->identity;
}

} // namespace screenlift
