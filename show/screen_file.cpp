#include "show/screen_file.h"

#include <algorithm>

namespace screenlift {

std::optional<ScreenBytes> read_screen(std::span<const std::uint8_t> file) {
    ScreenBytes screen{};
    if (file.size() >= kImageHeader.size() &&
        std::equal(kImageHeader.begin(), kImageHeader.end(), file.begin())) {
        const auto body = file.subspan(kImageHeader.size());
        std::copy_n(body.begin(), std::min(body.size(), kScreenBytes), screen.begin());
        return screen;
    }
    if (file.size() == kScreenBytes) {
        std::copy(file.begin(), file.end(), screen.begin());
        return screen;
    }
    return std::nullopt;
}

} // namespace screenlift
