// The built tool as a process among others: stopped by a signal at many
// points, killed outright, run twice at once in one directory, reporting
// where the user sees it, and told where to run with -C.

#include "tests/support/fixtures.h"
#include "tests/support/report_text.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBinary = SCREENLIFT_BINARY;
constexpr const char* kStrace = "/usr/bin/strace";
constexpr int kTimeoutMs = 60000; // far beyond a run; only a hang reaches it

using Contents = std::map<std::string, std::string>;

// Every entry of a directory: the patch script's text as it is, for any
// other file its size and a digest of its bytes (so that a failure prints
// briefly), "/" for a directory.
Contents contents(const fs::path& directory) {
    Contents out;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file()) {
            out[name] = "/";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (name == "PATCH.PAT") {
            out[name] = bytes;
            continue;
        }
        std::uint64_t digest = 14695981039346656037ULL;
        for (const char c : bytes) {
            digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        out[name] = std::to_string(bytes.size()) + " bytes, digest " + std::to_string(digest);
    }
    return out;
}

// Screens for episodes 1, 2 and 4, a picture and a text screen image of
// episode 4, a template, an empty executable (deleted by its probe) and an
// old patch script.
void lay_out_game(const TempDir& dir) {
    dir.write("KEEN1.EXE", executable_with_screen(9000, 6100, screen_bytes(1)));
    dir.write("KEEN2.EXE", executable_with_screen(7000, 6000, screen_bytes(2)));
    dir.write("KEEN3.EXE", Bytes{});
    dir.write("KEEN4E.EXE", executable_with_screen(104200, 100020, screen_bytes(4)));
    dir.write("HEADER.000", bmp_template());
    dir.write("4MSC0001.BIN", run_length_picture(20, {{3, 5, 12}, {20}, {0, 7, 13}}));
    dir.write("4MSC0000.BIN", text_screen_image(screen_bytes(9)));
    dir.write("PATCH.PAT", "%patchfile $1 OLD.BIN\r\n \r\n");
}

struct Reference {
    BinaryRun run;
    Contents after;
};

const Reference& reference() {
    static const Reference made_once = [] {
        TempDir dir;
        lay_out_game(dir);
        Reference made{run_binary(dir.path()), {}};
        made.after = contents(dir.path());
        return made;
    }();
    return made_once;
}

const char* const kScreenFiles[] = {"1SCREEN0.BIN", "2SCREEN0.BIN", "4LOADING.BIN"};

// What a run that was stopped or killed must have kept: every screen file
// written in full is listed in the patch script and has its episode line in
// the log, a BMP written in full has its last row line there, and nothing
// was deleted but the empty executable.
void check_kept_work(const TempDir& dir, const std::string& log, bool listed_too) {
    const Contents after = contents(dir.path());
    const Contents& done = reference().after;
    const auto patch = after.find("PATCH.PAT");
    for (const char* name : kScreenFiles) {
        const auto file = after.find(name);
        if (file == after.end() || file->second != done.at(name)) {
            continue;
        }
        const std::string episode = std::string(name).substr(0, 1);
        EXPECT_NE(log.find("Looking for episode " + episode + " data...\r\n"), std::string::npos)
            << name << " is written but its episode line is not in the log:\n"
            << log;
        if (listed_too) {
            EXPECT_TRUE(patch != after.end() &&
                        patch->second.find(std::string(" ") + name + "\r\n") != std::string::npos)
                << name << " is written but not listed";
        }
    }
    const auto bmp = after.find("4MSC0001.BMP");
    if (bmp != after.end() && bmp->second == done.at("4MSC0001.BMP")) {
        EXPECT_NE(log.find("Writing row 3 \r\n"), std::string::npos) << log;
    }
    for (const char* name :
         {"KEEN1.EXE", "KEEN2.EXE", "KEEN4E.EXE", "HEADER.000", "4MSC0001.BIN", "4MSC0000.BIN"}) {
        EXPECT_TRUE(after.contains(name)) << name << " is gone";
    }
}

