#include "services/console.h"

#include "services/number_text.h"
#include "services/tool_line.h"

#include <algorithm>
#include <array>
#include <bit>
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
constexpr std::int64_t kRepaintIntervalMs = 33;
constexpr std::string_view kBlankAndLineEnd = " \r\n";
// A progress line's count word: each digit byte holds 0xF6 + the digit.
constexpr std::uint64_t kDigitBias = 0xF6;
constexpr std::uint64_t kEveryByte = 0x0101'0101'0101'0101;

// The low `bytes` bytes of a word set, for 0 to 7 bytes.
constexpr std::uint64_t low_bytes(std::size_t bytes) {
    return (std::uint64_t{1} << (8 * bytes)) - 1;
}

// Whether `label` is the `bytes` bytes at `kept`: eight at a time (the last
// eight overlapping the eight before), since a call to compare them costs
// more than the rest of a progress line.
bool same_label(std::string_view label, const char* kept, std::size_t bytes) {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    if (label.size() != bytes) {
        return false;
    }
    const auto same_word = [&](std::size_t at) {
        std::uint64_t given = 0;
        std::uint64_t held = 0;
        std::memcpy(&given, label.data() + at, kWord);
        std::memcpy(&held, kept + at, kWord);
        return given == held;
    };
    if (bytes < kWord) {
        return std::equal(label.begin(), label.end(), kept);
    }
    for (std::size_t at = 0; at + kWord < bytes; at += kWord) {
        if (!same_word(at)) {
            return false;
        }
    }
    return same_word(bytes - kWord);
}

// The count word of a progress line with `digits` digits, one up: adding 1
// carries through the nines and leaves them 0x00. A carry past the first
// digit (all nines) needs one more digit: false, and the word is left.
bool count_up(std::uint64_t& word, std::size_t digits) {
    const std::uint64_t next = word + 1;
    if ((next & ~low_bytes(digits)) != 0) {
        return false;
    }
    // The nines that carried are the low bytes that became 0: they are 0s.
    const auto carried = static_cast<std::size_t>(std::countr_zero(next)) / 8;
    word = next | (kDigitBias * (kEveryByte & low_bytes(carried)));
    return true;
}

// A progress line's blank and line end, stored as four bytes (the fourth is
// written over by what follows).
constexpr std::array<char, 4> kLineTail{' ', '\r', '\n', '\0'};

// The count word of `count` (at most seven digits) and its number of digits.
std::uint64_t count_word(std::int64_t count, std::size_t& digits) {
    auto value = static_cast<std::uint64_t>(count);
    std::uint64_t word = 0;
    digits = 0;
    do {
        word |= (kDigitBias + value % 10) << (8 * digits);
        value /= 10;
        ++digits;
    } while (value != 0);
    return word;
}

// What a count word of `digits` digits less gives its digits in ASCII.
constexpr std::uint64_t ascii_bias(std::size_t digits) {
    return (kDigitBias - '0') * (kEveryByte & low_bytes(digits));
}

// The digits of a count word made ASCII (`text`), first digit in the first
// byte in memory, for a count of `digits` digits.
std::uint64_t digits_in_order(std::uint64_t text, std::size_t digits) {
    const auto shift = 8 * (sizeof(std::uint64_t) - digits);
    if constexpr (std::endian::native == std::endian::little) {
        return __builtin_bswap64(text) >> shift;
    } else {
        return text << shift;
    }
}

