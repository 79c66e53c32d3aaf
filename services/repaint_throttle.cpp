/*
 * Decides for an ended line whether it is painted now or held, from state that cleared() resets.
 */
#include "services/repaint_throttle.h"

namespace screenlift {
namespace {

constexpr std::int64_t kRepaintIntervalMs = 33;

} // namespace

bool RepaintThrottle::show_now(std::int64_t now_ms) {
    if (m_lines_since_clear < 2) {
        ++m_lines_since_clear;
    }
    const bool repaint = m_lines_since_clear == 1;
    if (repaint && m_painted && now_ms - m_last_paint_ms < kRepaintIntervalMs) {
        m_held = true;
        return false;
    }
    // A held line leaves the paint time alone, so repeated repaints cannot keep postponing the
    // next paint.
    m_last_paint_ms = now_ms;
    m_painted = true;
    return true;
}

} // namespace screenlift
