// The dry run: the whole run on the directory as it is, with every change
// kept in memory. Under strace it writes no file, creates, cuts, renames or
// deletes none, opens none for writing and takes no lock; it leaves the
// directory as it was; and the list it prints is what a real run then does
// there, file by file, on the cross-check's generated directories, with the
// same exit status, report and standard error.

#include "tests/support/fixtures.h"
#include "tests/support/report_text.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBinary = SCREENLIFT_BINARY;
constexpr const char* kStrace = "/usr/bin/strace";
constexpr int kTimeoutMs = 120000;

// Every entry of a directory: a file's bytes, or a link's "-> target", or
// "(other)".
using Contents = std::map<std::string, std::string>;

Contents contents(const fs::path& directory) {
    Contents out;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            out[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            out[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            out[name] = "(other)";
        }
    }
    return out;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a real run did, in the dry run's words, one line a file that it
// created, changed or deleted; the files it left as they were are not
// known from outside, so those lines of the dry run are checked apart.
std::string what_changed(const Contents& before, const Contents& after) {
    std::map<std::string, std::string> lines;
    for (const auto& [name, bytes] : after) {
        const auto old = before.find(name);
        if (old == before.end()) {
            lines[name] = "create " + name + " (" + std::to_string(bytes.size()) + " bytes)";
        } else if (old->second != bytes) {
            lines[name] = "change " + name + " (" + std::to_string(old->second.size()) +
                          " bytes, then " + std::to_string(bytes.size()) + ")";
        }
    }
    for (const auto& [name, bytes] : before) {
        if (!after.contains(name)) {
            lines[name] = "delete " + name + " (" +
                          (bytes.starts_with("-> ") ? std::string("a symbolic link")
                                                    : std::to_string(bytes.size()) + " bytes") +
                          ")";
        }
    }
    std::string text;
    for (const auto& [name, line] : lines) {
        text += line + "\n";
    }
    return text;
}

struct DryRun {
    BinaryRun run;
    std::string changes;                // its create, change and delete lines
    std::vector<std::string> same;      // the names it would leave as they were
    std::vector<std::string> failures;  // its "fail" lines, without the word
    std::vector<std::string> forbidden; // system calls that change a file
};

// The system calls that would change a file: any write but to standard
// output or error, a file opened for writing or created, a cut, a rename, a
// deletion, a link made, a lock for writing.
std::vector<std::string> forbidden_calls(const std::string& trace) {
    static const std::regex changing(
        R"((^|\s)(unlink|unlinkat|rename|renameat|renameat2|creat|truncate|ftruncate|link|linkat|symlink|symlinkat|mkdir|mkdirat|rmdir|flock)\()");
    static const std::regex open_call(R"((^|\s)(open|openat|openat2)\((.*)\))");
    static const std::regex write_call(R"((^|\s)(write|pwrite64|writev|pwritev|pwritev2)\((\d+),)");
    std::vector<std::string> found;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, changing)) {
            found.push_back(line);
        } else if (std::regex_search(line, match, open_call)) {
            const std::string flags = match[3];
            if (flags.find("O_WRONLY") != std::string::npos ||
                flags.find("O_RDWR") != std::string::npos ||
                flags.find("O_CREAT") != std::string::npos ||
                flags.find("O_TRUNC") != std::string::npos) {
                found.push_back(line);
            }
        } else if (std::regex_search(line, match, write_call)) {
            const std::string fd = match[3];
            if (fd != "1" && fd != "2") {
                found.push_back(line);
            }
        }
    }
    return found;
}

