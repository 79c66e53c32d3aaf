#include "services/channels.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace screenlift {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kRefusedInNames = "\"+,:;<=>[]|";

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool valid_number(int channel) {
    return channel >= kLowestChannel && channel <= kHighestChannel;
}

enum class Wildcards { Refused, Allowed };

// Letters made upper case; a name with a character that no file name may
// hold raises "Bad file name". The wildcards are refused unless allowed.
std::string prepare_name(const ByteString& name, Wildcards wildcards, Site site) {
    std::string prepared;
    prepared.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = upper(name[i]);
        const auto code = static_cast<unsigned char>(c);
        const bool drive_colon = c == ':' && i == 1 && prepared[0] >= 'A' && prepared[0] <= 'Z';
        const bool refused =
            code < 32 || (kRefusedInNames.find(c) != std::string_view::npos && !drive_colon);
        const bool wildcard = c == '*' || c == '?';
        if (refused || (wildcard && wildcards == Wildcards::Refused)) {
            raise_error(ErrorCode::BadFileName, site);
        }
        prepared.push_back(c);
    }
    return prepared;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

// `*` matches any run of characters, `?` any one; letters match either case.
bool matches_pattern(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || upper(pattern[p]) == upper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool refused(const OsResult& result) {
    return !result.ok() && failure_kind(result.error) == FailureKind::AccessRefused;
}

} // namespace

Channels::Channels(Os& os) : m_os(os) {}

bool Channels::is_open(int channel) const {
    return valid_number(channel) && m_channels[static_cast<std::size_t>(channel)] != nullptr;
}

int Channels::open_count() const {
    return static_cast<int>(std::count_if(m_channels.begin(), m_channels.end(),
                                          [](const auto& entry) { return entry != nullptr; }));
}

bool Channels::held_on_channel(const std::string& full_name) const {
    return std::any_of(m_channels.begin(), m_channels.end(), [&](const auto& entry) {
        return entry != nullptr && entry->full_name == full_name;
    });
}

void Channels::free_channel(int channel) {
    auto& entry = m_channels[static_cast<std::size_t>(channel)];
    if (entry != nullptr) {
        m_os.close_file(entry->handle);
        entry.reset();
    }
}

void Channels::install(int channel, Channel&& entry) {
    entry.opened = ++m_opens;
    m_channels[static_cast<std::size_t>(channel)] = std::make_unique<Channel>(std::move(entry));
    m_top = std::max(m_top, channel + 1);
}

// A change to the writer's file changes the length of any channel that holds
// the same file, which any other may (through a link): every length is
// asked again, but where the writer's file is one this run created, and
// so no file opened before it.
void Channels::note_change(const Channel& writer) {
    for (int number = kLowestChannel; number < m_top; ++number) {
        Channel* entry = m_channels[static_cast<std::size_t>(number)].get();
        if (entry != nullptr && (!writer.fresh || entry->opened >= writer.opened)) {
            entry->known_length = -1;
        }
    }
}

void Channels::fail_full_medium(int channel, int host_errno, Site site) {
    free_channel(channel);
    raise_error(ErrorCode::DiskFull, HostFailure{HostStep::Write, host_errno}, site);
}

const std::vector<DirectoryEntry>& Channels::entries(HostStep step, Site site, Listing listing) {
    if (!m_entries || listing == Listing::Fresh) {
        DirectoryListing read = m_os.list_directory();
        if (read.error != 0) {
            raise_host_failure(step, read.error, site);
        }
        m_entries = std::move(read.entries);
    }
    return *m_entries;
}

void Channels::note_created(const std::string& name) {
    if (m_entries &&
        std::none_of(m_entries->begin(), m_entries->end(),
                     [&](const DirectoryEntry& entry) { return entry.name == name; })) {
        m_entries->push_back(DirectoryEntry{name, EntryKind::Regular});
    }
}

void Channels::note_removed(const std::string& name) {
    if (m_entries) {
        std::erase_if(*m_entries, [&](const DirectoryEntry& entry) { return entry.name == name; });
    }
}

// Looked up in the listing kept since the first lookup: the directory is read
// once, and the files the channels create and delete are tracked. A name in it
// that has gone since fails to open and is created; one that came since is
// found taken when it is created, and opened.
Channels::Resolved Channels::resolve(const std::string& prepared, HostStep step, Site site) {
    const DirectoryEntry* best = nullptr;
    for (const auto& entry : entries(step, site, Listing::Kept)) {
        if (entry.name == prepared) {
            return Resolved{prepared, entry.kind, entry.is_link};
        }
        if (entry.kind == EntryKind::Regular && same_ignoring_case(entry.name, prepared) &&
            (best == nullptr || entry.name < best->name)) {
            best = &entry;
        }
    }
    return best != nullptr ? Resolved{best->name, EntryKind::Regular, best->is_link}
                           : Resolved{prepared, EntryKind::Missing, false};
}