// One progress line at `out`: the lead (the label and a blank, `lead_bytes`
// of the `kLeadCopy` copied), the digits (most significant first), then the
// blank and line end. The stores have fixed sizes, each over the tail of the
// one before, and none reads bytes just written, which would wait on the
// store. Returns the end of the line.
template <std::size_t kLeadCopy>
char* put_progress_line(char* out, const char* lead, std::size_t lead_bytes, std::uint64_t in_order,
                        std::size_t digits) {
    std::memcpy(out, lead, kLeadCopy);
    out += lead_bytes;
    std::memcpy(out, &in_order, sizeof in_order);
    std::memcpy(out + digits, kLineTail.data(), kLineTail.size());
    return out + digits + kBlankAndLineEnd.size();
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

// The label, then a blank, up to seven digits and a blank: a count of seven
// digits or fewer is its digits, and the whole fits on one line.
constexpr std::int64_t kMaxCount = 9'999'999;
constexpr std::size_t kMaxNumberBytes = 9;

void Console::print_progress(std::string_view label, std::int64_t count) {
    if (m_terminal || count < 0 || count > kMaxCount ||
        label.size() + kMaxNumberBytes > static_cast<std::size_t>(kLineWidth)) {
        clear_console();
        print_text(label, LineEnd::No);
        print_number(static_cast<double>(count), LineEnd::Yes);
        return;
    }
    // A picture prints its rows counting up by one under one label, so the
    // line is mostly the last one with its count one up.
    if (!m_progress_made || count != m_progress_count + 1 ||
        !same_label(label, m_progress_lead.data(), m_progress_label_bytes) ||
        !count_up(m_progress_word, m_progress_digits)) {
        make_progress_line(label, count);
    }
    m_progress_count = count;
    if (m_used + kProgressRoom > m_capacity) {
        flush();
    }
    const std::size_t digits = m_progress_digits;
    char* const out = m_buffer.get() + m_used;
    const char* const end = put_progress_line<kProgressLeadBytes>(
        out, m_progress_lead.data(), m_progress_label_bytes + 1,
        digits_in_order(m_progress_word - ascii_bias(digits), digits), digits);
    m_used += static_cast<std::size_t>(end - out);
    m_column = 1;
}

void Console::print_progress_lines(std::string_view label, std::int64_t first, std::int64_t last) {
    if (m_terminal || first < 0 || last > kMaxCount ||
        label.size() + kMaxNumberBytes > static_cast<std::size_t>(kLineWidth)) {
        for (std::int64_t count = first; count <= last; ++count) {
            print_progress(label, count);
        }
        return;
    }
    if (first > last) {
        return;
    }
    // The lines differ only in their digits: the line print_progress keeps,
    // made for the first, with its count word counted up in a register. The
    // last line is kept, as print_progress keeps it.
    make_progress_line(label, first);
    const std::array<char, kProgressLeadBytes>& lead = m_progress_lead;
    const std::size_t lead_bytes = m_progress_label_bytes + 1;
    std::size_t digits = m_progress_digits;
    std::uint64_t word = m_progress_word;
    char* const begin = m_buffer.get();
    const auto lines = [&]<std::size_t kLeadCopy>() {
        char* out = begin + m_used;
        // What changes only with the number of digits.
        std::uint64_t ascii = ascii_bias(digits);
        const char* const room_end = begin + (m_capacity - kProgressRoom);
        for (std::int64_t count = first;; ++count) {
            if (out > room_end) {
                m_used = static_cast<std::size_t>(out - begin);
                flush();
                out = begin + m_used;
            }
            out = put_progress_line<kLeadCopy>(out, lead.data(), lead_bytes,
                                               digits_in_order(word - ascii, digits), digits);
            if (count == last) {
                break;
            }
            // Nine times in ten only the last digit moves.
            if ((word & 0xFFU) != 0xFFU) {
                ++word;
            } else if (!count_up(word, digits)) {
                word = count_word(count + 1, digits); // a digit more
                ascii = ascii_bias(digits);
            }
        }
        m_used = static_cast<std::size_t>(out - begin);
    };
    constexpr std::size_t kShortLead = 32;
    if (lead_bytes <= kShortLead) {
        lines.template operator()<kShortLead>();
    } else {
        lines.template operator()<kProgressLeadBytes>();
    }
    m_progress_word = word;
    m_progress_digits = digits;
    m_progress_count = last;
    m_column = 1;
}

void Console::make_progress_line(std::string_view label, std::int64_t count) {
    std::copy(label.begin(), label.end(), m_progress_lead.begin());
    m_progress_lead[label.size()] = ' ';
    m_progress_label_bytes = label.size();
    m_progress_word = count_word(count, m_progress_digits);
    m_progress_made = true;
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