// How many files a normal run opens, as strace counts them; 0 where strace
// cannot trace here.
int count_opens() {
    TempDir dir;
    lay_out_game(dir);
    const fs::path trace = dir / "trace.txt";
    const BinaryRun run = run_binary(
        dir.path(),
        other_program(kStrace, {"-f", "-qq", "-e", "trace=openat", "-o", trace.string(), kBinary}));
    if (run.exit_status != 0) {
        return 0;
    }
    std::ifstream in(trace);
    int opens = 0;
    for (std::string line; std::getline(in, line);) {
        opens += line.find("openat(") != std::string::npos ? 1 : 0;
    }
    return opens;
}

// ---------------------------------------------------------------------------
// A signal at every file the run opens (strace delivers it as the open is
// made): the run stops there, keeps its work and ends by the signal.

class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, AtEveryOpenTheWorkIsKept) {
    const int signal_number = GetParam();
    static const int opens = count_opens();
    if (opens == 0) {
        GTEST_SKIP() << "strace cannot trace the tool here";
    }
    const char* name = signal_number == SIGKILL ? "SIGKILL" : sigabbrev_np(signal_number);
    for (int nth = 1; nth <= opens; ++nth) {
        SCOPED_TRACE("SIG" + std::string(name) + " at open " + std::to_string(nth));
        TempDir dir;
        lay_out_game(dir);
        RunOptions options =
            other_program(kStrace, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=openat", "-e",
                                    "inject=openat:signal=" + std::to_string(signal_number) +
                                        ":when=" + std::to_string(nth),
                                    kBinary});
        options.timeout_ms = kTimeoutMs;
        const BinaryRun run = run_binary(dir.path(), options);
        EXPECT_EQ(run.signal, signal_number) << describe(run);
        EXPECT_EQ(run.out.find(" in module "), std::string::npos) << describe(run);
        EXPECT_TRUE(reference().run.out.starts_with(run.out)) << describe(run);
        // A process killed outright writes nothing more, so only what the
        // log held already counts; the patch script's lines were buffered.
        check_kept_work(dir, run.out, signal_number != SIGKILL);
        EXPECT_FALSE(dir.exists("TEMP.000"));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const auto& info) {
                             return info.param == SIGKILL ? std::string("KILL")
                                                          : std::string(sigabbrev_np(info.param));
                         });

// ---------------------------------------------------------------------------
// One run at a time in a directory.

using Child = StartedBinary;

Child start(const fs::path& directory) {
    return start_binary(directory);
}

struct Finished {
    int exit_status = -1; // -1 when a signal ended it
    int signal = 0;
    std::string err; // the rest of its standard error
};

Finished finish(const Child& child) {
    Finished done;
    char buffer[256];
    for (ssize_t got; (got = read(child.error_pipe, buffer, sizeof buffer)) > 0;) {
        done.err.append(buffer, static_cast<std::size_t>(got));
    }
    close(child.error_pipe);
    int status = 0;
    waitpid(child.pid, &status, 0);
    done.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    done.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return done;
}

const std::string kWaiting =
    "screenlift: another run is at work in this directory; waiting for it to end\n";

// The directory locked as a run locks it, and a run started there that has
// said it waits.
struct WaitingRun {
    int held = -1; // the lock's handle
    Child child;
    std::string said;
};