void Channels::stop_if_signalled() const {
    if (const int signal_number = m_os.pending_signal(); signal_number != 0) {
        stop_run(signal_number);
    }
}

std::string Channels::prepare_for_open(const ByteString& name, int channel, Site site) {
    stop_if_signalled();
    if (name.empty()) {
        raise_error(ErrorCode::BadFileNameOrNumber, site);
    }
    std::string prepared = prepare_name(name, Wildcards::Refused, site);
    if (!valid_number(channel)) {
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
    if (through_link || file.kind == EntryKind::Directory || file.kind == EntryKind::Other) {
        raise_error(ErrorCode::PathFileAccessError, site);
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
    note_created(file.name);
    if (created_here != nullptr) {
        *created_here = created.ok();
    }
    if (created.ok()) {
        const OsResult closed = m_os.close_file(static_cast<int>(created.value));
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

Channels::WrittenFile Channels::open_written(const Resolved& file, Site site) {
    Resolved existing = file;
    if (file.kind == EntryKind::Missing) {
        const OsResult created = m_os.create_file(file.name);
        if (created.ok()) {
            note_created(file.name);
            return {static_cast<int>(created.value), false, true};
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
    const int handle = static_cast<int>(opened.value);
    refuse_irregular(handle, HostStep::OpenOutput, site);
    return {handle, !created_here, false};
}

// Anything but a regular file is refused once open, in case it came after
// the directory was listed; nothing has been read from it or written to it.
void Channels::refuse_irregular(int handle, HostStep step, Site site) {
    const OsResult regular = m_os.file_type(handle);
    if (!regular.ok() || regular.value != static_cast<std::int64_t>(FileType::Regular)) {
        m_os.close_file(handle);
        if (regular.ok()) {
            raise_error(ErrorCode::PathFileAccessError, HostFailure{step, 0}, site);
        }
        raise_host_failure(step, regular.error, site);
    }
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
    if (creation == Creation::Allowed) {
        opened = open_or_create(file, access, reach, HostStep::CreateBinary, site);
    } else {
        opened = m_os.open_file(full_name, access, reach);
        if (!opened.ok() && opened.error == ENOENT) {
            return false;
        }
        if (opened.ok()) {
            note_created(full_name); // it may have come since the listing
        }
    }
    if (refused(opened)) {
        access = Access::WriteOnly;
        opened = m_os.open_file(full_name, access, reach);
    }
    if (refused(opened)) {
        access = Access::ReadOnly;
        opened = m_os.open_file(full_name, access, reach);
    }
    if (!opened.ok()) {
        raise_host_failure(HostStep::OpenBinary, opened.error, site);
    }
    const int handle = static_cast<int>(opened.value);
    refuse_irregular(handle, HostStep::OpenBinary, site);
    Channel entry;
    entry.mode = Mode::Binary;
    entry.handle = handle;
    entry.access = access;
    entry.full_name = full_name;
    install(channel, std::move(entry));
    return true;
}

void Channels::open_binary(const ByteString& name, int channel, Links links, Site site) {
    const std::string prepared = prepare_for_open(name, channel, site);
    const Resolved file = resolve(prepared, HostStep::OpenBinary, site);
    open_binary_file(file, channel, links, Creation::Allowed, site);
}

// What open_replacing and open_output share: the name resolved and checked,
// the file opened for writing only, and its channel entry made.
Channels::Channel Channels::written_channel(const ByteString& name, int channel, Mode mode,
                                            bool& existed, Site site) {
    const std::string prepared = prepare_for_open(name, channel, site);
    const Resolved file = resolve(prepared, HostStep::OpenOutput, site);
    if (held_on_channel(file.name)) {
        raise_error(ErrorCode::FileAlreadyOpen, site);
    }
    refuse_unsafe(file, Links::Refuse, site);
    const WrittenFile opened = open_written(file, site);
    existed = opened.existed;
    Channel entry;
    entry.mode = mode;
    entry.handle = opened.handle;
    entry.access = Access::WriteOnly;
    entry.full_name = file.name;
    entry.fresh = opened.fresh;
    return entry;
}

void Channels::open_replacing(const ByteString& name, int channel, Site site) {
    // Opened as open_output opens, for writing only, which is all it needs.
    bool existed = false;
    Channel entry = written_channel(name, channel, Mode::Binary, existed, site);
    // Nothing to cut in a file this open created.
    entry.cut_at_close = existed;
    install(channel, std::move(entry));
}

void Channels::open_output(const ByteString& name, int channel, Site site) {
    bool existed = false;
    Channel entry = written_channel(name, channel, Mode::Output, existed, site);
    entry.buffer.reserve(kOutputBufferBytes);
    // A file this open created is empty already.
    entry.pending_truncation = existed;
    install(channel, std::move(entry));
}

void Channels::write_out(int channel, Site site) {
    Channel& entry = *m_channels[static_cast<std::size_t>(channel)];
    if (entry.pending_truncation) {
        // Still pending after a failure, so that no later write-out can put
        // this run's lines over the old content without cutting it first.
        note_change(entry);
        const OsResult cut = m_os.truncate_file(entry.handle, 0);
        if (!cut.ok()) {
            raise_host_failure(HostStep::Write, cut.error, site);
        }
        entry.pending_truncation = false;
    }
    if (entry.buffer.empty()) {
        return;
    }
    note_change(entry);
    const OsResult written = m_os.write_at(entry.handle, entry.write_offset, entry.buffer);
    if (!written.ok() && failure_kind(written.error) != FailureKind::FullMedium) {
        raise_host_failure(HostStep::Write, written.error, site);
    }
    if (!written.ok() || written.value < static_cast<std::int64_t>(entry.buffer.size())) {
        fail_full_medium(channel, written.error, site);
    }
    entry.write_offset += written.value;
    entry.buffer.clear();
}

void Channels::write_line(int channel, const ByteString& text, Site site) {
    if (!is_open(channel)) {
        raise_error(ErrorCode::BadFileNameOrNumber, site);
    }
    if (m_channels[static_cast<std::size_t>(channel)]->mode != Mode::Output) {
        raise_error(ErrorCode::BadFileMode, site);
    }
    for (const std::string_view part : {std::string_view(text), kLineEnd}) {
        std::size_t done = 0;
        while (done < part.size()) {
            // Looked up again each time: a failed write-out may free the entry.
            Channel& entry = *m_channels[static_cast<std::size_t>(channel)];
            if (entry.buffer.size() == kOutputBufferBytes) {
                write_out(channel, site);
                continue;
            }
            const std::size_t room = kOutputBufferBytes - entry.buffer.size();
            const std::size_t take = std::min(room, part.size() - done);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(part.data()) + done;
            entry.buffer.insert(entry.buffer.end(), bytes, bytes + take);
            done += take;
        }
    }
}

Channels::Channel& Channels::transfer_channel(int channel, std::int32_t position, Site site) {
    stop_if_signalled();
    if (position <= 0) {
        raise_error(ErrorCode::BadRecordNumber, site);
    }
    if (!is_open(channel)) {
        raise_error(ErrorCode::BadFileNameOrNumber, site);
    }
    Channel& entry = *m_channels[static_cast<std::size_t>(channel)];
    if (entry.mode != Mode::Binary) {
        raise_error(ErrorCode::BadFileMode, site);
    }
    return entry;
}

void Channels::read_at(int channel, std::int32_t position, std::span<std::uint8_t> buffer,
                       Site site) {
    const Channel& entry = transfer_channel(channel, position, site);
    if (buffer.empty()) {
        return;
    }
    const OsResult got = m_os.read_at(entry.handle, std::int64_t{position} - 1, buffer);
    if (!got.ok()) {
        raise_host_failure(HostStep::Read, got.error, site);
    }
    std::fill(buffer.begin() + got.value, buffer.end(), std::uint8_t{0});
}

void Channels::write_at(int channel, std::int32_t position, std::span<const std::uint8_t> bytes,
                        Site site) {
    Channel& entry = transfer_channel(channel, position, site);
    if (bytes.empty()) {
        return;
    }
    note_change(entry);
    const OsResult written = m_os.write_at(entry.handle, std::int64_t{position} - 1, bytes);
    if (!written.ok() || written.value < static_cast<std::int64_t>(bytes.size())) {
        // A failed file is left as the failure left it: the close that ends
        // the run must not fail on it again.
        entry.cut_at_close = false;
    }
    if (!written.ok() && failure_kind(written.error) != FailureKind::FullMedium) {
        raise_host_failure(HostStep::Write, written.error, site);
    }
    if (!written.ok() || written.value < static_cast<std::int64_t>(bytes.size())) {
        fail_full_medium(channel, written.error, site);
    }
    entry.written_end = std::max(entry.written_end, std::int64_t{position} - 1 + written.value);
}

std::int64_t Channels::file_length(int channel, Site site) {
    stop_if_signalled();
    if (!is_open(channel)) {
        raise_error(ErrorCode::BadFileNameOrNumber, site);
    }
    if (m_channels[static_cast<std::size_t>(channel)]->mode == Mode::Output) {
        write_out(channel, site);
    }
    Channel& entry = *m_channels[static_cast<std::size_t>(channel)];
    // Asked again with nothing written since that may have changed it (the
    // probe, then the stage; a picture after writing its new BMP's header),
    // the length is the one the host gave last.
    if (entry.mode == Mode::Binary && entry.known_length >= 0) {
        return entry.known_length;
    }
    const OsResult size = m_os.file_size(entry.handle);
    if (!size.ok()) {
        raise_host_failure(HostStep::Length, size.error, site);
    }
    entry.known_length = size.value;
    return size.value;
}

void Channels::close_channel(int channel, Site site) {
    if (!is_open(channel)) {
        return;
    }
    if (m_channels[static_cast<std::size_t>(channel)]->mode == Mode::Output) {
        try {
            write_out(channel, site);
        } catch (const RunError&) {
            free_channel(channel); // freed all the same
            throw;
        }
    }
    if (const Channel& entry = *m_channels[static_cast<std::size_t>(channel)]; entry.cut_at_close) {
        note_change(entry);
        const OsResult cut = m_os.truncate_file(entry.handle, entry.written_end);
        if (!cut.ok()) {
            free_channel(channel); // freed all the same
            raise_host_failure(HostStep::Write, cut.error, site);
        }
    }
    const int handle = m_channels[static_cast<std::size_t>(channel)]->handle;
    m_channels[static_cast<std::size_t>(channel)].reset();
    const OsResult closed = m_os.close_file(handle);
    if (!closed.ok()) {
        raise_host_failure(HostStep::Close, closed.error, site);
    }
}

void Channels::close_all_channels(Site site) {
    for (int channel = kLowestChannel; channel <= kHighestChannel; ++channel) {
        close_channel(channel, site);
    }
}

void Channels::delete_file(const ByteString& name, Site site) {
    stop_if_signalled();
    const std::string prepared = prepare_name(name, Wildcards::Allowed, site);
    std::vector<std::string> matches;
    if (prepared.find_first_of("*?") == std::string::npos) {
        Resolved found = resolve(prepared, HostStep::Delete, site);
        if (found.kind == EntryKind::Regular) {
            matches.push_back(std::move(found.name));
        }
    } else {
        for (const auto& entry : entries(HostStep::Delete, site, Listing::Fresh)) {
            if (entry.kind == EntryKind::Regular && matches_pattern(prepared, entry.name)) {
                matches.push_back(entry.name);
            }
        }
    }
    if (matches.empty()) {
        raise_error(ErrorCode::FileNotFound, site);
    }
    for (const auto& match : matches) {
        if (held_on_channel(match)) {
            raise_error(ErrorCode::FileAlreadyOpen, site);
        }
        const OsResult writable = m_os.can_write(match);
        if (!writable.ok()) {
            raise_host_failure(HostStep::Delete, writable.error, site);
        }
        if (writable.value == 0) {
            // A read-only file stays.
            raise_error(ErrorCode::PathFileAccessError, HostFailure{HostStep::Delete, 0}, site);
        }
        const OsResult removed = m_os.remove_file(match);
        if (!removed.ok()) {
            raise_host_failure(HostStep::Delete, removed.error, site);
        }
        note_removed(match);
    }
}

bool Channels::name_exists(const ByteString& name, Site site) {
    stop_if_signalled();
    const Resolved file =
        resolve(prepare_name(name, Wildcards::Refused, site), HostStep::OpenBinary, site);
    return file.kind != EntryKind::Missing || file.is_link;
}

bool Channels::probe_input(const ByteString& name, Site site) {
    const std::string prepared = prepare_for_open(name, kProbeChannel, site);
    const Resolved file = resolve(prepared, HostStep::OpenBinary, site);
    // An absent input is skipped; nothing is made under its name. A name the
    // listing lacks is still tried, in case it came since.
    if (file.is_link && file.kind == EntryKind::Missing) {
        return false;
    }
    if (!open_binary_file(file, kProbeChannel, Links::Follow, Creation::Refused, site)) {
        return false;
    }
    if (file_length(kProbeChannel, site) == 0) {
        close_channel(kProbeChannel, site);
        delete_file(name, site);
        return false;
    }
    return true;
}

} // namespace screenlift