// The dry run in `directory`, under strace into `trace` when `traced`.
DryRun dry_run_in(const fs::path& directory, const fs::path& trace, bool traced) {
    const std::string calls =
        "trace=open,openat,openat2,creat,write,pwrite64,writev,pwritev,pwritev2,unlink,"
        "unlinkat,rename,renameat,renameat2,truncate,ftruncate,link,linkat,symlink,symlinkat,"
        "mkdir,mkdirat,rmdir,flock";
    RunOptions options = other_program(
        kStrace, {"-f", "-qq", "-o", trace.string(), "-e", calls, kBinary, "--dry-run"});
    if (!traced) {
        options = with_args({"--dry-run"});
    }
    options.timeout_ms = kTimeoutMs;
    DryRun dry;
    dry.run = run_binary(directory, options);
    std::istringstream lines(dry.run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("same   ")) {
            dry.same.push_back(line.substr(7, line.find(" (") - 7));
        } else if (line.starts_with("fail   ")) {
            dry.failures.push_back(line.substr(7));
        } else {
            dry.changes += line + "\n";
        }
    }
    if (traced) {
        dry.forbidden = forbidden_calls(read_text(trace));
    }
    return dry;
}

// The report lines of a run's console.
std::vector<std::string> report_lines(const std::string& console) {
    std::vector<std::string> reports;
    for (std::size_t at = 0; at < console.size();) {
        const std::size_t end = std::min(console.find("\r\n", at), console.size());
        const std::string line = console.substr(at, end - at);
        if (line.find(" in module SOURCE   at address ") != std::string::npos) {
            reports.push_back(line);
        }
        at = end + 2;
    }
    return reports;
}

// Whether strace can trace the tool here (not, for one, under the leak
// checker, which stops a traced process).
bool strace_can_trace() {
    if (!fs::exists(kStrace)) {
        return false;
    }
    const TempDir dir;
    const BinaryRun run = run_binary(
        dir.path(), other_program(kStrace, {"-f", "-qq", "-o", "/dev/null", kBinary, "--version"}));
    return run.exit_status == 0;
}

// The cross-check's directories, made by its own generator.
std::vector<fs::path> generated_directories(const fs::path& root, int count) {
    const BinaryRun made =
        run_binary(root, other_program("/usr/bin/python3", {COMPARE_RUNS, "--make", root.string(),
                                                            "--count", std::to_string(count)}));
    EXPECT_EQ(made.exit_status, 0) << made.err;
    std::vector<fs::path> places;
    for (int seed = 1; seed <= count; ++seed) {
        places.push_back(root / ("seed-" + std::to_string(seed)));
    }
    return places;
}

TEST(DryRun, ChangesNothingAndListsWhatARunThenDoes) {
    // Without strace (under the leak checker) the rest still holds.
    const bool traced = strace_can_trace();
    TempDir root;
    TempDir traces;
    int with_failure = 0;
    int with_changes = 0;
    for (const fs::path& place : generated_directories(root.path(), 60)) {
        SCOPED_TRACE(place.filename().string());
        const Contents before = contents(place);
        const DryRun dry = dry_run_in(place, traces / "trace", traced);
        ASSERT_FALSE(dry.run.timed_out);
        EXPECT_TRUE(dry.forbidden.empty()) << dry.forbidden.front();
        EXPECT_EQ(contents(place), before) << "the dry run changed the directory";

        RunOptions real_options;
        real_options.timeout_ms = kTimeoutMs;
        const BinaryRun real = run_binary(place, real_options);
        const Contents after = contents(place);
        EXPECT_EQ(dry.run.exit_status, real.exit_status) << describe(real);
        EXPECT_EQ(dry.changes, what_changed(before, after)) << dry.run.out;
        for (const std::string& name : dry.same) {
            EXPECT_TRUE(before.contains(name) && after.contains(name) &&
                        before.at(name) == after.at(name))
                << name << " is not as it was";
        }
        // The report the run would give, and its line on standard error.
        EXPECT_EQ(dry.failures, report_lines(real.out)) << real.out;
        EXPECT_EQ(dry.run.err, real.err);
        with_failure += real.exit_status != 0 ? 1 : 0;
        with_changes += dry.changes.empty() ? 0 : 1;
    }
    // The directories hold both kinds of run.
    EXPECT_GT(with_failure, 0);
    EXPECT_GT(with_changes, 30);
}