WaitingRun start_waiting(const TempDir& dir) {
    WaitingRun waiting;
    // Close-on-exec: a child that kept it would hold the lock itself.
    waiting.held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(waiting.held, 0);
    EXPECT_EQ(flock(waiting.held, LOCK_EX), 0);
    waiting.child = start(dir.path());
    while (waiting.said.size() < kWaiting.size()) {
        pollfd ready{waiting.child.error_pipe, POLLIN, 0};
        char buffer[256];
        if (poll(&ready, 1, kTimeoutMs) != 1) {
            ADD_FAILURE() << "no word of waiting";
            break;
        }
        const ssize_t got = read(waiting.child.error_pipe, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        waiting.said.append(buffer, static_cast<std::size_t>(got));
    }
    return waiting;
}

// Runs started together in one directory, many times: each one ends well,
// and the directory is as after one run (a second run in sequence changes
// nothing more).
TEST(OneRunAtATime, RunsStartedTogetherEndAsOneAfterTheOther) {
    constexpr int kTrials = 60;
    constexpr int kRuns = 4;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempDir dir;
        lay_out_game(dir);
        std::vector<Child> children;
        children.reserve(kRuns);
        for (int i = 0; i < kRuns; ++i) {
            children.push_back(start(dir.path()));
        }
        for (const Child& child : children) {
            const Finished done = finish(child);
            EXPECT_EQ(done.exit_status, 0) << done.err;
        }
        ASSERT_EQ(contents(dir.path()), reference().after);
    }
}

// A run in a directory another run holds waits, says so on standard error,
// touches nothing meanwhile, and runs when the other one is done.
TEST(OneRunAtATime, SecondRunWaitsForTheLock) {
    TempDir dir;
    lay_out_game(dir);
    const Contents before = contents(dir.path());
    const WaitingRun waiting = start_waiting(dir);
    EXPECT_EQ(waiting.said, kWaiting);
    EXPECT_EQ(contents(dir.path()), before);

    close(waiting.held); // releases the lock
    const Finished done = finish(waiting.child);
    EXPECT_EQ(done.exit_status, 0) << done.err;
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(contents(dir.path()), reference().after);
}

// Ctrl-C while waiting for the lock ends the run by the signal, with
// nothing done.
TEST(OneRunAtATime, SignalWhileWaitingEndsTheRun) {
    TempDir dir;
    lay_out_game(dir);
    const Contents before = contents(dir.path());
    const WaitingRun waiting = start_waiting(dir);
    kill(waiting.child.pid, SIGINT);
    const Finished done = finish(waiting.child);
    EXPECT_EQ(done.signal, SIGINT) << done.err;
    EXPECT_EQ(contents(dir.path()), before);
    close(waiting.held);
}

// ---------------------------------------------------------------------------
// The report where the user sees it: with standard output redirected,
// closed or on a full medium, it is also one line on standard error, unless
// standard error is the same file.

struct ReportCase {
    const char* label;
    Output output;
    bool on_error;
};

const ReportCase kReportCases[] = {
    {"ToAFile", Output::ToFile, true},
    {"ToAFullMedium", Output::FullMedium, true},
    {"ToNothing", Output::Nothing, true},
    {"Closed", Output::Closed, true},
    {"ErrorToTheSameFile", Output::WithError, false},
};

class ReportOnError : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportOnError, ReachesTheUser) {
    const ReportCase& c = GetParam();
    TempDir dir;
    lay_out_game(dir);
    fs::remove(dir / "PATCH.PAT");
    fs::create_directory(dir / "PATCH.PAT");
    const BinaryRun run = run_binary(dir.path(), with_output(c.output));

