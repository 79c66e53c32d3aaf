/*
 * Tells a headed text screen image from a bare screen, by leading bytes first and exact length
 * second.
 */
#include "show/screen_file.h"

#include <algorithm>

namespace screenlift {

std::optional<ScreenBytes> read_screen(std::span<const std::uint8_t> file) {
    ScreenBytes screen{};
    if (file.size() >= kTextScreenHeader.size() &&
        std::equal(kTextScreenHeader.begin(), kTextScreenHeader.end(), file.begin())) {
        const auto body = file.subspan(kTextScreenHeader.size());
        // A 4000-byte file with the 7-byte header fills 3993 bytes; the last 7 keep their initial
        // zeros.
        std::copy_n(body.begin(), std::min(body.size(), kShownBytes), screen.begin());
        return screen;
    }
    if (file.size() == kShownBytes) {
        std::copy(file.begin(), file.end(), screen.begin());
        return screen;
    }
    return std::nullopt;
}

} // namespace screenlift
