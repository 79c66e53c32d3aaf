// Memory that runs out at each allocation of a whole run in turn, for good
// from there on, as under a memory limit: the run ends with the one report
// "Out of memory" (made without memory), exit status 1, every file closed,
// the patch script's lines written so far kept and nothing else touched.

#include "app/run_driver.h"
#include "platform/posix/posix_os.h"
#include "services/run_error.h"
#include "tests/support/allocation_failure.h"
#include "tests/support/fixtures.h"
#include "tests/support/report_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPatchName = "PATCH.PAT";

// Screens from two executables, a picture, a text screen image, the template,
// an old patch script longer than this run's and a file the run has no
// business with.
Files game_directory() {
    Files files;
    files["KEEN1.EXE"] = executable_with_screen(9000, 6100, screen_bytes(1));
    files["KEEN4E.EXE"] = executable_with_screen(104200, 100020, screen_bytes(4));
    files["HEADER.000"] = bmp_template();
    files["4MSC0001.BIN"] = run_length_picture(20, {{3, 5, 12}, {20}, {0, 7, 13}});
    files["4MSC0000.BIN"] = text_screen_image(screen_bytes(9));
    files["5MSC0002.BIN"] = run_length_picture(40, {{40}, {1, 2, 3, 4, 30}});
    std::string old_script;
    for (int i = 0; i < 12; ++i) {
        old_script += "%patchfile $9999 OLD" + std::to_string(i) + ".BIN\r\n \r\n";
    }
    files[kPatchName] = Bytes(old_script.begin(), old_script.end());
    files["NOTES.TXT"] = Bytes{'k', 'e', 'e', 'p'};
    return files;
}

int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    int descriptors_left = 0;
    std::int64_t allocations = 0; // counted before the failing one, or in all
    Files after;
};

// One run on the real host in `root`/game, standard output and error going
// to files there, with allocations failing from the nth on (0: none fails,
// they are counted).
Outcome run_failing_from(const fs::path& root, const Files& files, std::int64_t nth) {
    const fs::path game = root / "game";
    fs::remove_all(game);
    fs::create_directory(game);
    lay_out(game, files);
    const int saved_out = dup(STDOUT_FILENO);
    const int saved_err = dup(STDERR_FILENO);
    const int out = open((root / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open((root / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);
    const std::string directory = game.string();
    const int before = open_descriptors();

    Outcome outcome;
    {
        PosixOs host(directory);
        if (nth > 0) {
            fail_allocations_from(nth);
        } else {
            count_allocations();
        }
        outcome.status = run_program(host);
        outcome.allocations = stop_failing_allocations();
    }
    outcome.descriptors_left = open_descriptors() - before;

    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
    outcome.out = read_text(root / "out");
    outcome.err = read_text(root / "err");
    outcome.after = snapshot(game);
    return outcome;
}

TEST(OutOfMemory, AtEveryAllocationOfARunIsTheReport) {
    TempDir root;
    const Files before = game_directory();
    const Outcome base = run_failing_from(root.path(), before, 0);
    ASSERT_EQ(base.status, 0) << base.out;
    ASSERT_TRUE(base.after.contains(kPatchName));
    const std::string entries(base.after.at(kPatchName).begin(), base.after.at(kPatchName).end());
    ASSERT_GT(base.allocations, 10);
    EXPECT_EQ(base.err, "");

    int problems_reported = 0;
    int with_entries = 0;
    for (std::int64_t nth = 1; nth <= base.allocations; ++nth) {
        const Outcome run = run_failing_from(root.path(), before, nth);
        // A failure the code can do without (a temporary buffer that an
        // algorithm only asks for) leaves the run as it is.
        if (run.status == 0 && run.out == base.out && run.err.empty() && run.after == base.after) {
            continue;
        }
        std::vector<std::string> problems;
        if (run.status != 1) {
            problems.push_back("exit status " + std::to_string(run.status));
        }
        const Reports reports = parse_reports(run.out);
        if (reports.messages != std::vector<std::string>{"Out of memory"} ||
            !reports.after.empty() || !base.out.starts_with(reports.before)) {
            problems.push_back(
                "console is not the run's progress and one report: " +
                printable(run.out.substr(run.out.size() > 200 ? run.out.size() - 200 : 0)));
        }
        // The line on standard error names no file (memory is no fault of
        // one) and may name the stage.
        if (!(run.err == "screenlift: Out of memory\n" ||
              (run.err.starts_with("screenlift: Out of memory while ") &&
               run.err.find('\n') == run.err.size() - 1))) {
            problems.push_back("standard error holds \"" + printable(run.err) + "\"");
        }
        if (run.descriptors_left != 0) {
            problems.push_back(std::to_string(run.descriptors_left) + " descriptors left open");
        }
        // The patch script: the old one, or this run's first lines.
        if (const auto patch = run.after.find(kPatchName); patch != run.after.end()) {
            const std::string kept(patch->second.begin(), patch->second.end());
            if (kept != std::string(before.at(kPatchName).begin(), before.at(kPatchName).end()) &&
                !entries.starts_with(kept)) {
                problems.push_back("PATCH.PAT holds \"" + printable(kept) + "\"");
            }
            with_entries += !kept.empty() && entries.starts_with(kept) ? 1 : 0;
        } else {
            problems.emplace_back("PATCH.PAT is gone");
        }
        for (const auto& [name, bytes] : run.after) {
            if (!before.contains(name) && !base.after.contains(name)) {
                problems.push_back("stray file " + name);
            }
        }
        if (run.after.at("NOTES.TXT") != before.at("NOTES.TXT")) {
            problems.emplace_back("NOTES.TXT changed");
        }
        if (!problems.empty() && ++problems_reported <= 10) {
            std::string text;
            for (const auto& problem : problems) {
                text += "\n  " + problem;
            }
            ADD_FAILURE() << "allocation " << nth << " of " << base.allocations
                          << " failing:" << text;
        }
    }
    std::cout << "[out of memory] " << base.allocations << " allocations failed in turn, "
              << with_entries << " runs kept patch lines" << std::endl;
    EXPECT_GT(with_entries, 0);
}

} // namespace
} // namespace screenlift::testing
