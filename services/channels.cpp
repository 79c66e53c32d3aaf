/*
 * Keeps the table of open channels and carries out reads, writes, length queries, closes and
 * deletions on them. The public calls mostly wrap a private worker in naming or naming_channel, so
 * that an error raised deep inside leaves with the file's name on it. Names are looked up in the
 * kept directory listing, which is told of removals so that later lookups agree with the disk. A
 * channel's slot is non-null exactly while it is open, and code that frees one on failure does so
 * before the error goes out.
 */
#include "services/channels.h"

#include "services/file_names.h"

#include <algorithm>

namespace screenlift {

Channels::Channels(Os& os) : m_os(os), m_listing(os) {}

void Channels::set_run_names(std::vector<std::string> names) {
    m_run_names = std::move(names);
}

bool Channels::is_open(int channel) const {
    // The range test must come first, as it guards the index. Slot 0 of the table stays unused.
    return channel >= kLowestChannel && channel <= kHighestChannel &&
           m_channels[static_cast<std::size_t>(channel)] != nullptr;
}

int Channels::open_count() const {
    return static_cast<int>(std::count_if(m_channels.begin(), m_channels.end(),
                                          [](const auto& entry) { return entry != nullptr; }));
}

// Compares spellings exactly, so the name must be the one resolve gave, not the one the caller
// typed.
bool Channels::held_on_channel(const std::string& full_name) const {
    return std::any_of(m_channels.begin(), m_channels.end(), [&](const auto& entry) {
        return entry != nullptr && entry->full_name == full_name;
    });
}

// The result of the close is dropped because callers use this when another error is about to be
// raised. The channel number must be in range.
void Channels::free_channel(int channel) {
    auto& entry = m_channels[static_cast<std::size_t>(channel)];
    if (entry != nullptr) {
        m_os.close_file(entry->handle);
        entry.reset();
    }
}

// The slot must be free, since its old entry would be replaced without closing the handle. The
// entry is allocated before the handle is released: if memory runs out, `handle` still owns the
// file and closes it.
void Channels::install(int channel, Channel&& entry, OpenHandle& handle) {
    auto made = std::make_unique<Channel>(std::move(entry));
    made->handle = handle.release();
    m_channels[static_cast<std::size_t>(channel)] = std::move(made);
}

void Channels::fail_full_medium(int channel, int host_errno, Site site) {
    FixedText<kNamedRoom> name;
    // The name is copied first because freeing the channel destroys the string, and naming_channel
    // cannot name a channel that is no longer open.
    name.assign(m_channels[static_cast<std::size_t>(channel)]->full_name);
    free_channel(channel);
    try {
        raise_refusal(ErrorCode::DiskFull, host_errno == 0 ? Refusal::PartialWrite : Refusal::None,
                      HostFailure{HostStep::Write, host_errno}, site);
    } catch (RunError& error) {
        error.name_file(name.view());
        throw;
    }
}

// A name that is found takes the directory's spelling; one that is not keeps the prepared
// spelling, under which a new file would be created.
Channels::Resolved Channels::resolve(const std::string& prepared, HostStep step, Site site) {
    const DirectoryEntry* found = find_name(m_listing.entries(step, site), prepared);
    return found != nullptr ? Resolved{found->name, found->kind, found->is_link}
                            : Resolved{prepared, EntryKind::Missing, false};
}

void Channels::stop_if_signalled() const {
    if (const int signal_number = m_os.pending_signal(); signal_number != 0) {
        stop_run(signal_number);
    }
}

// The order decides which error wins: position 0 on a closed channel raises BadRecordNumber, not
// BadFileNameOrNumber.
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
    naming_channel(channel, [&] { read_open(channel, position, buffer, site); });
}

void Channels::read_open(int channel, std::int32_t position, std::span<std::uint8_t> buffer,
                         Site site) {
    const Channel& entry = transfer_channel(channel, position, site);
    // An empty transfer still goes through the checks above, so a bad channel or position raises
    // even then.
    if (buffer.empty()) {
        return;
    }
    const OsResult got = m_os.read_at(entry.handle, std::int64_t{position} - 1, buffer);
    if (!got.ok()) {
        raise_host_failure(HostStep::Read, got.error, site);
    }
    // A short read means the file ended: if 4 of 10 bytes came, bytes 4 to 9 are zeroed, and a
    // read wholly past the end gives all zeros.
    std::fill(buffer.begin() + got.value, buffer.end(), std::uint8_t{0});
}

