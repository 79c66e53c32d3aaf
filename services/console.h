#pragma once

// The console on standard output: the display of an 80-column terminal, or a
// redirection to a file or device. Line ends are CR LF; clearing is an ANSI
// sequence on the terminal and writes nothing when redirected. On the terminal
// every line is shown as it ends, except that repaints of a screen cleared
// just before are held back to about 30 a second (the last one always shows);
// redirected output is buffered and leaves in large blocks, byte for byte the
// same.

#include "platform/os.h"
#include "services/byte_string.h"
#include "services/repaint_throttle.h"
#include "services/run_error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace screenlift {

enum class LineEnd { No, Yes };

class Console {
public:
    explicit Console(Os& os);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    Console(Console&&) = delete;
    Console& operator=(Console&&) = delete;
    ~Console();

    // Blank display, cursor at the top left; the console column becomes 1.
    void clear_console();
    // Writes `text`; a text longer than what is left of the line, when the
    // column is not 1, first gets a line end.
    void print_text(std::string_view text, LineEnd line_end);
    // number_text of the value and one blank, through print_text. A value
    // beyond the single-precision range raises "Overflow".
    void print_number(double value, LineEnd line_end, Site site = Site::current());
    // A progress line: clear_console, print_text(label, No) and
    // print_number(count, Yes).
    void print_progress(std::string_view label, std::int64_t count);
    // The progress lines of `first` to `last` in turn (none when first >
    // last): the bytes of print_progress of each, made in one pass when
    // redirected, for a stage whose rows print nothing between their lines.
    void print_progress_lines(std::string_view label, std::int64_t first, std::int64_t last);
    // The error report's bytes, as they are: no line-fit rule.
    void write_report(std::string_view bytes);
    // Sends everything still held to standard output.
    void flush();
    // A point of progress worth keeping: when redirected, what is held goes
    // out now, so that the log of a run that is stopped or killed holds the
    // lines of what was done (the bytes are the same). On the terminal every
    // line has gone out already.
    void keep_log_current();
    // A line for the user beside the console, kept for the end of the run
    // (where no clearing of the screen can wipe it); the same line noted
    // again is kept once.
    void note(std::string_view line);
    // The noted lines, each as "screenlift: <line>", on standard error.
    void write_notes();

    [[nodiscard]] int column() const { return m_column; }
    [[nodiscard]] bool on_terminal() const { return m_terminal; }

private:
    void line_end();
    void append(std::string_view bytes);

    Os& m_os;
    bool m_terminal;
    int m_column = 1;
    std::vector<std::string> m_notes;
    // What is still to go out, m_used of m_capacity bytes; never filled
    // before it is written into.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_used = 0;
    RepaintThrottle m_throttle; // the terminal's only
};

} // namespace screenlift
