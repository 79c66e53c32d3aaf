#include "services/input_kind.h"

#include "services/sauce_record.h"
#include "services/text_screen_image.h"

#include <algorithm>
#include <optional>

namespace screenlift {
namespace {

constexpr auto kBareScreenBytes = static_cast<std::size_t>(kScreenBytes);

InputClass taken(InputKind kind) {
    InputClass input;
    input.kind = kind;
    return input;
}

bool has_image_header(std::span<const std::uint8_t> file) {
    return file.size() >= kTextScreenHeader.size() &&
           std::equal(kTextScreenHeader.begin(), kTextScreenHeader.end(), file.begin());
}

// The cells before a SAUCE record that says binary text, or why they are
// not a screen; nothing when the file has no such record.
std::optional<InputClass> binary_text(std::span<const std::uint8_t> file) {
    const std::optional<TrailingSauce> sauce = find_trailing_sauce(file);
    if (!sauce || sauce->data_type != kSauceBinaryText) {
        return std::nullopt;
    }
    InputClass input = taken(InputKind::BinaryText);
    const std::size_t width = 2 * std::size_t{sauce->file_type};
    const std::size_t bytes = sauce->content_bytes;
    if (width != kXbinColumns) {
        input.problem = "binary text " + std::to_string(width) +
                        " columns wide, as its SAUCE record says; expected 80";
    } else if (bytes % 2 != 0) {
        input.problem = "binary text of " + std::to_string(bytes) +
                        " bytes before its SAUCE record, an odd number; expected 4000 (2000 "
                        "cells)";
    } else if (bytes != kBareScreenBytes) {
        input.problem = "binary text of " + std::to_string(bytes / 2) +
                        " cells before its SAUCE record; expected 2000 (80x25)";
    } else {
        std::copy_n(file.begin(), kBareScreenBytes, input.screen.begin());
    }
    return input;
}

} // namespace

InputClass classify_input(std::span<const std::uint8_t> file, std::int64_t bmp_max_side) {
    const bool screen_length = file.size() == kBareScreenBytes;
    std::optional<InputClass> refused;
    if (has_bmp_signature(file)) {
        InputClass input = taken(InputKind::Bmp);
        input.bmp = read_bmp(file, bmp_max_side);
        if (input.bmp.ok()) {
            return input;
        }
        input.problem = input.bmp.problem;
        if (screen_length && bmp_max_side < kMaxBmpSide && read_bmp(file).ok()) {
            return input;
        }
        refused = std::move(input);
    } else if (has_xbin_signature(file)) {
        InputClass input = taken(InputKind::Xbin);
        input.xbin = read_xbin(file);
        input.problem = input.xbin.problem;
        input.screen = input.xbin.screen;
        if (input.ok()) {
            return input;
        }
        refused = std::move(input);
    }
    if (screen_length) {
        InputClass input = taken(InputKind::BareScreen);
        std::copy(file.begin(), file.end(), input.screen.begin());
        return input;
    }
    if (std::optional<InputClass> text = binary_text(file)) {
        return std::move(*text);
    }
    if (has_image_header(file)) {
        InputClass input = taken(InputKind::TextScreenImage);
        const auto body = file.subspan(kTextScreenHeader.size());
        std::copy_n(body.begin(), std::min(body.size(), input.screen.size()), input.screen.begin());
        return input;
    }
    if (refused) {
        return std::move(*refused);
    }
    return taken(InputKind::Unknown);
}

} // namespace screenlift
