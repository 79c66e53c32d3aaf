// How the channels open files: the name found and checked, the file opened
// or created, refused when it is no regular file or another of the run's
// names, and its channel made.

#include "services/channels.h"
#include "services/file_names.h"

#include <cerrno>

namespace screenlift {

std::string Channels::prepare_for_open(const ByteString& name, int channel, Site site) {
    stop_if_signalled();
    if (name.empty()) {
        raise_error(ErrorCode::BadFileNameOrNumber, site);
    }
    std::string prepared = prepare_name(name, Wildcards::Refused, site);
    if (channel < kLowestChannel || channel > kHighestChannel) {
        raise_error(ErrorCode::BadFileNameOrNumber, site);
    }
    if (is_open(channel)) {
        raise_error(ErrorCode::FileAlreadyOpen, site);
    }
    return prepared;
}

// What the listing shows is refused before anything is opened: a FIFO would
// wait for a partner and a device could act on the open, and a link in a
// written file's place could lead outside the directory. The open itself
// refuses what changed since (see open_or_create and refuse_irregular).
void Channels::refuse_unsafe(const Resolved& file, Links links, Site site) const {
    const bool through_link =
        file.is_link && (links == Links::Refuse || file.kind == EntryKind::Missing);
    if (through_link) {
        raise_refusal(ErrorCode::PathFileAccessError,
                      file.kind == EntryKind::Missing ? Refusal::DanglingLink : Refusal::Link,
                      std::nullopt, site);
    }
    if (file.kind == EntryKind::Directory || file.kind == EntryKind::Other) {
        raise_refusal(ErrorCode::PathFileAccessError,
                      file.kind == EntryKind::Directory ? Refusal::Directory : Refusal::NotRegular,
                      std::nullopt, site);
    }
}

OsResult Channels::open_or_create(const Resolved& file, Access access, Links links,
                                  HostStep create_step, Site site, bool* created_here) {
    // A name the directory does not hold is created without trying to open
    // it first.
    if (file.kind != EntryKind::Missing) {
        const OsResult opened = m_os.open_file(file.name, access, links);
        if (opened.ok() || opened.error != ENOENT) {
            return opened;
        }
    }
    const OsResult created = m_os.create_file(file.name);
    if (!created.ok() && created.error != EEXIST) {
        raise_host_failure(create_step, created.error, site);
    }
    if (created_here != nullptr) {
        *created_here = created.ok();
    }
    OpenHandle made(m_os, created.ok() ? static_cast<int>(created.value) : -1);
    m_listing.note_created(file.name);
    if (made.get() >= 0) {
        const OsResult closed = m_os.close_file(made.release());
        if (!closed.ok()) {
            raise_host_failure(HostStep::Close, closed.error, site);
        }
    }
    // Whatever holds the name now is reached as a written file is, never
    // through a link: this open made it, or it came meanwhile.
    const OsResult opened = m_os.open_file(file.name, access, Links::Refuse);
    if (!opened.ok() && opened.error == ENOENT) {
        raise_host_failure(HostStep::Reopen, opened.error, site);
    }
    return opened;
}

namespace {

Refusal refusal_of(FileType type) {
    switch (type) {
    case FileType::Directory:
        return Refusal::Directory;
    case FileType::Fifo:
        return Refusal::Fifo;
    case FileType::Socket:
        return Refusal::Socket;
    case FileType::CharacterDevice:
    case FileType::BlockDevice:
        return Refusal::Device;
    case FileType::SymbolicLink:
        return Refusal::Link;
    default:
        return Refusal::NotRegular;
    }
}

} // namespace

// Anything but a regular file is refused once open, in case it came after
// the directory was listed; nothing has been read from it or written to it.
void Channels::refuse_irregular(int handle, HostStep step, Site site) {
    const OsResult regular = m_os.file_type(handle);
    if (!regular.ok()) {
        raise_host_failure(step, regular.error, site);
    }
    if (regular.value != static_cast<std::int64_t>(FileType::Regular)) {
        raise_refusal(ErrorCode::PathFileAccessError,
                      refusal_of(static_cast<FileType>(regular.value)), HostFailure{step, 0}, site);
    }
}

// A file of one name only can be reached by another name of the directory
// only through a symbolic link there, so only the run's names that are links
// are asked then; a file of several names is compared with all of them. The
// identities of the names are asked once a run (the listing keeps them).
void Channels::refuse_second_name(int handle, const std::string& full_name, HostStep step,
                                  Site site) {
    if (m_run_names.empty()) {
        return;
    }
    const FileIdentity written = m_os.identify_handle(handle);
    if (!written.ok()) {
        raise_host_failure(step, written.error, site);
    }
    for (const std::string& name : m_run_names) {
        const Resolved other = resolve(name, step, site);
        if (other.name == full_name || other.kind != EntryKind::Regular ||
            (written.links == 1 && !other.is_link)) {
            continue;
        }
        const FileIdentity identity = m_listing.identity(other.name);
        if (identity.error == ENOENT) {
            continue; // gone since the listing
        }
        if (!identity.ok()) {
            raise_host_failure(step, identity.error, site);
        }
        if (identity.same_file(written)) {
            raise_refusal(ErrorCode::PathFileAccessError, Refusal::SecondName, HostFailure{step, 0},
                          site);
        }
    }
}

Channels::WrittenFile Channels::open_written(const Resolved& file, Site site) {
    Resolved existing = file;
    if (file.kind == EntryKind::Missing) {
        const OsResult created = m_os.create_file(file.name);
        if (created.ok()) {
            OpenHandle handle(m_os, static_cast<int>(created.value));
            m_listing.note_created(file.name);
            return {handle.release(), false};
        }
        if (created.error != EEXIST) {
            raise_host_failure(HostStep::CreateOutput, created.error, site);
        }
        existing.kind = EntryKind::Regular; // it came since the listing
    }
    bool created_here = false;
    const OsResult opened = open_or_create(existing, Access::WriteOnly, Links::Refuse,
                                           HostStep::CreateOutput, site, &created_here);
    if (!opened.ok()) {
        raise_host_failure(HostStep::OpenOutput, opened.error, site);
    }
    OpenHandle handle(m_os, static_cast<int>(opened.value));
    refuse_irregular(handle.get(), HostStep::OpenOutput, site);
    if (!created_here) {
        refuse_second_name(handle.get(), file.name, HostStep::OpenOutput, site);
    }
    return {handle.release(), !created_here};
}

bool Channels::open_binary_file(const Resolved& file, int channel, Links links, Creation creation,
                                Site site) {
    refuse_unsafe(file, links, site);
    const std::string& full_name = file.name;
    // Only a file that is there already may be reached through a link, never
    // one this open may have to create.
    const Links reach =
        file.kind == EntryKind::Missing && creation == Creation::Allowed ? Links::Refuse : links;
    Access access = Access::ReadWrite;
    OsResult opened;
    bool created_here = false;
    if (creation == Creation::Allowed) {
        opened = open_or_create(file, access, reach, HostStep::CreateBinary, site, &created_here);
    } else {
        opened = m_os.open_file(full_name, access, reach);
        if (!opened.ok() && opened.error == ENOENT) {
            return false;
        }
    }
    // A file that cannot be written here (a read-only one, one on a
    // read-only medium, a program being run) is opened with less access.
    if (!opened.ok() && less_access_may_open(opened.error)) {
        access = Access::WriteOnly;
        opened = m_os.open_file(full_name, access, reach);
    }
    if (!opened.ok() && less_access_may_open(opened.error)) {
        access = Access::ReadOnly;
        opened = m_os.open_file(full_name, access, reach);
    }
    if (!opened.ok()) {
        raise_host_failure(HostStep::OpenBinary, opened.error, site);
    }
    OpenHandle handle(m_os, static_cast<int>(opened.value));
    if (creation == Creation::Refused) {
        m_listing.note_created(full_name); // it may have come since the listing
    }
    refuse_irregular(handle.get(), HostStep::OpenBinary, site);
    // Only a file that is written is opened without following links.
    if (links == Links::Refuse && !created_here) {
        refuse_second_name(handle.get(), full_name, HostStep::OpenBinary, site);
    }
    Channel entry;
    entry.mode = Mode::Binary;
    entry.access = access;
    entry.full_name = full_name;
    install(channel, std::move(entry), handle);
    return true;
}

void Channels::open_binary(const ByteString& name, int channel, Links links, Site site) {
    naming(name, [&] {
        const std::string prepared = prepare_for_open(name, channel, site);
        const Resolved file = resolve(prepared, HostStep::OpenBinary, site);
        naming(file.name, [&] { open_binary_file(file, channel, links, Creation::Allowed, site); });
    });
}

void Channels::open_written_channel(const ByteString& name, int channel, Mode mode, Site site) {
    naming(name, [&] { open_written_resolved(name, channel, mode, site); });
}

void Channels::open_written_resolved(const ByteString& name, int channel, Mode mode, Site site) {
    const std::string prepared = prepare_for_open(name, channel, site);
    const Resolved file = resolve(prepared, HostStep::OpenOutput, site);
    naming(file.name, [&] { open_written_file(file, channel, mode, site); });
}

void Channels::open_written_file(const Resolved& file, int channel, Mode mode, Site site) {
    if (held_on_channel(file.name)) {
        raise_error(ErrorCode::FileAlreadyOpen, site);
    }
    refuse_unsafe(file, Links::Refuse, site);
    const WrittenFile opened = open_written(file, site);
    OpenHandle handle(m_os, opened.handle);
    Channel entry;
    entry.mode = mode;
    entry.access = Access::WriteOnly;
    entry.full_name = file.name;
    if (mode == Mode::Output) {
        entry.buffer.reserve(kOutputBufferBytes);
        // A file this open created is empty already.
        entry.pending_truncation = opened.existed;
    } else {
        // Nothing to cut in a file this open created.
        entry.cut_at_close = opened.existed;
    }
    install(channel, std::move(entry), handle);
}

void Channels::open_replacing(const ByteString& name, int channel, Site site) {
    open_written_channel(name, channel, Mode::Binary, site);
}

void Channels::open_output(const ByteString& name, int channel, Site site) {
    open_written_channel(name, channel, Mode::Output, site);
}

} // namespace screenlift