void Channels::write_at(int channel, std::int32_t position, std::span<const std::uint8_t> bytes,
                        Site site) {
    naming_channel(channel, [&] { write_open(channel, position, bytes, site); });
}

void Channels::write_open(int channel, std::int32_t position, std::span<const std::uint8_t> bytes,
                          Site site) {
    Channel& entry = transfer_channel(channel, position, site);
    if (bytes.empty()) {
        return;
    }
    const OsResult written = m_os.write_at(entry.handle, std::int64_t{position} - 1, bytes);
    if (!written.ok() || written.value < static_cast<std::int64_t>(bytes.size())) {
        // A failed file is left as the failure left it: the close that ends
        // the run must not fail on it again.
        entry.cut_at_close = false;
    }
    // Other host failures leave the channel open. What remains for the next test is a full medium
    // or a short write, and that path frees the channel and does not return, so `entry` is not
    // used after it.
    if (!written.ok() && failure_kind(written.error) != FailureKind::FullMedium) {
        raise_host_failure(HostStep::Write, written.error, site);
    }
    if (!written.ok() || written.value < static_cast<std::int64_t>(bytes.size())) {
        fail_full_medium(channel, written.error, site);
    }
    // Keeps the furthest end, not the latest. Ten bytes at position 1 and then five at position 3
    // end at 10 and 7, so 10 stays and the cut at close loses nothing written.
    entry.written_end = std::max(entry.written_end, std::int64_t{position} - 1 + written.value);
}

std::int64_t Channels::file_length(int channel, Site site) {
    return naming_channel(channel, [&] { return open_length(channel, site); });
}

std::int64_t Channels::open_length(int channel, Site site) {
    stop_if_signalled();
    if (!is_open(channel)) {
        raise_error(ErrorCode::BadFileNameOrNumber, site);
    }
    if (m_channels[static_cast<std::size_t>(channel)]->mode == Mode::Output) {
        // Lines still in the buffer are not yet in the file and would be missing from its size.
        write_out(channel, site);
    }
    const OsResult size = m_os.file_size(m_channels[static_cast<std::size_t>(channel)]->handle);
    if (!size.ok()) {
        raise_host_failure(HostStep::Length, size.error, site);
    }
    return size.value;
}

void Channels::close_channel(int channel, Site site) {
    if (!is_open(channel)) {
        return;
    }
    // The channel is freed before its error is raised.
    FixedText<kNamedRoom> name;
    name.assign(m_channels[static_cast<std::size_t>(channel)]->full_name);
    // naming_channel would not do here, since the slot is already empty when the error arrives.
    naming(name.view(), [&] { close_open_channel(channel, site); });
}

void Channels::close_open_channel(int channel, Site site) {
    if (m_channels[static_cast<std::size_t>(channel)]->mode == Mode::Output) {
        try {
            write_out(channel, site);
        } catch (const RunError&) {
            free_channel(channel); // freed all the same
            throw;
        }
    }
    // Must come before the close, as it needs the handle. If 40 bytes were written over a 100-byte
    // file, it is cut to 40; if none were, it is emptied.
    if (const Channel& entry = *m_channels[static_cast<std::size_t>(channel)]; entry.cut_at_close) {
        const OsResult cut = m_os.truncate_file(entry.handle, entry.written_end);
        if (!cut.ok()) {
            free_channel(channel); // freed all the same
            raise_host_failure(HostStep::Write, cut.error, site);
        }
    }
    const int handle = m_channels[static_cast<std::size_t>(channel)]->handle;
    // The slot is emptied before the host closes the file, so a failed close still leaves the
    // channel free and the handle is not closed a second time.
    m_channels[static_cast<std::size_t>(channel)].reset();
    const OsResult closed = m_os.close_file(handle);
    if (!closed.ok()) {
        raise_host_failure(HostStep::Close, closed.error, site);
    }
}

