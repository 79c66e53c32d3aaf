// The built tool on a pseudo-terminal: what the screen shows, the key prompt
// after a failure, and the terminal's settings, which must be as they were
// however the run ends.

#include "tests/support/fixtures.h"
#include "tests/support/reference_decoder.h"
#include "tests/support/report_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <ostream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vector>

namespace screenlift::testing {
namespace {

constexpr const char* kBinary = SCREENLIFT_BINARY;
constexpr std::string_view kClear = "\x1b[H\x1b[2J";
constexpr std::string_view kPrompt = "Hit any key to return to system";
constexpr int kTimeoutMs = 10000;

using Clock = std::chrono::steady_clock;

struct ExitStatus {
    int code = -1;  // when it exited
    int signal = 0; // when a signal ended it
};

// The tool running on the slave side of a fresh pseudo-terminal; the test
// holds the master (the keyboard and the screen) and keeps its own handle on
// the slave, so what the tool wrote last can still be read after it ends.
class TerminalRun {
public:
    explicit TerminalRun(const TempDir& dir, std::vector<std::string> args = {}) {
        struct winsize size {};
        size.ws_row = 25;
        size.ws_col = 80;
        if (openpty(&m_master, &m_slave, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        // Read before the tool exists: once it runs, it may already be in its
        // key wait, with line mode and echo off.
        EXPECT_EQ(tcgetattr(m_master, &m_initial), 0) << std::strerror(errno);
        m_pid = fork();
        if (m_pid == 0) {
            close(m_master);
            if (login_tty(m_slave) != 0 || chdir(dir.path().c_str()) != 0) {
                _exit(126);
            }
            args.insert(args.begin(), kBinary);
            std::vector<char*> argv;
            argv.reserve(args.size() + 1);
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execv(kBinary, argv.data());
            _exit(127);
        }
        if (m_pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return;
        }
        m_started = true;
    }

    ~TerminalRun() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_slave >= 0) {
            close(m_slave);
        }
        if (m_master >= 0) {
            close(m_master);
        }
    }

    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;
    TerminalRun(TerminalRun&&) = delete;
    TerminalRun& operator=(TerminalRun&&) = delete;

    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] const std::string& screen() const { return m_screen; }
    [[nodiscard]] pid_t pid() const { return m_pid; }
    // The terminal's settings before the tool started.
    [[nodiscard]] const termios& initial_settings() const { return m_initial; }

    // Reads what the tool shows until `text` has appeared; false on timeout.
    bool read_until(std::string_view text, int timeout_ms = kTimeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (m_screen.find(text) == std::string::npos) {
            if (!read_some(deadline)) {
                return false;
            }
        }
        return true;
    }

    // Reads for `ms` milliseconds.
    void read_for(int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (read_some(deadline)) {
        }
    }

