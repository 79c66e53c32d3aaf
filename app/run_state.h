#pragma once

// The state that the run driver creates and every stage shares for the whole
// run. Stages take no arguments and return nothing; they talk to each other
// only through these fields. Positions and sizes are exact 64-bit integers,
// never rounded; the channels take positions up to 2^31 - 1, and the logic
// raises "Overflow" for one beyond (check_position).

#include "services/byte_string.h"
#include "services/channels.h"
#include "services/console.h"
#include "services/number_text.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace screenlift {

// The fixed roles of the channels.
constexpr int kInputChannel = kProbeChannel; // the file a stage reads, opened by probe_input
constexpr int kOutputChannel = 2;            // the file a stage writes
constexpr int kScratchChannel = 3;           // the header template, then the scratch pixels
constexpr int kPatchChannel = 4;             // the patch script, open for the whole run

struct RunState {
    Channels& channels;
    Console& console;

    ByteString signature{}; // kTextScreenHeader: what the executables are searched for
    int episode = 1;        // 1 to 6; the driver alone changes it
    int screen_index = 0;   // 0 to 3 within episodes 4 to 6; the driver alone changes it

    ByteString episode_digit{};
    ByteString index_digit{};
    ByteString input_name{};
    ByteString output_name{};
    ByteString text_screen_name{};
    // After a match: the 1-based position of the first screen byte, s + 7 for
    // a signature whose first byte is at s.
    std::int64_t scan_position = 0;
    // The block the executables are scanned through, made on first use and
    // kept for the run; never filled before it is read into.
    std::unique_ptr<std::uint8_t[]> scan_buffer{};
    // The first 62 bytes of "HEADER.000", once the first picture has read them.
    std::optional<ByteString> header_template{};
};

// A file position for the channels: exact, and "Overflow" beyond 32 bits.
inline std::int32_t position_of(std::int64_t value, Site site = Site::current()) {
    return round_to_integer(static_cast<double>(value), IntegerWidth::Bits32, site);
}

// Raises "Overflow" where position_of would, for a position that is reached
// but not handed to a channel.
inline void check_position(std::int64_t value, Site site = Site::current()) {
    static_cast<void>(position_of(value, site));
}

} // namespace screenlift
