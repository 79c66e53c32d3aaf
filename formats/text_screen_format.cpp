/*
 * Builds the message texts from the format's constants, so the two cannot disagree.
 */
#include "formats/text_screen_format.h"

namespace screenlift {

std::string screen_size_text() {
    return std::to_string(kScreenColumns) + "x" + std::to_string(kScreenRows);
}

std::string text_screen_header_text() {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : kTextScreenHeader) {
        if (!text.empty()) {
            text += ' ';
        }
        // High four bits first: FDh gives F, then D.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

} // namespace screenlift
