/*
 * Plays the part of a strict terminal: it walks the text once and turns it into lines of coloured
 * cells. A Reader holds the position, the current colours and the result; its main loop sends each
 * byte to the line, sequence or character case. The position moves on only after an item is wholly
 * accepted, so an error gives the offset where the bad item starts. The first error ends the
 * reading.
 */
#include "tests/support/terminal_cells.h"

#include <charconv>

namespace screenlift::testing {
namespace {

struct Reader {
    std::string_view text;
    std::size_t at = 0;
    ShownCell pen; // the colours the next character gets
    ShownText shown;

    // Returning false lets a caller record the error and stop in one statement.
    bool fail(const std::string& what) {
        shown.error = what + " at byte " + std::to_string(at);
        return false;
    }

    // Parameters of one SGR sequence, already split at ';'.
    bool apply(const std::vector<int>& codes) {
        if (codes.empty()) {
            pen = ShownCell{};
            return true;
        }
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int code = codes[i];
            if (code == 0) {
                pen = ShownCell{};
            } else if (code == 5) {
                pen.blinks = true;
            } else if (code == 25) {
                pen.blinks = false;
            } else if (code == 39) {
                pen.foreground = kDefaultColour;
            } else if (code == 49) {
                // All five codes must be present, so a cut-off colour or a palette form such as
                // 38;5;n ends in the error branch. With 38;2;255;128;0 the colour grows from 0xFF
                // to 0xFF80 to 0xFF8000.
                pen.background = kDefaultColour;
            } else if ((code == 38 || code == 48) && i + 4 < codes.size() && codes[i + 1] == 2) {
                Colour colour = 0;
                for (std::size_t part = i + 2; part <= i + 4; ++part) {
                    if (codes[part] > 255) {
                        return fail("colour part above 255");
                    }
                    colour = colour << 8 | static_cast<Colour>(codes[part]);
                }
                (code == 38 ? pen.foreground : pen.background) = colour;
                // Skips the 2 and the three parts; the loop's own step then passes the 38 or 48.
                i += 4;
            } else {
                return fail("unexpected SGR code " + std::to_string(code));
            }
        }
        return true;
    }

    bool read_sequence() {
        // At ESC.
        if (at + 1 >= text.size() || text[at + 1] != '[') {
            return fail("ESC not starting a CSI sequence");
        }
        std::size_t end = at + 2;
        std::vector<int> codes;
        // An m right after the bracket leaves the list empty, which apply takes as a reset.
        if (end < text.size() && text[end] != 'm') {
            while (true) {
                int value = 0;
                const auto [next, error] =
                    std::from_chars(text.data() + end, text.data() + text.size(), value);
                // An empty parameter also lands here, as in "1;;5" or after a trailing semicolon,
                // and so does a number too large for int.
                if (error != std::errc{}) {
                    return fail("CSI parameter not a number");
                }
                codes.push_back(value);
                end = static_cast<std::size_t>(next - text.data());
                if (end < text.size() && text[end] == ';') {
                    ++end;
                    continue;
                }
                break;
            }
        }
        // Numbers followed by another final byte are refused here: ESC [2J reads the 2 and then
        // finds J.
        if (end >= text.size() || text[end] != 'm') {
            return fail("CSI sequence other than SGR");
        }
        if (!apply(codes)) {
            return false;
        }
        at = end + 1;
        return true;
    }

    bool read_character(std::vector<ShownCell>& line) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        char32_t code = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07U;
        } else if (lead >= 0xE0) {
            // Lead bytes from 0xF5 up also reach this branch; they begin no valid character, and
            // length 0 marks them as malformed.
            length = lead <= 0xEF ? 3 : 0;
            code = lead & 0x0FU;
        } else if (lead >= 0xC2) {
            length = 2;
            code = lead & 0x1FU;
        } else if (lead >= 0x80) {
            // 0x80 to 0xBF are continuation bytes without a lead, and 0xC0 and 0xC1 could only
            // begin overlong forms.
            length = 0;
        }
        if (length == 0 || at + length > text.size()) {
            return fail("malformed UTF-8");
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return fail("malformed UTF-8");
            }
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC.
            code = code << 6 | (next & 0x3FU);
        }
        // Indexed by sequence length, the smallest code that needs that many bytes. E0 80 80
        // decodes to 0, below 0x800, and is refused as overlong.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return fail("overlong or invalid UTF-8");
        }
        // Tested on the decoded code, so the two-byte controls 0x80 to 0x9F are caught as well as
        // single bytes such as tab and carriage return.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            return fail("control character " + std::to_string(static_cast<unsigned>(code)));
        }
        ShownCell cell = pen;
        cell.character = code;
        line.push_back(cell);
        at += length;
        return true;
    }

    void read_all() {
        std::vector<ShownCell> line;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '\n') {
                shown.lines.push_back(std::move(line));
                // A moved-from vector has no guaranteed content, so it is emptied before the next
                // line. The pen is left alone: colours carry over a line feed.
                line.clear();
                ++at;
            } else if (c == '\x1b') {
                if (!read_sequence()) {
                    return;
                }
            } else if (!read_character(line)) {
                return;
            }
        }
        // Only cells count as text here, so a closing reset after the last line feed is accepted.
        if (!line.empty()) {
            fail("text after the last line feed");
        }
    }
};

} // namespace

ShownText read_terminal_text(std::string_view text) {
    Reader reader;
    reader.text = text;
    reader.read_all();
    return std::move(reader.shown);
}

} // namespace screenlift::testing
