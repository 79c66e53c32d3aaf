#include "services/console.h"

#include "services/number_text.h"
#include "services/tool_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace screenlift {
namespace {

constexpr int kLineWidth = 80;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
constexpr std::int64_t kRepaintIntervalMs = 33;
// "00" to "99", each number's two digits.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t number = 0; number < 100; ++number) {
        pairs[2 * number] = static_cast<char>('0' + number / 10);
        pairs[2 * number + 1] = static_cast<char>('0' + number % 10);
    }
    return pairs;
}();

} // namespace

Console::Console(Os& os)
    : m_os(os), m_terminal(os.output_is_terminal()),
      m_buffer(std::make_unique_for_overwrite<char[]>(kBufferBytes)), m_capacity(kBufferBytes) {}

Console::~Console() {
    flush();
}

// Redirected output leaves in whole buffers; the terminal's lines leave at
// their line ends (see line_end).
void Console::append(std::string_view bytes) {
    if (m_used + bytes.size() > m_capacity) {
        flush();
        if (bytes.size() > m_capacity) {
            m_buffer = std::make_unique_for_overwrite<char[]>(bytes.size());
            m_capacity = bytes.size();
        }
    }
    std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
}

void Console::clear_console() {
    m_column = 1;
    if (!m_terminal) {
        return;
    }
    if (m_held) {
        // A repaint that was held back would be wiped by this clear at once.
        m_used = 0;
        m_held = false;
    }
    append(kClearScreen);
    m_lines_since_clear = 0;
}

void Console::line_end() {
    append(kLineEnd);
    m_column = 1;
    if (!m_terminal) {
        return;
    }
    // Only the one line of a freshly cleared screen may wait; it stands for
    // the whole screen, and a later clear would wipe it anyway.
    if (m_lines_since_clear < 2) {
        ++m_lines_since_clear;
    }
    const bool repaint = m_lines_since_clear == 1;
    const std::int64_t now = m_os.now_ms();
    if (repaint && m_painted && now - m_last_paint_ms < kRepaintIntervalMs) {
        m_held = true;
        return;
    }
    flush();
    m_last_paint_ms = now;
    m_painted = true;
}

void Console::print_text(std::string_view text, LineEnd line_end_wanted) {
    const auto left = static_cast<std::size_t>(kLineWidth + 1 - m_column);
    if (m_column != 1 && text.size() > left) {
        line_end();
    }
    append(text);
    // The display wraps at the line width; the column follows it.
    m_column = static_cast<int>((static_cast<std::size_t>(m_column - 1) + text.size()) %
                                static_cast<std::size_t>(kLineWidth)) +
               1;
    if (line_end_wanted == LineEnd::Yes) {
        line_end();
    }
}

void Console::print_number(double value, LineEnd line_end_wanted, Site site) {
    // A number is kept in single precision: a value beyond its range cannot
    // be stored.
    if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) {
        raise_error(ErrorCode::Overflow, site);
    }
    const auto number = static_cast<float>(value);
    std::array<char, kWholeNumberTextBytes + 1> text{};
    if (const std::size_t length =
            whole_number_text(number, std::span(text).first<kWholeNumberTextBytes>());
        length != 0) {
        text[length] = ' ';
        print_text(std::string_view(text.data(), length + 1), line_end_wanted);
        return;
    }
    print_text(number_text(number) + " ", line_end_wanted);
}

void Console::print_progress(std::string_view label, std::int64_t count) {
    // The label, then a blank, up to seven digits and a blank: a count of
    // seven digits or fewer is its digits, and the whole fits on one line.
    constexpr std::int64_t kMaxCount = 9'999'999;
    constexpr std::size_t kMaxNumberBytes = 9;
    if (m_terminal || count < 0 || count > kMaxCount ||
        label.size() + kMaxNumberBytes > static_cast<std::size_t>(kLineWidth)) {
        clear_console();
        print_text(label, LineEnd::No);
        print_number(static_cast<double>(count), LineEnd::Yes);
        return;
    }
    // The digits two at a time from a table (the divisions are a chain, and
    // it is half as long), followed by a blank and the line end; all of it
    // goes into the buffer in one fixed-size copy, of which the line's
    // bytes are kept.
    constexpr std::ptrdiff_t kMaxDigits = 7;
    constexpr std::string_view kBlankAndLineEnd = " \r\n";
    constexpr std::size_t kNumberAndEnd = kMaxDigits + kBlankAndLineEnd.size();
    std::array<char, kMaxDigits + kNumberAndEnd> text{};
    const auto digits_end = text.begin() + kMaxDigits;
    std::copy(kBlankAndLineEnd.begin(), kBlankAndLineEnd.end(), digits_end);
    auto digits = digits_end;
    auto value = static_cast<std::uint32_t>(count);
    while (value >= 100) {
        const std::size_t pair = std::size_t{2} * (value % 100);
        value /= 100;
        *--digits = kDigitPairs[pair + 1];
        *--digits = kDigitPairs[pair];
    }
    if (value >= 10) {
        const std::size_t pair = std::size_t{2} * value;
        *--digits = kDigitPairs[pair + 1];
        *--digits = kDigitPairs[pair];
    } else {
        *--digits = static_cast<char>('0' + value);
    }
    const auto number_bytes =
        static_cast<std::size_t>(digits_end - digits) + kBlankAndLineEnd.size();
    const std::size_t room = label.size() + 1 + kNumberAndEnd;
    if (m_used + room > m_capacity) {
        flush();
    }
    auto out = m_buffer.get() + m_used;
    out = std::copy(label.begin(), label.end(), out);
    *out++ = ' ';
    std::copy_n(digits, kNumberAndEnd, out);
    m_used += label.size() + 1 + number_bytes;
    m_column = 1;
}

void Console::write_report(std::string_view bytes) {
    append(bytes);
    m_column = 1;
    flush();
}

void Console::keep_log_current() {
    if (!m_terminal) {
        flush();
    }
}

void Console::note(std::string_view line) {
    if (std::find(m_notes.begin(), m_notes.end(), line) == m_notes.end()) {
        m_notes.emplace_back(line);
    }
}

void Console::write_notes() {
    for (const std::string& line : m_notes) {
        m_os.write_error(tool_line(line));
    }
    m_notes.clear();
}

void Console::flush() {
    if (m_used == 0) {
        return;
    }
    m_os.write_console({reinterpret_cast<const std::uint8_t*>(m_buffer.get()), m_used});
    m_used = 0;
    m_held = false;
}

} // namespace screenlift
