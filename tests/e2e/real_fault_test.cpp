// Real failures of the host, met by the built tool: a file-size limit that
// makes the kernel refuse writes, and files and a directory the user may not
// write. (A standard output that is closed or goes away early is in
// tests/e2e/run_test.cpp.)

#include "tests/support/fixtures.h"
#include "tests/support/privileges.h"
#include "tests/support/report_text.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

// The console must end in exactly this one report; returns what came before.
std::string before_report(const std::string& console, const std::string& text) {
    const Reports reports = parse_reports(console);
    EXPECT_TRUE(reports.messages == std::vector<std::string>{text} && reports.after.empty())
        << "no report \"" << text << "\" alone at the end of:\n"
        << console;
    return reports.before;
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
    std::uint64_t limit;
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
    ASSERT_EQ(run_binary(normal.path()).exit_status, 0);
    const std::string all_lines = text_of(normal.read("PATCH.PAT"));
    ASSERT_EQ(std::count(all_lines.begin(), all_lines.end(), '\n'), 6) << all_lines;
    std::size_t end = 0;
    for (std::size_t line = 0; line < c.patch_lines; ++line) {
        end = all_lines.find("\r\n", end) + 2;
    }

    TempDir dir;
    full_disk_fixture(dir);
    const BinaryRun run = run_binary(dir.path(), with_file_size_limit(c.limit));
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
// so as root the tool runs as an ordinary user in a directory given to it.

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

void set_mode(const fs::path& path, mode_t mode) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

TEST_P(ReadOnly, RefusedWritesAreReported) {
    const ReadOnlyCase& c = GetParam();
    TempDir dir;
    if (!can_run_unprivileged(dir.path(), SCREENLIFT_BINARY)) {
        GTEST_SKIP() << "cannot run the tool as an unprivileged user (uid " << kUnprivilegedUser
                     << ") here, so a read-only file would not be refused";
    }
    c.prepare(dir);
    const BinaryRun run = run_binary(dir.path(), as_user(User::Unprivileged));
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

} // namespace
} // namespace screenlift::testing