    EXPECT_EQ(run.exit_status, 1) << describe(run);
    const std::string line =
        "screenlift: PATCH.PAT: Path/File access error (a directory) while opening the patch "
        "script\n";
    if (c.output == Output::ToFile || c.output == Output::WithError) {
        EXPECT_EQ(mask_locations(run.out), masked_report("Path/File access error"));
    }
    EXPECT_EQ(run.err, c.on_error ? line : "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ReportOnError, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Under a memory limit (ulimit -v, a container) the run that cannot get the
// memory it needs ends with the report "Out of memory" and exit status 1,
// keeping the patch script's lines written so far; it never aborts. Limits
// at which even a run in an empty directory cannot start are left out: there
// the process dies before the tool is reached.

TEST(MemoryLimit, RunOutOfMemoryEndsWithTheReport) {
    const auto lay_out = [](const TempDir& dir) {
        dir.write("KEEN1.EXE", executable_with_screen(300000, 60000, screen_bytes(1)));
        dir.write("KEEN4E.EXE", executable_with_screen(300000, 120000, screen_bytes(4)));
        dir.write("HEADER.000", bmp_template());
        std::vector<std::vector<std::uint16_t>> rows;
        for (std::uint16_t row = 0; row < 200; ++row) {
            rows.push_back({static_cast<std::uint16_t>(row % 50), 30,
                            static_cast<std::uint16_t>(290 - row % 50)});
        }
        dir.write("4MSC0001.BIN", run_length_picture(320, rows));
    };
    TempDir unlimited;
    lay_out(unlimited);
    const BinaryRun full = run_binary(unlimited.path());
    ASSERT_EQ(full.exit_status, 0) << describe(full);
    const Bytes& entries = full.files.at("PATCH.PAT");

    int reported = 0;
    int started_at_all = 0;
    for (std::uint64_t limit = std::uint64_t{1} << 20; limit <= std::uint64_t{8} << 20;
         limit += std::uint64_t{32} << 10) {
        SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KiB");
        TempDir empty;
        const BinaryRun started = run_binary(empty.path(), with_memory_limit(limit));
        const bool ran = started.exit_status == 0 && started.out == progress_lines(6);
        const bool short_of_memory =
            started.exit_status == 1 &&
            parse_reports(started.out).messages == std::vector<std::string>{"Out of memory"};
        if (!ran && !short_of_memory) {
            continue;
        }
        ++started_at_all;
        TempDir dir;
        lay_out(dir);
        const BinaryRun run = run_binary(dir.path(), with_memory_limit(limit));
        ASSERT_EQ(run.signal, 0) << describe(run);
        if (run.exit_status == 0) {
            EXPECT_EQ(run.out, full.out);
            EXPECT_EQ(run.files, full.files);
            break;
        }
        ++reported;
        EXPECT_EQ(run.exit_status, 1) << describe(run);
        const Reports reports = parse_reports(run.out);
        EXPECT_EQ(reports.messages, std::vector<std::string>{"Out of memory"}) << describe(run);
        EXPECT_TRUE(full.out.starts_with(reports.before)) << describe(run);
        if (const auto patch = run.files.find("PATCH.PAT"); patch != run.files.end()) {
            EXPECT_TRUE(std::equal(patch->second.begin(), patch->second.end(), entries.begin(),
                                   entries.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                         patch->second.size(), entries.size()))) &&
                        patch->second.size() <= entries.size());
        }
    }
    if (started_at_all == 0) {
        GTEST_SKIP() << "the tool does not start under any limit up to 8 MiB (a sanitizer build "
                        "reserves far more address space)";
    }
    EXPECT_GT(reported, 0) << "no limit left the run short of memory";
}

// ---------------------------------------------------------------------------
// A picture converted without a proper template: one line on standard
// error, once however many pictures; files, output and status as they were.

