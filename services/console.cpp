#include "services/console.h"

#include "services/number_text.h"

#include <cmath>
#include <limits>

namespace screenlift {
namespace {

constexpr int kLineWidth = 80;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::size_t kRedirectBlock = std::size_t{64} * 1024;
constexpr std::int64_t kRepaintIntervalMs = 33;

} // namespace

Console::Console(Os& os) : m_os(os), m_terminal(os.output_is_terminal()) {}

Console::~Console() {
    flush();
}

void Console::append(std::string_view bytes) {
    m_pending.append(bytes);
    if (!m_terminal && m_pending.size() >= kRedirectBlock) {
        flush();
    }
}

void Console::clear_console() {
    m_column = 1;
    if (!m_terminal) {
        return;
    }
    if (m_held) {
        // A repaint that was held back would be wiped by this clear at once.
        m_pending.clear();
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
    print_text(number_text(static_cast<float>(value)) + " ", line_end_wanted);
}

void Console::write_report(std::string_view bytes) {
    append(bytes);
    m_column = 1;
    flush();
}

void Console::flush() {
    if (m_pending.empty()) {
        return;
    }
    m_os.write_console({reinterpret_cast<const std::uint8_t*>(m_pending.data()), m_pending.size()});
    m_pending.clear();
    m_held = false;
}

} // namespace screenlift
