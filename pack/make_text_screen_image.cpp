/*
 * Puts the fixed header in front of a screen's bytes.
 */
#include "pack/make_text_screen_image.h"

#include "formats/text_screen_format.h"

#include <algorithm>

namespace screenlift {

std::vector<std::uint8_t> make_text_screen_image(std::span<const std::uint8_t> screen) {
    std::vector<std::uint8_t> image(kTextScreenHeader.size() + screen.size());
    std::copy(kTextScreenHeader.begin(), kTextScreenHeader.end(), image.begin());
    // The buffer is sized by kTextScreenHeader, so kSignatureBytes must equal its length.
    std::copy(screen.begin(), screen.end(), image.begin() + kSignatureBytes);
    return image;
}

} // namespace screenlift
