/*
 * Passes on the screen that classify_input extracted, after checking that the file's kind is one
 * that holds a screen.
 */
#include "formats/screen_file.h"

#include "formats/input_kind.h"

namespace screenlift {

std::optional<ScreenBytes> read_screen(std::span<const std::uint8_t> file) {
    const InputClass input = classify_input(file);
    if (input.kind != InputKind::BareScreen && input.kind != InputKind::TextScreenImage) {
        return std::nullopt;
    }
    return input.screen;
}

} // namespace screenlift
