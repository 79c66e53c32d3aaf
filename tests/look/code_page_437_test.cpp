// The code-page table against the system's own conversion and the display's
// symbols for the control bytes.

#include "look/code_page_437.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <string_view>

namespace screenlift {
namespace {

// The C library's code page 437 conversion of one byte, as UTF-8.
std::string system_conversion(std::uint8_t byte) {
    const iconv_t converter = iconv_open("UTF-8", "CP437");
    // iconv_open reports failure as (iconv_t)-1 and sets errno.
    if (converter == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr)
        ADD_FAILURE() << "iconv has no CP437: " << std::strerror(errno);
        return {};
    }
    char in = static_cast<char>(byte);
    char out[8]{};
    char* in_at = &in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    const std::size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
    iconv_close(converter);
    EXPECT_NE(done, static_cast<std::size_t>(-1)) << "byte " << int{byte};
    return {out, sizeof out - out_left};
}

std::string ours(std::uint8_t byte) {
    std::string text;
    append_utf8(text, byte);
    return text;
}

TEST(CodePage437, PrintableBytesMatchTheSystemConversion) {
    for (int byte = 0x20; byte <= 0xFE; ++byte) {
        if (byte == 0x7F) {
            continue;
        }
        SCOPED_TRACE(byte);
        EXPECT_EQ(ours(static_cast<std::uint8_t>(byte)),
                  system_conversion(static_cast<std::uint8_t>(byte)));
    }
}

TEST(CodePage437, ControlBytesAreTheDisplaySymbols) {
    // 01 to 1F in order, then 7F.
    // clang-format off
    constexpr std::string_view kSymbols[] = {
        "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼", "►",
        "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", "⌂"};
    // clang-format on
    static_assert(std::size(kSymbols) == 32);
    for (int byte = 1; byte <= 0x20; ++byte) {
        const int code = byte == 0x20 ? 0x7F : byte;
        SCOPED_TRACE(code);
        EXPECT_EQ(ours(static_cast<std::uint8_t>(code)), kSymbols[byte - 1]);
    }
}

TEST(CodePage437, ZeroAndFfAreBlanks) {
    EXPECT_EQ(ours(0x00), " ");
    EXPECT_EQ(ours(0xFF), "\u00A0");
}

// Whatever a screen holds, no byte of its text is a C0 or C1 control.
TEST(CodePage437, NoEntryIsAControlCharacter) {
    for (const char32_t code : kCodePage437) {
        EXPECT_FALSE(code < 0x20 || (code >= 0x7F && code < 0xA0))
            << std::hex << static_cast<std::uint32_t>(code);
    }
}

} // namespace
} // namespace screenlift

namespace screenlift {
namespace {

// Every character of the code page comes back as its byte, but the
// display's symbols for the control bytes, which a record's text must not
// hold (00, drawn as a blank, comes back as one).
TEST(CodePage437Text, EveryCharacterComesBackAsItsByte) {
    for (int byte = 0; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const bool text = (byte >= 0x20 && byte < 0x7F) || byte >= 0x80;
        const char back = byte == 0 ? ' ' : text ? static_cast<char>(byte) : '?';
        EXPECT_EQ(code_page_437_text(ours(static_cast<std::uint8_t>(byte))), std::string(1, back));
    }
}

TEST(CodePage437Text, WhatTheCodePageLacksOrIsNoUtf8IsAQuestionMark) {
    const struct {
        std::string_view utf8;
        std::string_view text;
    } cases[] = {
        {"SCREEN.BIN", "SCREEN.BIN"},
        {"\u00C4rger-na\u00EFve-\u00DF.BIN", "\x8Erger-na\x8Bve-\xE1.BIN"},
        {"\u65E5\u672C.BIN", "??.BIN"}, // CJK: not in the code page
        {"\U0001F600", "?"},            // beyond the BMP: one character
        {"a\xFF"
         "b",
         "a?b"},                        // a byte that starts nothing
        {"\xC3", "?"},                  // cut short
        {"\xC3(", "?("},                // a lead without its follower
        {"\xC0\xAF", "??"},             // overlong
        {"\xED\xA0\x80", "???"},        // a surrogate
        {"\xF4\x90\x80\x80", "????"},   // past U+10FFFF
        {"tab\there\x7F", "tab?here?"}, // controls
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(code_page_437_text(c.utf8), c.text);
    }
}

} // namespace
} // namespace screenlift
