#pragma once

// How often the terminal is repainted. Each row of a picture clears the
// screen and prints its line, tens of thousands of times a second, far more
// than a terminal can show; so the one line of a freshly cleared screen, a
// repaint, may wait while the last paint is less than 33 ms old, and goes out
// with whatever comes next. The next clear would wipe a waiting repaint at
// once, so it is dropped then. Every other line shows as it ends.

#include <cstdint>

namespace screenlift {

class RepaintThrottle {
public:
    // The screen was cleared.
    void cleared() { m_lines_since_clear = 0; }
    // A line ended at `now_ms`: whether what is held and the line go out now
    // (noted as a paint then); when not, the line is held.
    [[nodiscard]] bool show_now(std::int64_t now_ms);
    // Whether a repaint is held back.
    [[nodiscard]] bool holding() const { return m_held; }
    // What was held went out, or was dropped.
    void released() { m_held = false; }

private:
    // Lines ended since the last clear, counted up to 2 (it starts at 2, so
    // text before the first clear always shows at once).
    int m_lines_since_clear = 2;
    bool m_held = false;
    bool m_painted = false;
    std::int64_t m_last_paint_ms = 0;
};

} // namespace screenlift
