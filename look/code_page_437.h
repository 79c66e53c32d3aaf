#pragma once

// Code page 437, the character set of the PC's text modes, as Unicode.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace screenlift {

// The Unicode form of every byte of a text screen. 20-7E and 80-FE are the
// standard code page 437 characters; 01-1F and 7F are the symbols the PC's
// display draws for them (the face, the notes, the arrows, the house) rather
// than control characters; 00 is a blank and FF the no-break space, both drawn
// as blanks. No entry is a control character, so a screen can be sent to a
// terminal as it is.
extern const std::array<char32_t, 256> kCodePage437;

// Appends the UTF-8 form of a byte's character to `out`.
void append_utf8(std::string& out, std::uint8_t byte);

// UTF-8 text as code page 437, one byte a character, for the records that
// text-art editors read in it: a character the code page lacks, and each
// byte that is not part of valid UTF-8, becomes '?'. Only 20-7E and 80-FF
// come out; the display's symbols for the control bytes stand for controls
// in a record's text, so they are lacking too.
std::string code_page_437_text(std::string_view utf8);

} // namespace screenlift
