/*
 * Answers the file and console calls of a host from maps and strings, touching no real file.
 * m_entries leads from a name to a shared node and m_handles from a number to a node with its
 * access, so opening a name ties the handle to the node and later calls by handle no longer look
 * at the name. Renaming, removing or replacing an entry therefore leaves open handles on the node
 * they had. Failures come back as an errno in the result, and checks run in a fixed order, since
 * that order decides which errno a caller sees when several apply.
 */
#include "platform/memory/memory_os.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace screenlift {
namespace {

// What a directory's size reads as on the usual Linux file systems.
constexpr std::int64_t kDirectorySize = 4096;
// The lowest handle the host hands out; 0 to 2 are the standard streams.
constexpr int kFirstHandle = 3;

// The value is 0 here, which a read at the end of a file returns as well, so callers must look at
// the error to tell the two apart.
OsResult failed(int error) {
    return OsResult{0, error};
}

// Tests for the one access that rules reading out, so ReadWrite passes both this and
// can_write_with.
bool can_read(Access access) {
    return access != Access::WriteOnly;
}

bool can_write_with(Access access) {
    return access != Access::ReadOnly;
}

} // namespace

// Puts a new node under the name instead of changing the old one, so handles and hard links that
// share the old node keep its bytes.
void MemoryOs::put_file(const std::string& name, Bytes bytes, Protection protection) {
    m_entries[name] = std::make_shared<Node>(
        Node{EntryKind::Regular, protection, std::move(bytes), std::nullopt});
}

void MemoryOs::put_directory(const std::string& name) {
    m_entries[name] =
        std::make_shared<Node>(Node{EntryKind::Directory, Protection::Writable, {}, std::nullopt});
}

void MemoryOs::put_other(const std::string& name) {
    m_entries[name] =
        std::make_shared<Node>(Node{EntryKind::Other, Protection::Writable, {}, std::nullopt});
}

// A link is a node of kind Other that has link_target set. Code that looks at the kind alone takes
// it for a FIFO, so name_type and list_directory test link_target first.
void MemoryOs::put_link(const std::string& name, const std::string& target) {
    m_entries[name] =
        std::make_shared<Node>(Node{EntryKind::Other, Protection::Writable, {}, target});
}

// Copies the pointer, not the node, which is what makes both names one file. The existing name
// must be there: at() throws std::out_of_range otherwise.
void MemoryOs::put_hard_link(const std::string& name, const std::string& existing) {
    m_entries[name] = m_entries.at(existing);
}

bool MemoryOs::is_link(const std::string& name) const {
    const Node* node = find(name);
    return node != nullptr && node->link_target.has_value();
}

// Goes one step at most: a link whose target is itself a link gives nullptr, as does one whose
// target is absent, so a loop of links cannot trap it. It returns a shared pointer because
// open_file hands the node on to a handle, which must keep it alive.
std::shared_ptr<MemoryOs::Node> MemoryOs::follow(const std::string& name) const {
    const auto found = m_entries.find(name);
    if (found == m_entries.end()) {
        return nullptr;
    }
    if (!found->second->link_target) {
        return found->second;
    }
    const auto target = m_entries.find(*found->second->link_target);
    return target == m_entries.end() || target->second->link_target ? nullptr : target->second;
}

// Looks the name up without following a link. The pointer belongs to the map and may dangle once
// the entry is replaced or removed.
const MemoryOs::Node* MemoryOs::find(const std::string& name) const {
    const auto found = m_entries.find(name);
    return found == m_entries.end() ? nullptr : found->second.get();
}

// A link is of kind Other, so its name gives nullptr even when it leads to a regular file. The
// pointer is into the node and lasts no longer than the node does.
const MemoryOs::Bytes* MemoryOs::file(const std::string& name) const {
    const Node* node = find(name);
    return node != nullptr && node->kind == EntryKind::Regular ? &node->bytes : nullptr;
}

EntryKind MemoryOs::kind(const std::string& name) const {
    const Node* node = find(name);
    return node == nullptr ? EntryKind::Missing : node->kind;
}

bool MemoryOs::read_only(const std::string& name) const {
    const Node* node = find(name);
    return node != nullptr && node->protection == Protection::ReadOnly;
}

std::vector<std::string> MemoryOs::names() const {
    std::vector<std::string> out;
    out.reserve(m_entries.size());
    for (const auto& [name, node] : m_entries) {
        out.push_back(name);
    }
    return out;
}

// Adds up the sizes afresh on each call, so no running total has to be kept right by the calls
// that grow, cut or remove files.
std::size_t MemoryOs::used_bytes() const {
    std::size_t used = 0;
    for (const auto& [name, node] : m_entries) {
        used += node->bytes.size();
    }
    return used;
}