// The trace shows what a real run changes, so that its silence about the
// dry run means something.
TEST(DryRun, TheTraceSeesARealRunsChanges) {
    if (!strace_can_trace()) {
        GTEST_SKIP() << "strace cannot trace the tool here";
    }
    TempDir dir;
    TempDir traces;
    dir.write("KEEN1.EXE", executable_with_screen(9000, 6100, screen_bytes(1)));
    dir.write("KEEN2.EXE", Bytes{});
    RunOptions options =
        other_program(kStrace, {"-f", "-qq", "-o", (traces / "trace").string(), kBinary});
    options.timeout_ms = kTimeoutMs;
    const BinaryRun run = run_binary(dir.path(), options);
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    const std::vector<std::string> changes = forbidden_calls(read_text(traces / "trace"));
    const auto has = [&](const std::string& call) {
        return std::any_of(changes.begin(), changes.end(), [&](const std::string& line) {
            return line.find(call) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("O_CREAT")) << "creating 1SCREEN0.BIN";
    EXPECT_TRUE(has("unlink")) << "deleting the empty KEEN2.EXE";
    EXPECT_TRUE(has("flock(")) << "locking the directory";
    EXPECT_TRUE(has("write(") || has("pwrite64(")) << "writing the screen";
}

// One line a file, sorted by name: what would be created and changed with
// the sizes, what would stay byte for byte, what deleted; in the directory
// -C names, and nothing touched there.
TEST(DryRun, ListsEachFileItWouldTouch) {
    TempDir root;
    const fs::path game = root / "game";
    fs::create_directory(game);
    const auto put = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(game / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    put("KEEN1.EXE", executable_with_screen(9000, 6100, screen_bytes(1)));
    put("1SCREEN0.BIN", screen_bytes(1)); // as the run lifts it
    put("KEEN2.EXE", {});
    put("PATCH.PAT", Bytes{'o', 'l', 'd'});
    put("4MSC0000.BIN", text_screen_image(screen_bytes(2)));
    const Contents before = contents(game);
    for (const char* option : {"-n", "--dry-run"}) {
        SCOPED_TRACE(option);
        const BinaryRun run = run_binary(root.path(), with_args({"-C", "game", option}));
        EXPECT_EQ(run.exit_status, 0) << describe(run);
        EXPECT_EQ(run.out, "same   1SCREEN0.BIN (4000 bytes, unchanged)\n"
                           "create 4SCREEN0.BIN (4000 bytes)\n"
                           "delete KEEN2.EXE (0 bytes)\n"
                           "change PATCH.PAT (3 bytes, then 34)\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(contents(game), before);
    }
}

// A run that would fail: the list of what it would have done by then, the
// report it would give, its line on standard error, and its exit status.
TEST(DryRun, TellsTheFailureARunWouldMeet) {
    TempDir dir;
    dir.write("KEEN1.EXE", executable_with_screen(9000, 6100, screen_bytes(1)));
    fs::create_directory(dir / "4LOADING.BIN");
    dir.write("KEEN4E.EXE", executable_with_screen(104200, 100020, screen_bytes(4)));
    const BinaryRun run = run_binary(dir.path(), with_args({"-n"}));
    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_EQ(mask_locations(run.out),
              "create 1SCREEN0.BIN (4000 bytes)\n"
              "create PATCH.PAT (34 bytes)\n"
              "fail   Path/File access error in module SOURCE   at address HHHH:HHHH\n");
    EXPECT_EQ(run.err,
              "screenlift: 4LOADING.BIN: Path/File access error (a directory) while lifting "
              "episode 4's screen from its executable\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"4LOADING.BIN", "KEEN1.EXE", "KEEN4E.EXE"}));
}

// The list is the dry run's result: one that standard output does not take
// is a failure, told as every command tells it.
TEST(DryRun, AListNotWrittenIsAFailure) {
    TempDir dir;
    dir.write("KEEN1.EXE", executable_with_screen(9000, 6100, screen_bytes(1)));
    const Files before = dir.files();
    RunOptions options = with_output(Output::FullMedium);
    options.args = {"--dry-run"};
    const BinaryRun run = run_binary(dir.path(), options);
    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_EQ(run.err, "screenlift: write error: No space left on device\n");
    EXPECT_EQ(dir.files(), before);
}

} // namespace
} // namespace screenlift::testing
