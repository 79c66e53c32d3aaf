#include "services/console.h"

#include "services/number_text.h"
#include "services/tool_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace screenlift {
namespace {

constexpr int kLineWidth = 80;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
// print_progress_lines makes the lines itself for labels shorter than this
// and counts of at most seven digits, whose lines fit the line width.
constexpr std::size_t kLeadRoom = 32;
constexpr std::int64_t kLargestRunCount = 9'999'999;

// Where digit `index` (0 the first) of a word of digits lies: the digits are
// the bytes of the word in the order they lie in memory.
unsigned digit_shift(std::size_t index) {
    const auto byte = static_cast<unsigned>(
        std::endian::native == std::endian::little ? index : sizeof(std::uint64_t) - 1 - index);
    return 8 * byte;
}

// The decimal digits of `count` (0 to 99999999) as such a word, and how
// many there are.
std::uint64_t digits_word(std::int64_t count, std::size_t& digits) {
    std::array<char, sizeof(std::uint64_t)> text{};
    digits = static_cast<std::size_t>(
        std::to_chars(text.data(), text.data() + text.size(), count).ptr - text.data());
    std::uint64_t word = 0;
    std::memcpy(&word, text.data(), sizeof word);
    return word;
}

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
    if (m_throttle.holding()) {
        m_used = 0;
        m_throttle.released();
    }
    append(kClearScreen);
    m_throttle.cleared();
}

void Console::line_end() {
    append(kLineEnd);
    m_column = 1;
    if (!m_terminal) {
        return;
    }
    if (m_throttle.show_now(m_os.now_ms())) {
        flush();
    }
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
    clear_console();
    print_text(label, LineEnd::No);
    print_number(static_cast<double>(count), LineEnd::Yes);
}

void Console::print_progress_lines(std::string_view label, std::int64_t first, std::int64_t last) {
    if (m_terminal || first < 0 || last > kLargestRunCount || label.size() >= kLeadRoom) {
        for (std::int64_t count = first; count <= last; ++count) {
            print_progress(label, count);
        }
        return;
    }
    // Redirected, where a picture prints such a line for every row, each line
    // goes into the buffer as three stores of a fixed size: the label and its
    // blank, the digits, and the blank and line end. The digits are counted up
    // in a word; counted up in memory, they would make the next line's store
    // wait for them.
    std::array<char, kLeadRoom> lead{};
    std::copy(label.begin(), label.end(), lead.begin());
    lead[label.size()] = ' ';
    const std::size_t lead_bytes = label.size() + 1;
    std::size_t digits = 0;
    std::uint64_t word = digits_word(first, digits);
    constexpr std::array<char, 4> kTail{' ', '\r', '\n', '\0'}; // the fourth is written over
    constexpr std::size_t kLineRoom = kLeadRoom + sizeof word + kTail.size();
    for (std::int64_t count = first; count <= last; ++count) {
        if (m_used + kLineRoom > m_capacity) {
            flush();
        }
        char* out = m_buffer.get() + m_used;
        std::memcpy(out, lead.data(), lead.size());
        out += lead_bytes;
        std::memcpy(out, &word, sizeof word);
        out += digits;
        std::memcpy(out, kTail.data(), kTail.size());
        m_used = static_cast<std::size_t>(out - m_buffer.get()) + kTail.size() - 1;
        // Nine times in ten only the last digit moves.
        const unsigned last_digit = digit_shift(digits - 1);
        if (((word >> last_digit) & 0xFFU) != '9') {
            word += std::uint64_t{1} << last_digit;
        } else {
            word = digits_word(count + 1, digits);
        }
    }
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
    m_throttle.released();
}

} // namespace screenlift
