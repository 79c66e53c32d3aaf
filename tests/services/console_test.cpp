/*
 * Prints through a Console and compares what reaches the host's console string, which FaultOs
 * keeps. A Console may hold bytes until a flush, a report, a finished line on a terminal or its
 * own destruction, so when a comparison comes matters as much as what was printed. The tests
 * settle where lines break at 80 columns, how redirected and terminal output differ, and that the
 * progress calls match the plain ones. The string outlives the Console and is appended to, so
 * tests that use several Consoles empty it in between.
 */
#include "services/console.h"

#include "platform/memory/memory_os.h"
#include "tests/services/raised.h"
#include "tests/support/bytes.h"
#include "tests/support/fault_os.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::FaultOs;

const std::string kClear = "\x1b[H\x1b[2J";

class ConsoleTest : public ::testing::Test {
protected:
    // Declared before m_os, which is built on it: members are constructed in this order, so m_os
    // would otherwise be handed an object that does not exist yet.
    MemoryOs m_memory;
    FaultOs m_os{m_memory};
};

// Text of n bytes at column c stays on the line when c - 1 + n is at most 80. From column 71, ten
// bytes give 70 + 10 = 80 and fit; from column 72 they give 81, so a line end goes out first. Text
// at column 1 gets no line end in front even at 100 bytes, nor does empty text at column 80.
TEST_F(ConsoleTest, LineFitRule) {
    struct Case {
        const char* name;
        int start_column;
        std::size_t length;
        bool line_end_first;
    };
    const Case cases[] = {
        {"FitsExactly", 71, 10, false},      {"OneTooLong", 72, 10, true},
        {"Column75", 75, 10, true},          {"LastColumnOneByte", 80, 1, false},
        {"LastColumnTwoBytes", 80, 2, true}, {"Column1Long", 1, 100, false},
        {"Column1Empty", 1, 0, false},       {"EmptyAtLastColumn", 80, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_os.console.clear();
        Console console(m_os);
        const std::string lead(static_cast<std::size_t>(c.start_column - 1), 'a');
        console.print_text(lead, LineEnd::No);
        ASSERT_EQ(console.column(), c.start_column);
        const std::string text(c.length, 'b');
        console.print_text(text, LineEnd::No);
        console.flush();
        std::string expected = lead;
        expected += c.line_end_first ? "\r\n" : "";
        expected += text;
        EXPECT_EQ(m_os.console, expected);
    }
}

TEST_F(ConsoleTest, PrintNumberCountsItsTrailingBlank) {
    // " 1 " is three bytes: it fits at column 78 but not at column 79.
    for (const int start : {78, 79}) {
        SCOPED_TRACE(start);
        m_os.console.clear();
        Console console(m_os);
        const std::string lead(static_cast<std::size_t>(start - 1), 'a');
        console.print_text(lead, LineEnd::No);
        console.print_number(1, LineEnd::No);
        console.flush();
        EXPECT_EQ(m_os.console, lead + (start == 79 ? "\r\n" : "") + " 1 ");
    }
}

// Columns count from 1: the 19 byte label leaves 20, the three bytes of " 1 " leave 23, and a line
// end goes back to 1. They are right before the flush, while bytes may still be held.
TEST_F(ConsoleTest, EpisodeLineColumns) {
    Console console(m_os);
    console.print_text("Looking for episode", LineEnd::No);
    EXPECT_EQ(console.column(), 20);
    console.print_number(1, LineEnd::No);
    EXPECT_EQ(console.column(), 23);
    console.print_text("data...", LineEnd::Yes);
    EXPECT_EQ(console.column(), 1);
    console.flush();
    EXPECT_EQ(m_os.console, "Looking for episode 1 data...\r\n");
}

// A number has to fit single precision, whose largest finite value is about 3.4e38, so 1e39 is
// refused although a double holds it. The empty console at the end shows that a refused call
// leaves nothing behind, not even its line end.
TEST_F(ConsoleTest, PrintNumberBeyondSinglePrecisionOverflows) {
    Console console(m_os);
    for (const double value : {1e39, -1e39, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(testing::raised([&] { console.print_number(value, LineEnd::Yes); }), 6);
    }
    console.flush();
    EXPECT_EQ(m_os.console, "");
}

// A blank stands where a negative number has its minus sign, and another follows the number, so
// two numbers are parted by two blanks. 1234566.5 is cut to seven digits with the half going up;
// rounding to even would give 1234566. -0.25 loses the zero before its point.
TEST_F(ConsoleTest, PrintNumberWritesTheTextAndABlank) {
    Console console(m_os);
    console.print_number(1, LineEnd::No);
    console.print_number(1234566.5, LineEnd::Yes);
    console.print_number(-0.25, LineEnd::Yes);
    console.flush();
    EXPECT_EQ(m_os.console, " 1  1234567 \r\n-.25 \r\n");
}

TEST_F(ConsoleTest, RedirectedOutputHasNoClearsAndCrLfLineEnds) {
    {
        Console console(m_os);
        ASSERT_FALSE(console.on_terminal());
        console.clear_console();
        for (int episode = 1; episode <= 2; ++episode) {
            console.print_text("Looking for episode", LineEnd::No);
            console.print_number(episode, LineEnd::No);
            console.print_text("data...", LineEnd::Yes);
        }
        console.print_text("partial", LineEnd::No);
        // When redirected, a clear writes neither its sequence nor a line end but still sets the
        // column to 1, so "partial" and the next label run together.
        console.clear_console();
        EXPECT_EQ(console.column(), 1);
        console.print_text("Decompressing row", LineEnd::No);
        console.print_number(1, LineEnd::Yes);
        console.clear_console();
        console.print_text("Writing row", LineEnd::No);
        console.print_number(12, LineEnd::Yes);
    } // what is still held goes out when the console ends
    EXPECT_EQ(m_os.console, "Looking for episode 1 data...\r\n"
                            "Looking for episode 2 data...\r\n"
                            "partialDecompressing row 1 \r\n"
                            "Writing row 12 \r\n");
}

// A progress line gives exactly the bytes and column of the three calls it
// stands for, redirected or not, from any column, for counts of any length
// and for labels too long to share a line with their count.
TEST_F(ConsoleTest, ProgressLineIsClearTextAndNumber) {
    struct Case {
        const char* name;
        std::string lead;
        std::string label;
        std::int64_t count;
    };
    const std::string long_label(72, 'x'); // with " 1234567 " it needs the next line
    // " 1234567 " takes nine bytes, so a 71 byte label fills the line to exactly 80. The counts
    // 9999999 and 10000000 stand on the two sides of seven digits, and the 80 byte label leaves no
    // room for a count.
    const Case cases[] = {
        {"First", "", "Decompressing row", 1},
        {"AfterText", "partial", "Writing row", 12},
        {"TwoDigits", "", "Writing row", 10},
        {"ThreeDigits", "", "Writing row", 100},
        {"Largest", "", "Writing row", 65535},
        {"Zero", "", "Writing row", 0},
        {"SevenDigits", "", "Decompressing row", 9999999},
        {"EightDigits", "", "Decompressing row", 10000000},
        {"Negative", "", "Writing row", -3},
        {"LongestThatFits", "", std::string(71, 'x'), 1234567},
        {"LongLabel", "", long_label, 1234567},
        {"WholeLineLabel", "", std::string(80, 'x'), 7},
    };
    for (const bool terminal : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(terminal ? "terminal " : "redirected ") + c.name);
            m_os.terminal = terminal;
            m_os.console.clear();
            std::string expected;
            int expected_column = 0;
            {
                // The plain calls supply the expected bytes and column. The bytes are copied only
                // after this scope ends, because a redirected Console may hold them until it is
                // destroyed.
                Console console(m_os);
                console.print_text(c.lead, LineEnd::No);
                console.clear_console();
                console.print_text(c.label, LineEnd::No);
                console.print_number(static_cast<double>(c.count), LineEnd::Yes);
                expected_column = console.column();
            }
            expected = m_os.console;
            m_os.console.clear();
            {
                Console console(m_os);
                console.print_text(c.lead, LineEnd::No);
                console.print_progress(c.label, c.count);
                EXPECT_EQ(console.column(), expected_column);
            }
            EXPECT_EQ(m_os.console, expected);
        }
    }
}

