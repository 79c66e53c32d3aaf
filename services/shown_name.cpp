/*
 * Copies a name into a new string in one walk from the front, passing plain bytes and valid UTF-8
 * sequences through and writing the rest as escapes. The branch taken at each position also sets
 * how far the walk moves, so no byte is dropped or written twice. Malformed input is no failure:
 * it comes out as hexadecimal.
 */
#include "services/shown_name.h"

#include <cstdint>

namespace screenlift {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void put_hex(std::string& out, std::uint8_t byte) {
    out += "\\x";
    out += kHexDigits[byte >> 4U];
    out += kHexDigits[byte & 0x0FU];
}

void put_control(std::string& out, std::uint8_t byte) {
    constexpr std::string_view kLetters = "abtnvfr"; // 07h to 0Dh
    if (byte >= 0x07 && byte <= 0x0D) {
        out += '\\';
        out += kLetters[byte - 0x07];
        return;
    }
    // Three octal digits hold two, three and three bits: 1Bh splits into 0, 3 and 3 and gives
    // \033.
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6U));
    out += static_cast<char>('0' + ((byte >> 3U) & 7U));
    out += static_cast<char>('0' + (byte & 7U));
}

// The length of the valid UTF-8 sequence of two or more bytes that starts at
// `at`, or 0: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0h followed by less than A0h would encode a value below 800h, which fits in two bytes;
        // EDh followed by A0h or more would be a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Must come before the loop, which reads text[at + i] unchecked. The subtraction cannot wrap,
    // since `at` is inside the text.
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        // Only the second byte has the narrowed range.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string shown_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const auto byte = static_cast<std::uint8_t>(name[at]);
        if (byte < 0x20 || byte == 0x7F) {
            put_control(out, byte);
            ++at;
        } else if (byte < 0x80) {
            out += name[at];
            ++at;
        } else if (const std::size_t length = sequence_length(name, at); length == 0) {
            put_hex(out, byte);
            // Only the one byte is used up, so what follows is judged afresh: E2h 41h gives \xe2
            // and then a plain A.
            ++at;
        } else if (byte == 0xC2 && static_cast<std::uint8_t>(name[at + 1]) <= 0x9F) {
            put_hex(out, byte);
            put_hex(out, static_cast<std::uint8_t>(name[at + 1]));
            at += 2;
        } else {
            out.append(name.substr(at, length));
            at += length;
        }
    }
    return out;
}

} // namespace screenlift
