#pragma once

// Terminal text read back into cells: what a colour terminal would show for
// UTF-8 text with SGR sequences, so tests and fuzzers can check every cell's
// character and colours instead of comparing escape sequences.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace screenlift::testing {

// 0xRRGGBB, or kDefaultColour where the text left the terminal's own.
using Colour = std::uint32_t;
constexpr Colour kDefaultColour = 0xFFFFFFFF;

struct ShownCell {
    char32_t character = 0;
    Colour foreground = kDefaultColour;
    Colour background = kDefaultColour;
    bool blinks = false;

    friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

struct ShownText {
    std::vector<std::vector<ShownCell>> lines; // one per line feed
    std::string error;                         // empty when the text was well formed
};

// Reads UTF-8 text in which the only control bytes are line feeds and SGR
// sequences (ESC [ params m) setting: 0 or nothing (reset), 5 and 25 (blink
// on, off), 38;2;r;g;b and 48;2;r;g;b (24-bit colours), 39 and 49 (the
// terminal's own colours). Anything else (another control byte or sequence,
// malformed or overlong UTF-8, text after the last line feed) is an error,
// described with its byte offset; the lines read before it are kept.
ShownText read_terminal_text(std::string_view text);

} // namespace screenlift::testing