TEST(TemplateWarning, MissingOrShortTemplateIsTold) {
    const std::string note =
        "screenlift: the BMP files have no proper header: HEADER.000 is missing or shorter "
        "than 62 bytes; put the first 62 bytes of a 1-bit BMP file there and run again\n";
    struct Case {
        const char* label;
        int template_bytes; // -1: absent
        bool picture;
        bool told;
    };
    constexpr Case kCases[] = {
        {"absent", -1, true, true},
        {"61 bytes", 61, true, true},
        {"62 bytes", 62, true, false},
        {"absent, no picture", -1, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // An input that needs no template, so that the run finds one.
        dir.write("4MSC0000.BIN", text_screen_image(screen_bytes(3)));
        if (c.picture) {
            dir.write("4MSC0001.BIN", run_length_picture(20, {{3, 5, 12}, {20}}));
            dir.write("5MSC0002.BIN", run_length_picture(8, {{8}}));
        }
        if (c.template_bytes >= 0) {
            Bytes header = bmp_template();
            header.resize(static_cast<std::size_t>(c.template_bytes));
            dir.write("HEADER.000", header);
        }
        const BinaryRun run = run_binary(dir.path());
        EXPECT_EQ(run.exit_status, 0) << describe(run);
        EXPECT_EQ(run.err, c.told ? note : "");
        EXPECT_TRUE(run.out.starts_with("Looking for episode 1 data...\r\n")) << run.out;
    }
}

// ---------------------------------------------------------------------------
// -C DIR runs in DIR exactly as a run started there; a DIR it cannot change
// to is named on standard error, and nothing is touched.

TEST(ChangeDirectory, RunsThereAsARunStartedThere) {
    for (const bool joined : {false, true}) {
        SCOPED_TRACE(joined ? "-CDIR" : "-C DIR");
        TempDir elsewhere;
        elsewhere.write("KEEN1.EXE", Bytes{});
        TempDir dir;
        lay_out_game(dir);
        const BinaryRun run =
            run_binary(elsewhere.path(),
                       with_args(joined ? std::vector<std::string>{"-C" + dir.path().string()}
                                        : std::vector<std::string>{"-C", dir.path().string()}));
        EXPECT_EQ(run.exit_status, 0) << describe(run);
        EXPECT_EQ(run.out, reference().run.out);
        EXPECT_EQ(contents(dir.path()), reference().after);
        EXPECT_EQ(elsewhere.names(), std::vector<std::string>{"KEEN1.EXE"});
    }
}

// A run that found none of its inputs names the directory it looked in as
// the options gave it, each -C taken from where the one before led.
TEST(ChangeDirectory, AWrongDirectoryIsNamed) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"none", {"-C", "."}, "."},
        {"one", {"-C", "game"}, "game"},
        {"two", {"-C", "game", "-Cdeeper"}, "game/deeper"},
        {"an absolute one last", {"-C", "game", "-C", "ABSOLUTE"}, "ABSOLUTE"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        fs::create_directories(dir / "game" / "deeper");
        dir.write("README.TXT", Bytes{'x'});
        const std::string absolute = (dir / "game" / "deeper").string();
        for (std::string* text : {&c.args.back(), &c.named}) {
            if (*text == "ABSOLUTE") {
                *text = absolute;
            }
        }
        const BinaryRun run = run_binary(dir.path(), with_args(c.args));
        EXPECT_EQ(run.exit_status, 0) << describe(run);
        EXPECT_EQ(run.out, progress_lines(6));
        EXPECT_EQ(run.err, none_found_line(c.named));
    }
}

TEST(ChangeDirectory, ADirectoryItCannotChangeToIsNamed) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
        std::string err; // the whole of it, or a line before the usage
    };
    const std::vector<Case> cases = {
        {"missing", {"-C", "nothere"}, 1, "screenlift: nothere: No such file or directory\n"},
        {"a file", {"-C", "KEEN1.EXE"}, 1, "screenlift: KEEN1.EXE: Not a directory\n"},
        {"no directory given", {"-C"}, 2, "screenlift: -C needs DIR\n"},
        // A word of its own after -C is a directory inside it.
        {"another argument after it",
         {"-C", ".", "extra"},
         2,
         "screenlift: unknown command \"extra\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        lay_out_game(dir);
        const Contents before = contents(dir.path());
        const BinaryRun run = run_binary(dir.path(), with_args(c.args));
        EXPECT_EQ(run.exit_status, c.status) << describe(run);
        EXPECT_EQ(run.out, "");
        if (c.status == 2) {
            EXPECT_TRUE(run.err.starts_with(c.err + "usage: screenlift [-C DIR] [-n | --dry-run]"))
                << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(contents(dir.path()), before);
    }
}

} // namespace
} // namespace screenlift::testing
