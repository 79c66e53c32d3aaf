#include "app/executable_screen.h"

#include "app/byte_search.h"
#include "app/patch_script.h"
#include "app/screen_names.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

namespace screenlift {
namespace {

// The scan reads blocks that start small and double up to the largest. The
// screen mostly lies a few tens of KiB past where the scan starts, and every
// byte read past it is copied and paged in for nothing; a long file is still
// read in blocks of the largest size.
constexpr std::int64_t kFirstScanBlockBytes = std::int64_t{16} * 1024;
constexpr std::int64_t kScanBlockBytes = std::int64_t{256} * 1024;

struct Signature {
    std::int64_t position = 0; // 1-based, of its first byte
    // The bytes the scan read after it, in the scan buffer: the screen when
    // they hold all of it.
    std::span<const std::uint8_t> after;
};

// The first signature that starts at or after `first` and lies wholly inside
// the file on channel 1. A signature can only match where all seven bytes
// exist, since the zero bytes read past the end never equal its last byte.
std::optional<Signature> find_signature(RunState& state, std::int64_t first) {
    Channels& channels = state.channels;
    const std::int64_t length = channels.file_length(kInputChannel);
    const std::int64_t last_start = length - kSignatureBytes + 1;
    if (!state.scan_buffer) {
        state.scan_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(
            static_cast<std::size_t>(kScanBlockBytes + kSignatureBytes - 1));
    }
    std::uint8_t* chunk = state.scan_buffer.get();
    std::int64_t block = kFirstScanBlockBytes;
    for (std::int64_t start = first; start <= last_start;) {
        const std::int64_t starts = std::min(block, last_start - start + 1);
        const auto bytes = static_cast<std::size_t>(starts + kSignatureBytes - 1);
        channels.read_at(kInputChannel, position_of(start), std::span(chunk, bytes));
        const std::optional<std::size_t> hit =
            find_bytes(std::span<const std::uint8_t>(chunk, bytes), as_bytes(state.signature));
        if (hit) {
            const std::size_t after = *hit + static_cast<std::size_t>(kSignatureBytes);
            return Signature{start + static_cast<std::int64_t>(*hit),
                             std::span<const std::uint8_t>(chunk + after, bytes - after)};
        }
        start += starts;
        block = std::min(2 * block, kScanBlockBytes);
    }
    // Without a match the scan reads windows up to the one at length - 1;
    // positions beyond 32 bits cannot be read.
    check_position(std::max(first, length - 1));
    return std::nullopt;
}

} // namespace

void extract_executable_screen(RunState& state) {
    Console& console = state.console;
    Channels& channels = state.channels;
    console.print_text("Looking for episode", LineEnd::No);
    console.print_number(state.episode, LineEnd::No);
    console.print_text("data...", LineEnd::Yes);
    console.keep_log_current();

    const ByteString digit = last_digit(state.episode);
    std::int64_t first_scan = kFirstScanEarlyEpisodes;
    if (state.episode <= 3) {
        state.input_name = concatenate(concatenate(kExecutableStem, digit), kExecutableEnd);
        state.output_name = concatenate(digit, kEarlyScreenEnd);
    } else {
        state.input_name = concatenate(concatenate(kExecutableStem, digit), kLaterExecutableEnd);
        if (state.episode == 6) {
            state.input_name = concatenate(concatenate(kExecutableStem, digit), kExecutableEnd);
        }
        state.output_name = concatenate(digit, kLoadingScreenEnd);
        first_scan = kFirstScanLaterEpisodes;
    }

    if (!channels.probe_input(state.input_name)) {
        return;
    }
    const std::optional<Signature> found = find_signature(state, first_scan);
    if (!found) {
        channels.close_channel(kInputChannel);
        return;
    }
    state.scan_position = found->position + kSignatureBytes;

    // Replaced, so that no tail of an older, longer file survives.
    channels.open_replacing(state.output_name, kOutputChannel);
    check_position(state.scan_position + kScreenBytes - 1);
    const auto screen_bytes = static_cast<std::size_t>(kScreenBytes);
    if (found->after.size() >= screen_bytes) {
        // The scan read the whole screen already, and nothing has been
        // written since (opening the screen file writes nothing).
        channels.write_at(kOutputChannel, 1, found->after.first(screen_bytes));
    } else {
        ByteString screen(screen_bytes, '\0');
        channels.read_at(kInputChannel, position_of(state.scan_position), screen);
        channels.write_at(kOutputChannel, 1, screen);
    }

    write_patch_entry(state);
    channels.close_channel(kInputChannel);
    channels.close_channel(kOutputChannel);
}

} // namespace screenlift