MemoryOs::Handle* MemoryOs::find_handle(int handle) {
    const auto found = m_handles.find(handle);
    return found == m_handles.end() ? nullptr : &found->second;
}

// The lowest free number, as POSIX hands them out, so a handle used after
// its close lands on whatever file was opened next, as it would for real.
int MemoryOs::add_handle(std::shared_ptr<Node> node, Access access) {
    int handle = kFirstHandle;
    while (m_handles.count(handle) != 0) {
        ++handle;
    }
    m_handles[handle] = Handle{std::move(node), access};
    return handle;
}

// Links::Refuse is checked on the entry itself before follow, so a refused link answers ELOOP even
// when it leads nowhere. A directory asked for with write access gives EISDIR before its
// protection is looked at. A successful open neither empties nor changes the file.
OsResult MemoryOs::open_file(const std::string& name, Access access, Links links) {
    const Node* entry = find(name);
    if (entry != nullptr && entry->link_target && links == Links::Refuse) {
        return failed(ELOOP);
    }
    std::shared_ptr<Node> node = follow(name);
    if (node == nullptr) {
        return failed(ENOENT);
    }
    if (node->kind == EntryKind::Directory && access != Access::ReadOnly) {
        return failed(EISDIR);
    }
    if (node->protection == Protection::ReadOnly && can_write_with(access)) {
        return failed(EACCES);
    }
    m_irregular_opens += node->kind == EntryKind::Other ? 1 : 0;
    return OsResult{add_handle(std::move(node), access), 0};
}

// Looks at the names alone, so a link that leads nowhere is in the way too and gives EEXIST. The
// new node takes its defaults: a regular, writable file without bytes.
OsResult MemoryOs::create_file(const std::string& name) {
    if (m_entries.count(name) != 0) {
        return failed(EEXIST);
    }
    auto node = std::make_shared<Node>();
    m_entries[name] = node;
    // The handle is for writing only, so read_at on it fails with EBADF; reading the file back
    // takes an open_file.
    return OsResult{add_handle(std::move(node), Access::WriteOnly), 0};
}

// Erasing the handle lets go of its share of the node, which frees the bytes of a removed file
// once no other handle or name holds them.
OsResult MemoryOs::close_file(int handle) {
    return m_handles.erase(handle) == 0 ? failed(EBADF) : OsResult{};
}

OsResult MemoryOs::read_at(int handle, std::int64_t offset, std::span<std::uint8_t> out) {
    const Handle* open = find_handle(handle);
    if (open == nullptr || !can_read(open->access)) {
        return failed(EBADF);
    }
    if (open->node->kind == EntryKind::Directory) {
        return failed(EISDIR);
    }
    if (open->node->kind == EntryKind::Other) {
        return failed(ESPIPE);
    }
    if (offset < 0) {
        return failed(EINVAL);
    }
    const Bytes& bytes = open->node->bytes;
    // An offset past the end is pulled back to the size, so the count becomes 0 and the read
    // succeeds with nothing, which means end of file. With 10 bytes, offset 8 and room for 4,
    // start is 8 and the count is 2.
    const auto start =
        static_cast<std::size_t>(std::min(offset, static_cast<std::int64_t>(bytes.size())));
    const std::size_t count = std::min(out.size(), bytes.size() - start);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), count, out.begin());
    return OsResult{static_cast<std::int64_t>(count), 0};
}

// A directory needs no case of its own, since open_file gives no handle with write access to one.
// The count returned may be smaller than asked for when a capacity is set, so callers must check
// it.
OsResult MemoryOs::write_at(int handle, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    const Handle* open = find_handle(handle);
    if (open == nullptr || !can_write_with(open->access)) {
        return failed(EBADF);
    }
    if (open->node->kind == EntryKind::Other) {
        return failed(ESPIPE);
    }
    if (offset < 0) {
        return failed(EINVAL);
    }
    // Comes before the capacity and the resize, so an empty write neither fails on a full medium
    // nor stretches the file to the offset.
    if (bytes.empty()) {
        return OsResult{};
    }
    Bytes& data = open->node->bytes;
    const auto start = static_cast<std::size_t>(offset);
    std::size_t count = bytes.size();
    if (m_capacity.has_value()) {
        // Bytes that only overwrite take no room; the rest, gap included, do.
        const std::size_t used = used_bytes();
        // The comparison guards the unsigned subtraction: a limit set below what is already stored
        // gives room 0 instead of wrapping to a huge number.
        const std::size_t room = *m_capacity > used ? *m_capacity - used : 0;
        // The size this file could grow to if it took all the free room. With 10 bytes in the
        // file, a capacity of 100 and 95 used, room is 5 and reachable 15: writing 8 bytes at
        // offset 12 stores 3, and the gap of 2 counts as used.
        const std::size_t reachable = data.size() + room;
        if (start >= reachable) {
            return failed(ENOSPC);
        }
        count = std::min(count, reachable - start);
    }
    // Grows the file only when the write ends past it, filling a gap before the offset with zeros;
    // a write inside the file leaves its size as it is.
    if (data.size() < start + count) {
        data.resize(start + count, 0);
    }
    std::copy_n(bytes.begin(), count, data.begin() + static_cast<std::ptrdiff_t>(start));
    return OsResult{static_cast<std::int64_t>(count), 0};
}

