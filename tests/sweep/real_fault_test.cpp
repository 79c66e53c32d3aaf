// Real failures of the host, met by the built tool: a file-size limit that
// makes the kernel refuse writes, files and a directory the user may not
// write, and a standard output that is closed or goes away early.

#include "tests/support/fixtures.h"
#include "tests/support/report_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBinary = SCREENLIFT_BINARY;
constexpr uid_t kUnprivileged = 65534; // the usual "nobody"

enum class Output { ToFile, Closed, AllClosed, HeadOneByte };

struct ChildOptions {
    Output output = Output::ToFile;
    std::optional<rlim_t> file_size_limit;
    bool unprivileged = false; // as root: run as kUnprivileged
};

struct ChildRun {
    int exit_status = -1; // -1 when it did not exit normally
    int signal = 0;
    std::string out;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Drops to the unprivileged user when running as root; false when that fails.
bool drop_privileges() {
    if (geteuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setgid(kUnprivileged) == 0 && setuid(kUnprivileged) == 0 &&
           geteuid() == kUnprivileged;
}

// Runs the tool in `directory`, standard input on /dev/null.
ChildRun run_tool(const fs::path& directory, const ChildOptions& options) {
    char out_name[] = "/tmp/screenlift-real-out-XXXXXX";
    const int out_fd = mkstemp(out_name);
    int pipe_fds[2] = {-1, -1};
    if (options.output == Output::HeadOneByte && pipe(pipe_fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDERR_FILENO);
        switch (options.output) {
        case Output::ToFile:
            dup2(out_fd, STDOUT_FILENO);
            break;
        case Output::Closed:
            close(STDOUT_FILENO);
            break;
        case Output::AllClosed:
            // Then the first files the tool opens would get these numbers.
            close(STDIN_FILENO);
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
            break;
        case Output::HeadOneByte:
            dup2(pipe_fds[1], STDOUT_FILENO);
            close(pipe_fds[0]);
            close(pipe_fds[1]);
            break;
        }
        close(out_fd);
        close(null_fd);
        // The tool must ignore these itself.
        std::signal(SIGXFSZ, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        if (options.file_size_limit) {
            const struct rlimit limit { *options.file_size_limit, *options.file_size_limit };
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(121);
            }
        }
        if (options.unprivileged && !drop_privileges()) {
            _exit(122);
        }
        if (chdir(directory.c_str()) != 0) {
            _exit(123);
        }
        execl(kBinary, kBinary, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (options.output == Output::HeadOneByte) {
        // As `| head -c 1`: one byte is read, then the reader is gone.
        close(pipe_fds[1]);
        char byte = 0;
        EXPECT_EQ(read(pipe_fds[0], &byte, 1), 1);
        close(pipe_fds[0]);
    }
    ChildRun run;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    close(out_fd);
    run.out = slurp(out_name);
    unlink(out_name);
    return run;
}

using Snapshot = Files;

// The console must end in exactly this one report; returns what came before.
std::string before_report(const std::string& console, const std::string& text) {
    const std::string head = "\r\n" + text + " in module SOURCE   at address ";
    const std::size_t whole = head.size() + 9 + 2;
    const std::size_t at = console.size() >= whole ? console.size() - whole : 0;
    const bool found = console.size() >= whole && console.compare(at, head.size(), head) == 0 &&
                       is_location(std::string_view(console).substr(at + head.size(), 9)) &&
                       console.ends_with("\r\n");
    EXPECT_TRUE(found) << "no report \"" << text << "\" at the end of:\n" << console;
    EXPECT_EQ(console.find(" in module "), console.rfind(" in module ")) << console;
    return found ? console.substr(0, at) : console;
}

std::string patch_entry(const std::string& number, const std::string& name) {
    return "%patchfile $" + number + " " + name + "\r\n \r\n";
}

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------
// A full disk, by a file-size limit: the kernel refuses the write that would
// pass it (EFBIG), or cuts it short, and the tool reports "Disk full".

struct FullDiskCase {
    const char* label;
    rlim_t limit;
    int episodes_looked_for; // progress lines before the report
    std::size_t patch_lines; // lines of a normal run's PATCH.PAT that must be there
    std::function<void(const TempDir&)> check;
};

void full_disk_fixture(const TempDir& dir) {
    dir.write("KEEN1.EXE", executable_with_screen(8000, 6000, screen_bytes(1)));
    dir.write("KEEN2.EXE", executable_with_screen(8000, 6100, screen_bytes(2)));
    dir.write("KEEN4E.EXE", executable_with_screen(104100, 100000, screen_bytes(4)));
    dir.write("HEADER.000", bmp_template());
    // 80 rows of 640 pixels: a BMP of 6462 bytes.
    std::vector<std::vector<std::uint16_t>> rows(80, std::vector<std::uint16_t>{100, 540});
    dir.write("4MSC0001.BIN", run_length_picture(640, rows));
}

void PrintTo(const FullDiskCase& c, std::ostream* out) {
    *out << c.label;
}

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, ReportsDiskFullAndKeepsThePatchLines) {
    const FullDiskCase& c = GetParam();
    TempDir normal;
    full_disk_fixture(normal);
    ASSERT_EQ(run_tool(normal.path(), ChildOptions{}).exit_status, 0);
    const std::string all_lines = text_of(normal.read("PATCH.PAT"));
    ASSERT_EQ(std::count(all_lines.begin(), all_lines.end(), '\n'), 6) << all_lines;
    std::size_t end = 0;
    for (std::size_t line = 0; line < c.patch_lines; ++line) {
        end = all_lines.find("\r\n", end) + 2;
    }

    TempDir dir;
    full_disk_fixture(dir);
    ChildOptions options;
    options.file_size_limit = c.limit;
    const ChildRun run = run_tool(dir.path(), options);
    ASSERT_EQ(run.signal, 0) << "the tool died by signal " << run.signal;
    EXPECT_EQ(run.exit_status, 1);
    const std::string before = before_report(run.out, "Disk full");
    EXPECT_TRUE(before.starts_with(progress_lines(c.episodes_looked_for))) << before;
    EXPECT_EQ(before.find("Looking for episode " + std::to_string(c.episodes_looked_for + 1)),
              std::string::npos)
        << before;
    ASSERT_TRUE(dir.exists("PATCH.PAT"));
    EXPECT_EQ(text_of(dir.read("PATCH.PAT")), all_lines.substr(0, end));
    c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Limits, FullDisk,
                         ::testing::Values(
                             // The first screen does not fit: 3000 of its bytes reach the disk.
                             FullDiskCase{"FirstScreenCutShort", 3000, 1, 0,
                                          [](const TempDir& dir) {
                                              const Bytes screen = screen_bytes(1);
                                              EXPECT_EQ(
                                                  dir.read("1SCREEN0.BIN"),
                                                  Bytes(screen.begin(), screen.begin() + 3000));
                                              EXPECT_FALSE(dir.exists("2SCREEN0.BIN"));
                                          }},
                             // The screens fit; extending the BMP to its size does not.
                             FullDiskCase{"BitmapDoesNotFit", 4096, 4, 6,
                                          [](const TempDir& dir) {
                                              EXPECT_EQ(dir.read("2SCREEN0.BIN"), screen_bytes(2));
                                              EXPECT_EQ(dir.read("4LOADING.BIN"), screen_bytes(4));
                                              EXPECT_EQ(dir.read("4MSC0001.BMP").size(), 62U);
                                              EXPECT_FALSE(dir.exists("TEMP.000"));
                                          }}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) {
                             return std::string(info.param.label);
                         });

// ---------------------------------------------------------------------------
// Files and a directory that the user may not write. Root may write anything,
// so as root the tool runs as an unprivileged user in a directory given to it.

struct ReadOnlyCase {
    const char* label;
    std::function<void(const TempDir&)> prepare; // files, modes
    std::optional<std::string> report;           // none: the run succeeds
    int episodes_looked_for;
    std::function<void(const TempDir&)> check;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) {
    *out << c.label;
}

class ReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

void give_away(const fs::path& path) {
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), kUnprivileged, kUnprivileged), 0) << path;
    }
}

