// Output mode: lines gathered in the channel's 512-byte buffer and written
// out when it is full, when the length is asked and at the close.

#include "services/channels.h"

#include <string_view>

namespace screenlift {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

} // namespace

void Channels::write_out(int channel, Site site) {
    Channel& entry = *m_channels[static_cast<std::size_t>(channel)];
    if (entry.pending_truncation) {
        // Still pending after a failure, so that no later write-out can put
        // this run's lines over the old content without cutting it first.
        const OsResult cut = m_os.truncate_file(entry.handle, 0);
        if (!cut.ok()) {
            raise_host_failure(HostStep::Write, cut.error, site);
        }
        entry.pending_truncation = false;
    }
    if (entry.buffer.empty()) {
        return;
    }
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
    naming_channel(channel, [&] { write_open_line(channel, text, site); });
}

void Channels::write_open_line(int channel, const ByteString& text, Site site) {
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

} // namespace screenlift