OsResult MemoryOs::truncate_file(int handle, std::int64_t length) {
    const Handle* open = find_handle(handle);
    if (open == nullptr) {
        return failed(EBADF);
    }
    if (!can_write_with(open->access)) {
        return failed(EINVAL); // what ftruncate says for a handle not open for writing
    }
    open->node->bytes.resize(static_cast<std::size_t>(length), 0);
    return OsResult{};
}

// Needs no read or write access, only an open handle.
OsResult MemoryOs::file_size(int handle) {
    const Handle* open = find_handle(handle);
    if (open == nullptr) {
        return failed(EBADF);
    }
    if (open->node->kind == EntryKind::Directory) {
        return OsResult{kDirectorySize, 0};
    }
    return OsResult{static_cast<std::int64_t>(open->node->bytes.size()), 0};
}

// Takes away the name alone. The node lives on for its other names and open handles, and removing
// a link leaves its target untouched.
OsResult MemoryOs::remove_file(const std::string& name) {
    const auto found = m_entries.find(name);
    if (found == m_entries.end()) {
        return failed(ENOENT);
    }
    if (found->second->kind == EntryKind::Directory && !found->second->link_target) {
        return failed(EISDIR);
    }
    m_entries.erase(found);
    return OsResult{};
}

// A file that may not be written is no error here but a success with value 0, so a caller has to
// check both the error and the value. A link is answered for its target.
OsResult MemoryOs::can_write(const std::string& name) {
    const std::shared_ptr<Node> node = follow(name);
    if (node == nullptr) {
        return failed(ENOENT);
    }
    return OsResult{node->protection == Protection::Writable ? 1 : 0, 0};
}

// A stable order, but falling by bytes on purpose: a real directory promises
// no order, and a caller that takes the first match where it should take the
// smallest then shows up.
DirectoryListing MemoryOs::list_directory() {
    DirectoryListing listing;
    listing.entries.push_back(DirectoryEntry{".", EntryKind::Directory});
    listing.entries.push_back(DirectoryEntry{"..", EntryKind::Directory});
    for (const auto& [name, node] : m_entries) {
        if (node->link_target) {
            // A link is listed with the kind of what it leads to and marked as a link; one that
            // leads nowhere is listed as Missing.
            const std::shared_ptr<Node> target = follow(name);
            listing.entries.push_back(
                DirectoryEntry{name, target ? target->kind : EntryKind::Missing, true});
        } else {
            listing.entries.push_back(DirectoryEntry{name, node->kind});
        }
    }
    // The map yields names in rising order, so reversing makes them fall. Starting two entries in
    // keeps "." and ".." at the front: names A, B and C come out as ".", "..", C, B, A.
    std::reverse(listing.entries.begin() + 2, listing.entries.end());
    return listing;
}

// Knows no symbolic link, since open_file has followed any link by the time a handle exists.
OsResult MemoryOs::file_type(int handle) {
    const Handle* open = find_handle(handle);
    if (open == nullptr) {
        return failed(EBADF);
    }
    FileType type = FileType::Regular;
    if (open->node->kind == EntryKind::Directory) {
        type = FileType::Directory;
    } else if (open->node->kind == EntryKind::Other) {
        type = FileType::Fifo;
    }
    return OsResult{static_cast<std::int64_t>(type), 0};
}

OsResult MemoryOs::sync_file(int handle) {
    return find_handle(handle) == nullptr ? failed(EBADF) : OsResult{};
}

OsResult MemoryOs::rename_file(const std::string& from, const std::string& to) {
    const auto found = m_entries.find(from);
    if (found == m_entries.end()) {
        return failed(ENOENT);
    }
    // Must come before the look at the target: a directory renamed to its own name would otherwise
    // find itself there and fail with ENOTEMPTY.
    if (from == to) {
        return OsResult{};
    }
    const auto target = m_entries.find(to);
    // The target's link is not followed: a link to a directory is of kind Other, so it is replaced
    // like a file.
    if (target != m_entries.end() && target->second->kind == EntryKind::Directory) {
        return failed(found->second->kind == EntryKind::Directory ? ENOTEMPTY : EISDIR);
    }
    // Takes a share of the node before the erase, which would otherwise destroy it when no other
    // name or handle holds it.
    std::shared_ptr<Node> node = found->second;
    m_entries.erase(found);
    m_entries[to] = std::move(node);
    return OsResult{};
}

