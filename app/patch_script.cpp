#include "app/patch_script.h"

#include "formats/text_screen_format.h"

namespace screenlift {
namespace {

// The patch tool counts offsets from the end of the executable's 512-byte
// header, and for episodes 4 to 6 from the start of the data the screen lies
// in, which begins 10752 bytes later (11264 for episode 4).
constexpr std::int64_t kHeaderBytes = 512;
constexpr std::int64_t kLaterEpisodesShift = 10752;
constexpr std::int64_t kEpisodeFourExtraShift = 512;

} // namespace

void write_patch_entry(RunState& state) {
    std::int64_t value = state.scan_position;
    if (state.episode > 3) {
        value -= kLaterEpisodesShift;
    }
    if (state.episode == 4) {
        value -= kEpisodeFourExtraShift;
    }
    value -= kSignatureBytes;
    value -= kHeaderBytes + 1; // a position is the offset plus 1
    const std::int32_t number = round_to_integer(static_cast<double>(value), IntegerWidth::Bits32);

    const ByteString line = concatenate(
        concatenate(concatenate("%patchfile $", hex_text(number)), " "), state.output_name);
    state.channels.write_line(kPatchChannel, line);
    state.channels.write_line(kPatchChannel, " ");
}

} // namespace screenlift
