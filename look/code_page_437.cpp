/*
 * Converts between code page 437 bytes and UTF-8 through one table of 256 code points, in which an
 * entry's position is its byte. On the way out the byte indexes the table and the code point found
 * is encoded. On the way back each UTF-8 sequence is decoded and checked, then its code point is
 * searched for in the table's upper half. The two ways are not exact inverses: bytes 01-1F and 7F
 * go out as symbols that come back as '?', and 00 comes back as 20.
 */
#include "look/code_page_437.h"

#include <algorithm>
#include <utility>

namespace screenlift {

// clang-format off
const std::array<char32_t, 256> kCodePage437{
    // 00-0F: a blank, then the display's symbols for the control bytes
    U' ',     U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    // 10-1F
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 20-7E: ASCII; 7F: the house
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    // 80-9F: accented letters and currency
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // A0-AF
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // B0-DF: shades, box drawing and blocks
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // E0-FF: Greek letters and mathematics; FF the no-break space
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

void append_utf8(std::string& out, std::uint8_t byte) {
    const char32_t code = kCodePage437[byte];
    // Every entry lies below U+10000, so three bytes at most.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // Five high bits, then six low ones: byte 80 is U+00C7, which gives C3 87.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // Four bits, then six and six: byte DB is U+2588, which gives E2 96 88.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

namespace {

constexpr char kLacking = '?';

// The code point at the start of `text` and its length in bytes; a length
// of 0 for a byte that starts no valid sequence (overlong, a surrogate, past
// U+10FFFF, cut short).
std::pair<char32_t, std::size_t> next_code_point(std::string_view text) {
    // The text must not be empty. The cast keeps bytes from 80 up from comparing as negative where
    // char is signed.
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    // A continuation byte, 80-BF, cannot lead and gets 0. C0 and C1 pass as leads here and fall to
    // the overlong test below.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The size test also keeps the loop below inside the text.
    if (length == 0 || lead > 0xF4 || text.size() < length) {
        return {0, 0};
    }
    // Strips the length marker: the mask is 1F, 0F or 07 for two, three or four bytes, so E2
    // leaves 2.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return {0, 0};
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length; a smaller code had a shorter form. C0 AF decodes to 2F, below 80, and is
    // refused.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {0, 0};
    }
    return {code, length};
}

char code_page_437_byte(char32_t code) {
    if (code >= 0x20 && code < 0x7F) {
        return static_cast<char>(code);
    }
    // Starting at 80 leaves the symbols of 01-1F and 7F unfound, so U+263A ends as '?', as does a
    // line feed.
    for (std::size_t byte = 0x80; byte < kCodePage437.size(); ++byte) {
        if (kCodePage437[byte] == code) {
            return static_cast<char>(byte);
        }
    }
    return kLacking;
}

} // namespace

std::string code_page_437_text(std::string_view utf8) {
    std::string text;
    while (!utf8.empty()) {
        const auto [code, length] = next_code_point(utf8);
        text += length == 0 ? kLacking : code_page_437_byte(code);
        utf8.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return text;
}

} // namespace screenlift