// Tells what the name itself is, so a link is reported as a link even if it leads nowhere;
// target_type is the one that follows it.
OsResult MemoryOs::name_type(const std::string& name) {
    const Node* node = find(name);
    if (node == nullptr) {
        return failed(ENOENT);
    }
    FileType type = FileType::Regular;
    if (node->link_target) {
        type = FileType::SymbolicLink;
    } else if (node->kind == EntryKind::Directory) {
        type = FileType::Directory;
    } else if (node->kind == EntryKind::Other) {
        type = FileType::Fifo;
    }
    return OsResult{static_cast<std::int64_t>(type), 0};
}

OsResult MemoryOs::target_type(const std::string& name) {
    const std::shared_ptr<Node> node = follow(name);
    if (node == nullptr) {
        return failed(ENOENT);
    }
    FileType type = FileType::Regular;
    if (node->kind == EntryKind::Directory) {
        type = FileType::Directory;
    } else if (node->kind == EntryKind::Other) {
        type = FileType::Fifo;
    }
    return OsResult{static_cast<std::int64_t>(type), 0};
}

// A name that exists but is no link gives EINVAL, which lets a caller tell it from an absent one,
// ENOENT.
LinkText MemoryOs::read_link(const std::string& name) {
    const Node* node = find(name);
    if (node == nullptr) {
        return LinkText{"", ENOENT};
    }
    if (!node->link_target) {
        return LinkText{"", EINVAL};
    }
    return LinkText{*node->link_target, 0};
}

OsResult MemoryOs::sync_directory(const std::string& name) {
    // The directory itself has no entry in the map, so without this case "." would be reported as
    // missing.
    if (name == ".") {
        return OsResult{};
    }
    const Node* node = find(name);
    if (node == nullptr) {
        return failed(ENOENT);
    }
    return node->kind == EntryKind::Directory ? OsResult{} : failed(ENOTDIR);
}

namespace {

// A node's address is its identity: the one directory is one volume.
FileIdentity identity_of(const void* node, std::uint64_t links) {
    return FileIdentity{1, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node)),
                        links, 0};
}

} // namespace

// Compares nodes by address, so hard links count and symbolic links, having nodes of their own, do
// not. A file removed while a handle is open on it counts 0.
std::uint64_t MemoryOs::names_of(const Node* node) const {
    return static_cast<std::uint64_t>(
        std::count_if(m_entries.begin(), m_entries.end(),
                      [&](const auto& entry) { return entry.second.get() == node; }));
}

// Follows a link, so a link and its target give the same identity.
FileIdentity MemoryOs::identify_file(const std::string& name) {
    const std::shared_ptr<Node> node = follow(name);
    if (node == nullptr) {
        return FileIdentity{0, 0, 0, ENOENT};
    }
    return identity_of(node.get(), names_of(node.get()));
}

FileIdentity MemoryOs::identify_handle(int handle) {
    const Handle* open = find_handle(handle);
    if (open == nullptr) {
        return FileIdentity{0, 0, 0, EBADF};
    }
    return identity_of(open->node.get(), names_of(open->node.get()));
}

// Acts once at most, since it raises keys_waited itself; a wait_for_key before it has the same
// effect and suppresses the message.
void MemoryOs::hold_own_console() {
    if (own_console && input_is_console && keys_waited == 0) {
        write_error("Press any key to close this window\n");
        // Noted after the message is written, so the position lies behind it and text past that
        // point was written after the wait.
        errors_when_held = errors.size();
        ++keys_waited;
    }
}

std::optional<std::string> MemoryOs::environment_variable(const std::string& name) {
    const auto found = environment.find(name);
    if (found == environment.end()) {
        return std::nullopt;
    }
    return found->second;
}

void MemoryOs::write_console(std::span<const std::uint8_t> bytes) {
    console.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// With output_error set nothing reaches console, so a failed write leaves no partial text;
// otherwise the whole of the bytes is taken.
OsResult MemoryOs::write_output(std::span<const std::uint8_t> bytes) {
    if (output_error != 0) {
        return OsResult{0, output_error};
    }
    write_console(bytes);
    return OsResult{static_cast<std::int64_t>(bytes.size()), 0};
}

} // namespace screenlift