// A failure ends the loop with the higher channels still open. The failing one is already freed,
// so a second call carries on past it.
void Channels::close_all_channels(Site site) {
    for (int channel = kLowestChannel; channel <= kHighestChannel; ++channel) {
        close_channel(channel, site);
    }
}

void Channels::delete_file(const ByteString& name, Site site) {
    naming(name, [&] { delete_matches(name, site); });
}

// Matches are gathered before the first removal, because delete_match reports each removal to the
// listing being walked here. If one deletion fails, the files removed before it stay removed.
void Channels::delete_matches(const ByteString& name, Site site) {
    stop_if_signalled();
    const std::string prepared = prepare_name(name, Wildcards::Allowed, site);
    std::vector<std::string> matches;
    if (prepared.find_first_of("*?") == std::string::npos) {
        Resolved found = resolve(prepared, HostStep::Delete, site);
        if (found.kind == EntryKind::Regular) {
            matches.push_back(std::move(found.name));
        }
    } else {
        for (const auto& entry :
             m_listing.entries(HostStep::Delete, site, KeptListing::Freshness::Fresh)) {
            if (entry.kind == EntryKind::Regular && matches_pattern(prepared, entry.name)) {
                matches.push_back(entry.name);
            }
        }
    }
    // A name held by something other than a regular file, such as a directory, ends here too.
    if (matches.empty()) {
        raise_error(ErrorCode::FileNotFound, site);
    }
    for (const auto& match : matches) {
        // This inner naming runs before the one in delete_file, and an error keeps its first name,
        // so it carries the matched file and not the pattern.
        naming(match, [&] { delete_match(match, site); });
    }
}

void Channels::delete_match(const std::string& match, Site site) {
    {
        if (held_on_channel(match)) {
            raise_error(ErrorCode::FileAlreadyOpen, site);
        }
        // On POSIX hosts removing a file depends on the directory's permissions, not the file's,
        // so the file's own have to be asked for separately.
        const OsResult writable = m_os.can_write(match);
        if (!writable.ok()) {
            raise_host_failure(HostStep::Delete, writable.error, site);
        }
        if (writable.value == 0) {
            // A read-only file stays.
            raise_refusal(ErrorCode::PathFileAccessError, Refusal::ReadOnly,
                          HostFailure{HostStep::Delete, 0}, site);
        }
        const OsResult removed = m_os.remove_file(match);
        if (!removed.ok()) {
            raise_host_failure(HostStep::Delete, removed.error, site);
        }
        m_listing.note_removed(match);
    }
}

bool Channels::name_exists(const ByteString& name, Site site) {
    bool exists = false;
    naming(name, [&] {
        stop_if_signalled();
        const Resolved file =
            resolve(prepare_name(name, Wildcards::Refused, site), HostStep::OpenBinary, site);
        // A link that leads nowhere resolves as Missing with is_link set, so the kind alone would
        // report its name as free.
        exists = file.kind != EntryKind::Missing || file.is_link;
    });
    return exists;
}

bool Channels::probe_input(const ByteString& name, Site site) {
    bool present = false;
    naming(name, [&] { present = probe_named(name, site); });
    return present;
}

// kProbeChannel must be free on entry, or prepare_for_open raises. The channel stays open only
// when the result is true.
bool Channels::probe_named(const ByteString& name, Site site) {
    const std::string prepared = prepare_for_open(name, kProbeChannel, site);
    const Resolved file = resolve(prepared, HostStep::OpenBinary, site);
    // An absent input is skipped; nothing is made under its name. A name the
    // listing lacks is still tried, in case it came since.
    if (file.is_link && file.kind == EntryKind::Missing) {
        return false;
    }
    bool opened = false;
    naming(file.name, [&] {
        // Gives false when the file is gone; other failures to open it raise.
        opened = open_binary_file(file, kProbeChannel, Links::Follow, Creation::Refused, site);
    });
    if (!opened) {
        return false;
    }
    if (file_length(kProbeChannel, site) == 0) {
        // The close has to come first, since delete_match refuses a file held on a channel.
        close_channel(kProbeChannel, site);
        delete_file(name, site);
        return false;
    }
    return true;
}

} // namespace screenlift