// Many lines cross the buffer's end at every offset the line lengths give:
// not a byte is lost or left over there.
TEST_F(ConsoleTest, ProgressLinesAcrossManyBuffers) {
    // Built without a Console, so it does not rest on the calls under test. Lines grow from 22
    // bytes for row 1 to 26 for row 20000.
    std::string expected;
    {
        Console console(m_os);
        for (std::int64_t row = 1; row <= 20000; ++row) {
            console.print_progress("Decompressing row", row);
            expected += "Decompressing row " + std::to_string(row) + " \r\n";
        }
    }
    EXPECT_EQ(m_os.console, expected);
}

// A run of progress lines made in one pass gives the bytes of each line
// printed alone, before and after single lines, across buffers, and where a
// count or label leaves the one-pass form.
TEST_F(ConsoleTest, ProgressLineRunsAreTheLinesOneByOne) {
    struct Case {
        const char* name;
        std::string label;
        std::int64_t first;
        std::int64_t last;
    };
    const std::string row = "Decompressing row";
    // The ranges cross points where a count grows or carries: 99 to 100, 999999 to 1000000,
    // 9999999 to 10000000, and 1099 to 1100, where three digits change but the length stays. In
    // None, last is below first, so the run adds nothing.
    const Case cases[] = {
        {"FromOne", row, 1, 12},
        {"FromZero", row, 0, 3},
        {"CarryToThreeDigits", "Writing row", 97, 102},
        {"CarryToSevenDigits", "Writing row", 999'998, 1'000'001},
        {"PastSevenDigits", row, 9'999'998, 10'000'001},
        {"One", row, 5, 5},
        {"None", row, 5, 4},
        {"ManyBuffers", row, 1, 30'000},
        {"CarryInside", "Writing row", 1098, 1101},
        {"LongestLabel", std::string(31, 'x'), 8, 11},
        {"LabelTooLong", std::string(32, 'x'), 8, 11},
        {"NegativeFirst", row, -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Prints the range by one call or by single calls, between the same neighbours: first - 1
        // in front, last + 1 and a plain text behind. They show that a run takes over and leaves
        // the same state as single lines. For None the neighbours are 4 and 5.
        const auto run = [&](bool in_one_pass) {
            m_os.console.clear();
            {
                Console console(m_os);
                console.print_progress(c.label, c.first - 1);
                if (in_one_pass) {
                    console.print_progress_lines(c.label, c.first, c.last);
                } else {
                    for (std::int64_t count = c.first; count <= c.last; ++count) {
                        console.print_progress(c.label, count);
                    }
                }
                console.print_progress(c.label, c.last + 1);
                console.print_text("after", LineEnd::Yes);
            }
            return m_os.console;
        };
        const std::string expected = run(false);
        EXPECT_EQ(run(true), expected);
    }
}

// Without the reset the 20 bytes would start at column 71 and end at 90, past 80, so a line end
// would stand between the two texts.
TEST_F(ConsoleTest, ClearResetsTheColumnForTheLineFitRule) {
    Console console(m_os);
    console.print_text(std::string(70, 'a'), LineEnd::No);
    console.clear_console();
    console.print_text(std::string(20, 'b'), LineEnd::No);
    console.flush();
    EXPECT_EQ(m_os.console, std::string(70, 'a') + std::string(20, 'b'));
}

TEST_F(ConsoleTest, TerminalClearsWithAnsiAndShowsEachLine) {
    m_os.terminal = true;
    Console console(m_os);
    ASSERT_TRUE(console.on_terminal());
    console.clear_console();
    console.print_text("Looking for episode", LineEnd::No);
    console.print_number(1, LineEnd::No);
    console.print_text("data...", LineEnd::Yes);
    EXPECT_EQ(m_os.console, kClear + "Looking for episode 1 data...\r\n");
    // The second line since the clear is no repaint: it shows at once too.
    console.print_text("Looking for episode", LineEnd::No);
    console.print_number(2, LineEnd::No);
    console.print_text("data...", LineEnd::Yes);
    EXPECT_EQ(m_os.console,
              kClear + "Looking for episode 1 data...\r\nLooking for episode 2 data...\r\n");
}

// The screens painted so far: what follows each clear sequence.
std::vector<std::string> screens(const std::string& console) {
    std::vector<std::string> out;
    std::size_t at = console.find(kClear);
    while (at != std::string::npos) {
        const std::size_t next = console.find(kClear, at + kClear.size());
        // A screen ends where the next clear begins: with clears at 0 and 29, its length is 29 - 0
        // - 7 = 22, which is row 1's line. After the last clear npos takes the rest, and two
        // clears in a row give an empty screen.
        out.push_back(console.substr(at + kClear.size(), next == std::string::npos
                                                             ? std::string::npos
                                                             : next - at - kClear.size()));
        at = next;
    }
    return out;
}

std::string row_line(int row) {
    return "Decompressing row " + std::to_string(row) + " \r\n";
}

// Each pass repaints by a clear and one line. The first shows at once, repaints that follow too
// soon may never show, and the newest is kept until the flush sends it.
TEST_F(ConsoleTest, FastRepaintsAreHeldBackAndTheLastOneShows) {
    m_os.terminal = true;
    Console console(m_os);
    constexpr int kRows = 40; // far more than one repaint interval of the test clock
    for (int row = 1; row <= kRows; ++row) {
        console.clear_console();
        console.print_text("Decompressing row", LineEnd::No);
        console.print_number(row, LineEnd::Yes);
    }
    const std::vector<std::string> before = screens(m_os.console);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front(), row_line(1)); // the first repaint shows at once
    EXPECT_NE(before.back(), row_line(kRows));

    console.flush();
    const std::vector<std::string> after = screens(m_os.console);
    EXPECT_EQ(after.back(), row_line(kRows));
    EXPECT_LT(after.size(), static_cast<std::size_t>(kRows));
    // Every screen shown is one whole row line, in order.
    int last = 0;
    for (const std::string& screen : after) {
        SCOPED_TRACE(screen);
        ASSERT_EQ(screen.rfind("Decompressing row ", 0), 0U);
        // 18 is the length of "Decompressing row " with its blank. stoi stops at the blank after
        // the number, so the comparison below is what catches a cut or mixed line.
        const int row = std::stoi(screen.substr(18));
        EXPECT_EQ(screen, row_line(row));
        EXPECT_GT(row, last);
        last = row;
    }
}

// A line with no clear in front of it does not replace a held repaint: the held one goes out
// first, with its clear, and the new line follows.
TEST_F(ConsoleTest, HeldRepaintShowsWithTheNextLine) {
    m_os.terminal = true;
    Console console(m_os);
    console.clear_console();
    console.print_text("Writing row", LineEnd::No);
    console.print_number(1, LineEnd::Yes);
    console.clear_console();
    console.print_text("Writing row", LineEnd::No);
    console.print_number(2, LineEnd::Yes);
    EXPECT_EQ(m_os.console, kClear + "Writing row 1 \r\n"); // 1 ms later: held
    console.print_text("Looking for episode", LineEnd::No);
    console.print_number(5, LineEnd::No);
    console.print_text("data...", LineEnd::Yes);
    EXPECT_EQ(m_os.console, kClear + "Writing row 1 \r\n" + kClear +
                                "Writing row 2 \r\nLooking for episode 5 data...\r\n");
}

// Bytes already held go out ahead of the report, without a flush. Only five columns are left, yet
// no line end is added, and the report's own last line end brings the column to 1.
TEST_F(ConsoleTest, ReportGoesOutAtOnceWithoutTheLineFitRule) {
    Console console(m_os);
    console.print_text(std::string(75, 'a'), LineEnd::No);
    console.write_report("\r\nDisk full in module SOURCE   at address 0000:0000\r\n");
    EXPECT_EQ(m_os.console,
              std::string(75, 'a') + "\r\nDisk full in module SOURCE   at address 0000:0000\r\n");
    EXPECT_EQ(console.column(), 1);
}

// A point worth keeping sends what is held to a redirected console at once;
// on the terminal it changes nothing (held repaints stay held).
TEST_F(ConsoleTest, KeepLogCurrentFlushesOnlyWhenRedirected) {
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "redirected");
        m_os.terminal = terminal;
        m_os.console.clear();
        Console console(m_os);
        console.print_text("Looking for episode", LineEnd::No);
        console.print_number(1, LineEnd::No);
        console.print_text("data...", LineEnd::Yes);
        console.keep_log_current();
        EXPECT_EQ(m_os.console, "Looking for episode 1 data...\r\n");
        for (int row = 1; row <= 3; ++row) {
            console.clear_console();
            console.print_text("Writing row", LineEnd::No);
            console.print_number(row, LineEnd::Yes);
        }
        // How many of the three repaints are held on a terminal depends on the clock, so the test
        // checks only that the call adds nothing to what is out.
        const std::size_t before = m_os.console.size();
        console.keep_log_current();
        if (terminal) {
            EXPECT_EQ(m_os.console.size(), before);
        } else {
            EXPECT_EQ(m_os.console, "Looking for episode 1 data...\r\nWriting row 1 \r\n"
                                    "Writing row 2 \r\nWriting row 3 \r\n");
        }
    }
}

} // namespace
} // namespace screenlift