    void type(std::string_view keys) {
        ASSERT_EQ(write(m_master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    [[nodiscard]] bool running() {
        poll_exit();
        return !m_status.has_value();
    }

    // Waits for the end, reading the screen meanwhile; nothing on timeout.
    std::optional<ExitStatus> wait_end(int timeout_ms = kTimeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!poll_exit() && Clock::now() < deadline) {
            read_some(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
        }
        if (m_status) {
            read_to_hang_up();
        }
        return m_status;
    }

    [[nodiscard]] termios settings() const {
        // Through the master: it shares the terminal's settings, and unlike a
        // slave handle it is not hung up when the tool's session ends.
        termios now{};
        EXPECT_EQ(tcgetattr(m_master, &now), 0) << std::strerror(errno);
        return now;
    }

    // Reads the screen until the terminal's line mode and echo are off (the
    // key wait has begun); false on timeout. The prompt shows just before, and
    // a loaded machine may take a while between the two.
    bool read_until_key_wait(int timeout_ms = kTimeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < deadline) {
            if ((settings().c_lflag & (ICANON | ECHO)) == 0) {
                return true;
            }
            read_for(10);
        }
        return false;
    }

    // Reads the screen until the tool sits in its read of the keyboard, which
    // it enters only after the pause and after dropping the keys typed so far;
    // false on timeout. Keys typed from then on reach that read.
    bool read_until_reading_keys(int timeout_ms = kTimeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        const std::string reading_stdin = std::to_string(SYS_read) + " 0x0 ";
        while (Clock::now() < deadline) {
            std::ifstream call("/proc/" + std::to_string(m_pid) + "/syscall");
            std::string line;
            if (std::getline(call, line) && line.starts_with(reading_stdin)) {
                return true;
            }
            read_for(10);
        }
        return false;
    }

private:
    // Once the tool has ended, reads what is still in the terminal's buffer:
    // with the last slave handle closed, the master's read fails (EIO) only
    // after every byte the tool wrote has been read.
    void read_to_hang_up() {
        if (m_slave >= 0) {
            close(m_slave);
            m_slave = -1;
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
        while (read_some(deadline)) {
        }
    }

    bool read_some(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd ready{m_master, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0 || (ready.revents & POLLIN) == 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = read(m_master, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        m_screen.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    bool poll_exit() {
        if (m_status || m_pid <= 0) {
            return m_status.has_value();
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            ExitStatus end;
            if (WIFEXITED(status)) {
                end.code = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                end.signal = WTERMSIG(status);
            }
            m_status = end;
        }
        return m_status.has_value();
    }

    pid_t m_pid = -1;
    int m_master = -1;
    int m_slave = -1;
    bool m_started = false;
    termios m_initial{};
    std::string m_screen;
    std::optional<ExitStatus> m_status;
};

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe(const termios& t) {
    return "iflag " + std::to_string(t.c_iflag) + " oflag " + std::to_string(t.c_oflag) +
           " cflag " + std::to_string(t.c_cflag) + " lflag " + std::to_string(t.c_lflag);
}

// "-" as OUT on a terminal: the result, bytes no terminal should be fed, is
// refused by its kind, and nothing is written or made.
TEST(Terminal, StandardOutputThereIsRefusedForEveryResult) {
    const struct {
        std::vector<std::string> args;
        const char* what;
    } cases[] = {
        {{"show", "--png", "-", "SCREEN.BIN"}, "a PNG"},
        {{"show", "--png", "-", "PICTURE.BMP"}, "a PNG"},
        {{"show", "--xb", "-", "SCREEN.BIN"}, "an XBin"},
        {{"show", "--sauce", "-", "SCREEN.BIN"}, "binary text"},
        {{"pack", "PICTURE.BMP", "-"}, "a run-length picture"},
        {{"pack", "SCREEN.BIN", "-"}, "a text screen image"},
        {{"pack", "--bare", "SCREEN.BIN", "-"}, "a bare screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back() + " " + c.what);
        const TempDir dir;
        dir.write("SCREEN.BIN", screen_bytes(2));
        BmpLayout picture;
        picture.width = 8;
        picture.height = 2;
        picture.pixels.assign(16, 1);
        dir.write("PICTURE.BMP", one_bit_bmp(picture));
        const std::vector<std::string> before = dir.names();
        TerminalRun run(dir, c.args);
        ASSERT_TRUE(run.started());
        const std::optional<ExitStatus> end = run.wait_end();
        ASSERT_TRUE(end.has_value()) << run.screen();
        EXPECT_EQ(end->code, 1);
        EXPECT_EQ(run.screen(), std::string("screenlift: standard output: not writing ") + c.what +
                                    " to a terminal\r\n");
        EXPECT_EQ(dir.names(), before);
    }
}

// With OPOST on the terminal turns every LF into CR LF; the tool's own line
// ends are CR LF, so on the screen they come out as CR CR LF. Undone here to
// compare with what the tool wrote.
std::string as_written(std::string screen) {
    std::string out;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        if (screen.compare(i, 3, "\r\r\n") == 0) {
            out += "\r\n";
            i += 2;
        } else {
            out += screen[i];
        }
    }
    return out;
}

// A picture whose BMP would pass 65535 bytes: the run fails with "Illegal
// function call" before any row is decoded.
void oversized_picture(const TempDir& dir) {
    Bytes picture;
    put_u16(picture, 16369);
    put_u16(picture, 32);
    dir.write("4MSC0001.BIN", picture);
    dir.write("HEADER.000", bmp_template());
}

// ---------------------------------------------------------------------------

TEST(Terminal, ClearsThenShowsTheEpisodeAndRowLinesWithoutAPrompt) {
    TempDir dir;
    dir.write("KEEN1.EXE", executable_with_screen(8000, 6000, screen_bytes(1)));
    dir.write("HEADER.000", bmp_template());
    dir.write("5MSC0001.BIN", run_length_picture(16, {{16}, {4, 12}, {8, 8}}));
    TerminalRun run(dir);
    ASSERT_TRUE(run.started());
    const termios at_start = run.initial_settings();
    const std::optional<ExitStatus> end = run.wait_end();
    ASSERT_TRUE(end) << "the run did not end: " << printable(run.screen());
    EXPECT_EQ(end->code, 0);
    const std::string screen = as_written(run.screen());

    const std::string start = std::string(kClear) + progress_lines(5);
    EXPECT_TRUE(screen.starts_with(start)) << printable(screen);
    // Each row line stands alone on a cleared screen; repaints that come too
    // fast may be left out, but the last one always shows, and the episode
    // lines go on below it.
    const std::string last_row = std::string(kClear) + "Writing row 3 \r\n";
    // Then, on standard error, the summary.
    const std::string summary =
        "screenlift: wrote 1 screen from the executables (the patch script lists 1 entry), 1 "
        "BMP picture and 0 text screens\r\n"
        "screenlift: executables missing: KEEN2.EXE, KEEN3.EXE, KEEN4E.EXE, KEEN5E.EXE, "
        "KEEN6.EXE\r\n";
    EXPECT_TRUE(screen.ends_with(last_row + "Looking for episode 6 data...\r\n" + summary))
        << printable(screen);
    for (std::size_t at = screen.find(" row "); at != std::string::npos;
         at = screen.find(" row ", at + 1)) {
        const std::size_t line =
            screen.rfind('\n', at) == std::string::npos ? 0 : screen.rfind('\n', at) + 1;
        EXPECT_EQ(screen.compare(line, kClear.size(), kClear), 0)
            << "a row line without a clear before it: " << printable(screen.substr(line, 40));
    }
    EXPECT_EQ(screen.find(kPrompt), std::string::npos);
    EXPECT_TRUE(same_settings(at_start, run.settings()));
}

// At its end on the terminal the run says what it did: what it wrote and
// what the patch script lists, the executables it did not find, the empty
// inputs it deleted, and the outputs it replaced that held other bytes (an
// edited screen), with what to do about an edit of each. An output written
// again with its own bytes is no news.
TEST(Terminal, SummaryTellsWhatTheRunDid) {
    TempDir dir;
    const Bytes picture = run_length_picture(16, {{16}, {4, 12}});
    dir.write("KEEN1.EXE", executable_with_screen(8000, 6000, screen_bytes(1)));
    dir.write("1SCREEN0.BIN", screen_bytes(7)); // an edit, lifted over again
    dir.write("KEEN2.EXE", Bytes{});
    dir.write("HEADER.000", bmp_template());
    dir.write("4MSC0001.BIN", picture);
    const std::optional<ReferenceBitmap> bmp = reference_bitmap(picture, 4, bmp_template(), {});
    ASSERT_TRUE(bmp);
    dir.write("4MSC0001.BMP", bmp->bmp); // as a run before left it
    dir.write("4MSC0000.BIN", text_screen_image(screen_bytes(2)));
    dir.write("4SCREEN0.BIN", screen_bytes(3));
    TerminalRun run(dir);
    ASSERT_TRUE(run.started());
    const std::optional<ExitStatus> end = run.wait_end();
    ASSERT_TRUE(end) << "the run did not end: " << printable(run.screen());
    EXPECT_EQ(end->code, 0);

    const std::string screen = as_written(run.screen());
    const std::string summary =
        "Looking for episode 6 data...\r\n"
        "screenlift: wrote 1 screen from the executables (the patch script lists 1 entry), 1 "
        "BMP picture and 1 text screen\r\n"
        "screenlift: executables missing: KEEN3.EXE, KEEN4E.EXE, KEEN5E.EXE, KEEN6.EXE\r\n"
        "screenlift: deleted, as they were empty: KEEN2.EXE\r\n"
        "screenlift: replaced 1SCREEN0.BIN, which held other bytes; the run lifts it anew from "
        "KEEN1.EXE each time, so an edit of it goes into the game through the patch script, "
        "not through another run\r\n"
        "screenlift: replaced 4SCREEN0.BIN, which held other bytes; the run makes it anew from "
        "4MSC0000.BIN, so pack an edit of it back (screenlift pack 4SCREEN0.BIN 4MSC0000.BIN) "
        "before a run\r\n";
    EXPECT_TRUE(screen.ends_with(summary)) << printable(screen);
}

TEST(Terminal, ReportThenPromptAndOneKeyEndsIt) {
    TempDir dir;
    oversized_picture(dir);
    TerminalRun run(dir);
    ASSERT_TRUE(run.started());
    const termios before = run.initial_settings();
    // Typed while the run goes on, before any prompt: a whole line and more.
    run.type("early\nkeys");

    ASSERT_TRUE(run.read_until(kPrompt)) << printable(run.screen());
    ASSERT_TRUE(run.read_until_key_wait()) << "the key wait keeps echo or lines on";
    // Past the pause, in which keys typed so far are dropped.
    ASSERT_TRUE(run.read_until_reading_keys()) << "the tool never waited for a key";
    EXPECT_TRUE(run.running()) << "keys typed before the prompt ended it";

    const std::size_t shown = run.screen().size();
    run.type("k");
    const std::optional<ExitStatus> end = run.wait_end();
    ASSERT_TRUE(end) << "one key did not end the prompt: " << printable(run.screen());
    EXPECT_EQ(end->code, 1);
    EXPECT_EQ(run.screen().substr(shown), "\r\r\n") << "the key must not show";
    EXPECT_TRUE(same_settings(before, run.settings()))
        << describe(before) << " became " << describe(run.settings());

    // The echo of the early keys may land anywhere before the prompt.
    std::string screen = as_written(run.screen());
    for (const std::string_view echoed : {"early\r\n", "keys"}) {
        if (const std::size_t at = screen.find(echoed); at != std::string::npos) {
            screen.erase(at, echoed.size());
        }
    }
    const Reports reports = parse_reports(screen);
    EXPECT_EQ(reports.before, std::string(kClear) + progress_lines(4)) << printable(screen);
    EXPECT_EQ(reports.messages, std::vector<std::string>{"Illegal function call"})
        << printable(screen);
    // On standard error the report names its file and stage, and the
    // summary follows it, before the prompt.
    EXPECT_EQ(reports.after,
              "screenlift: 4MSC0001.BIN: Illegal function call while converting episode 4's "
              "picture 1 to a BMP\r\n"
              "screenlift: before it failed, the run wrote 0 screens from the executables (the "
              "patch script lists 0 entries), 1 BMP picture and 0 text screens\r\n"
              "screenlift: executables missing: KEEN1.EXE, KEEN2.EXE, KEEN3.EXE, KEEN4E.EXE, "
              "KEEN5E.EXE, KEEN6.EXE\r\n\r\n" +
                  std::string(kPrompt) + "\r\n")
        << printable(screen);
}

struct EndingSignal {
    const char* label;
    int signal;
};

void PrintTo(const EndingSignal& s, std::ostream* out) {
    *out << s.label;
}

class TerminalSignal : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(TerminalSignal, DuringTheKeyWaitRestoresTheSettings) {
    TempDir dir;
    oversized_picture(dir);
    TerminalRun run(dir);
    ASSERT_TRUE(run.started());
    const termios before = run.initial_settings();
    ASSERT_TRUE(run.read_until(kPrompt)) << printable(run.screen());
    ASSERT_TRUE(run.read_until_key_wait()) << "the key wait changed nothing";
    ASSERT_TRUE(run.running());

    ASSERT_EQ(kill(run.pid(), GetParam().signal), 0);
    const std::optional<ExitStatus> end = run.wait_end();
    ASSERT_TRUE(end) << "the signal did not end the run";
    EXPECT_EQ(end->signal, GetParam().signal) << "exit code " << end->code;
    EXPECT_TRUE(same_settings(before, run.settings()))
        << describe(before) << " became " << describe(run.settings());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal,
                         ::testing::Values(EndingSignal{"Interrupt", SIGINT},
                                           EndingSignal{"Terminate", SIGTERM},
                                           EndingSignal{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<EndingSignal>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
} // namespace screenlift::testing