void set_mode(const fs::path& path, mode_t mode) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// Whether the unprivileged user can run the tool in `directory` at all.
bool can_run_unprivileged(const fs::path& directory) {
    const pid_t child = fork();
    if (child == 0) {
        if (!drop_privileges()) {
            _exit(1);
        }
        _exit(access(kBinary, X_OK) == 0 && access(directory.c_str(), W_OK | X_OK) == 0 ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_P(ReadOnly, RefusedWritesAreReported) {
    const ReadOnlyCase& c = GetParam();
    TempDir dir;
    give_away(dir.path());
    if (!can_run_unprivileged(dir.path())) {
        GTEST_SKIP() << "cannot run the tool as an unprivileged user (uid " << kUnprivileged
                     << ") here, so a read-only file would not be refused";
    }
    c.prepare(dir);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        give_away(entry.path());
    }
    ChildOptions options;
    options.unprivileged = true;
    const ChildRun run = run_tool(dir.path(), options);
    set_mode(dir.path(), 0700); // so that the checks and the clean-up can look
    ASSERT_EQ(run.signal, 0);
    if (c.report) {
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(before_report(run.out, *c.report), progress_lines(c.episodes_looked_for));
    } else {
        EXPECT_EQ(run.exit_status, 0) << run.out;
        EXPECT_EQ(run.out.find(" in module "), std::string::npos) << run.out;
    }
    c.check(dir);
}

const Bytes kEmpty{};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnly,
    ::testing::Values(
        // The probe may not delete an empty file it may not write.
        ReadOnlyCase{"EmptyReadOnlyExecutable",
                     [](const TempDir& dir) {
                         dir.write("KEEN1.EXE", kEmpty);
                         set_mode(dir / "KEEN1.EXE", 0444);
                     },
                     "Path/File access error", 1,
                     [](const TempDir& dir) {
                         EXPECT_TRUE(dir.exists("KEEN1.EXE"));
                         EXPECT_TRUE(dir.exists("PATCH.PAT"));
                         EXPECT_EQ(dir.read("PATCH.PAT").size(), 0U);
                     }},
        // A read-only input is only read: the run goes through.
        ReadOnlyCase{"ReadOnlyInputs",
                     [](const TempDir& dir) {
                         dir.write("KEEN3.EXE",
                                   executable_with_screen(8000, 6000, screen_bytes(3)));
                         dir.write("HEADER.000", bmp_template());
                         dir.write("5MSC0002.BIN", run_length_picture(8, {{8}}));
                         dir.write("5MSC0003.BIN", text_screen_image(screen_bytes(9)));
                         for (const char* name :
                              {"KEEN3.EXE", "HEADER.000", "5MSC0002.BIN", "5MSC0003.BIN"}) {
                             set_mode(dir / name, 0444);
                         }
                     },
                     std::nullopt, 6,
                     [](const TempDir& dir) {
                         EXPECT_EQ(dir.read("3SCREEN0.BIN"), screen_bytes(3));
                         EXPECT_EQ(dir.read("5SCREEN3.BIN"), screen_bytes(9));
                         EXPECT_EQ(dir.read("5MSC0002.BMP").size(), 66U);
                         EXPECT_EQ(text_of(dir.read("PATCH.PAT")),
                                   patch_entry("1570", "3SCREEN0.BIN"));
                     }},
        // An older screen file that may not be written is not replaced.
        ReadOnlyCase{"ReadOnlyOutputFile",
                     [](const TempDir& dir) {
                         dir.write("KEEN2.EXE",
                                   executable_with_screen(8000, 6000, screen_bytes(2)));
                         dir.write("2SCREEN0.BIN", Bytes(10, 0x55));
                         set_mode(dir / "2SCREEN0.BIN", 0444);
                     },
                     "Path/File access error", 2,
                     [](const TempDir& dir) {
                         EXPECT_EQ(dir.read("2SCREEN0.BIN"), Bytes(10, 0x55));
                         EXPECT_EQ(dir.read("PATCH.PAT").size(), 0U);
                     }},
        ReadOnlyCase{
            "ReadOnlyPatchScript",
            [](const TempDir& dir) {
                dir.write("PATCH.PAT", std::string("old\r\n"));
                set_mode(dir / "PATCH.PAT", 0444);
            },
            "Path/File access error", 0,
            [](const TempDir& dir) { EXPECT_EQ(text_of(dir.read("PATCH.PAT")), "old\r\n"); }},
        // In a read-only directory the patch script cannot even be created.
        ReadOnlyCase{"ReadOnlyDirectory",
                     [](const TempDir& dir) {
                         dir.write("KEEN1.EXE",
                                   executable_with_screen(8000, 6000, screen_bytes(1)));
                         set_mode(dir.path(), 0555);
                     },
                     "Path/File access error", 0,
                     [](const TempDir& dir) {
                         EXPECT_EQ(dir.names(), std::vector<std::string>{"KEEN1.EXE"});
                     }},
        // With a writable patch script there, the screen file is the first
        // file that cannot be created.
        ReadOnlyCase{
            "ReadOnlyDirectoryWithPatchScript",
            [](const TempDir& dir) {
                dir.write("KEEN1.EXE", executable_with_screen(8000, 6000, screen_bytes(1)));
                dir.write("PATCH.PAT", std::string("old\r\n"));
                set_mode(dir.path(), 0555);
            },
            "Path/File access error", 1,
            [](const TempDir& dir) {
                EXPECT_EQ(dir.names(), (std::vector<std::string>{"KEEN1.EXE", "PATCH.PAT"}));
                EXPECT_EQ(dir.read("PATCH.PAT").size(), 0U);
            }}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) {
        return std::string(info.param.label);
    });

// ---------------------------------------------------------------------------
// Standard output closed, or a reader that takes one byte and goes: the files
// are those of a normal run.

void rich_fixture(const TempDir& dir) {
    dir.write("KEEN1.EXE", executable_with_screen(8000, 6000, screen_bytes(1)));
    dir.write("KEEN5E.EXE", executable_with_screen(104100, 100000, screen_bytes(5)));
    dir.write("HEADER.000", bmp_template());
    // Thousands of rows, so the progress lines fill the pipe many times over.
    std::vector<std::vector<std::uint16_t>> rows(6000, std::vector<std::uint16_t>{1});
    dir.write("4MSC0001.BIN", run_length_picture(1, rows));
    dir.write("6MSC0002.BIN", run_length_picture(24, {{3, 21}, {24}}));
    dir.write("6MSC0000.BIN", text_screen_image(screen_bytes(60)));
    dir.write("PATCH.PAT", std::string("old\r\n"));
}

struct OutputCase {
    const char* label;
    Output output;
};

void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.label;
}

class LostOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(LostOutput, LeavesTheFilesOfANormalRun) {
    TempDir normal;
    rich_fixture(normal);
    const ChildRun reference = run_tool(normal.path(), ChildOptions{});
    ASSERT_EQ(reference.exit_status, 0) << reference.out.substr(0, 500);
    ASSERT_GT(reference.out.size(), 200000U) << "too little output to fill a pipe";

    TempDir dir;
    rich_fixture(dir);
    ChildOptions options;
    options.output = GetParam().output;
    const ChildRun run = run_tool(dir.path(), options);
    EXPECT_EQ(run.signal, 0) << "the tool died by signal " << run.signal;
    EXPECT_EQ(run.exit_status, 0);
    const Snapshot expected = snapshot(normal.path());
    EXPECT_EQ(expected.size(), 12U); // the inputs and six files made
    EXPECT_TRUE(snapshot(dir.path()) == expected);
}

INSTANTIATE_TEST_SUITE_P(Ways, LostOutput,
                         ::testing::Values(OutputCase{"Closed", Output::Closed},
                                           OutputCase{"AllStandardClosed", Output::AllClosed},
                                           OutputCase{"HeadOneByte", Output::HeadOneByte}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
} // namespace screenlift::testing
