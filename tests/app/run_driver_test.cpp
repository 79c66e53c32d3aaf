// Whole runs in-process on a real directory, with host failures injected at
// chosen calls: the report, the exit status, what the patch script keeps and
// that no file is left open.

#include "app/run_driver.h"
#include "platform/host.h"
#include "tests/support/fault_os.h"
#include "tests/support/fixtures.h"
#include "tests/support/report_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace screenlift::testing {
namespace {

// Runs the whole program on temporary directories through a `FaultOs` and compares what is left,
// on the console and on disk, with text built from the same tables as the input. A fault is aimed
// by call count, so most fault tests first rehearse the run on an equal directory, find the number
// of the wanted call with `nth_call`, and arm that number for the real run. This works as long as
// both runs make the same calls up to the fault. The remaining tests check the order in which
// names are touched and the handling of `TEMP.000`.
struct Outcome {
    // The -1 here and in `open_handles` matches no value the tests expect, so an outcome that was
    // never filled in cannot pass.
    int status = -1;
    std::string console;
    int open_handles = -1;
    std::vector<Record> calls;
};

// One run of the program on `dir`, as seen through a FaultOs armed by `arm`.
Outcome run_in(const TempDir& dir, const std::function<void(FaultOs&)>& arm = {}) {
    HostOs posix(dir.path().string());
    FaultOs faults(posix);
    // Calling an empty `std::function` throws, so a run without faults skips this. Arming comes
    // before `run_program`, since the counts start at its first call.
    if (arm) {
        arm(faults);
    }
    Outcome outcome;
    outcome.status = run_program(faults);
    outcome.console = faults.console;
    outcome.open_handles = faults.open_handles();
    outcome.calls = faults.records();
    return outcome;
}

enum class Occurrence { First, Last };

// The 1-based count, among calls of `kind`, of the first or last such call on
// `name`; 0 when there is none.
int nth_call(const std::vector<Record>& calls, OsCall kind, const std::string& name,
             Occurrence which) {
    int of_kind = 0;
    int found = 0;
    for (const Record& call : calls) {
        if (call.call != kind) {
            continue;
        }
        // Counts calls on other names too, because a fault is set by its place among all calls of
        // the kind. With writes to A, PATCH.PAT, B, PATCH.PAT, the first on PATCH.PAT is 2 and the
        // last is 4.
        ++of_kind;
        if (call.name == name) {
            found = of_kind;
            if (which == Occurrence::First) {
                break;
            }
        }
    }
    return found;
}

// Where each executable holds its screen.
constexpr std::array<Placement, 6> kPlacements{{
    {11000, 6000},
    {11000, 6001},
    {11000, 6002},
    {105000, 100000},
    {105000, 100001},
    {105000, 100002},
}};

void put_six_executables(const TempDir& dir) {
    dir.put(six_executables(kPlacements));
}

// The patch script after the first `count` extractions.
std::string entries(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // Pairs the two tables by index, so `kPlacements` must stay in the order of `kEpisodes`,
        // and `count` may be at most 6. A count of 0 gives the empty script.
        text += patch_entry(kEpisodes[i], kPlacements[i].offset);
    }
    return text;
}

// Checks that `console` is exactly `before`, then one report per message in
// order.
void expect_console(const std::string& console, const std::string& before,
                    const std::vector<std::string>& messages) {
    EXPECT_TRUE(ends_in_reports(console, before, messages)) << printable(console);
}

std::string read_text(const TempDir& dir, const std::string& name) {
    const Bytes bytes = dir.read(name);
    return std::string(bytes.begin(), bytes.end());
}

struct FaultCase {
    std::string name;
    OsCall call;
    std::string file;
    Occurrence which;
    int error; // 0: the call writes only part of its bytes instead
    std::string message;
    // The failing episode has already printed its line but has no entry yet, so a fault at the
    // third executable goes with 3 lines and `entries(2)`. A fault in creating PATCH.PAT comes
    // before the first line, hence 0.
    int progress_lines;
    std::optional<std::string> patch_script; // nothing: no PATCH.PAT is left
    bool patch_script_cut_short = false;     // a non-empty strict prefix of it is left
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `FaultCase`; without it a failing parameter is printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class RunFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RunFaultTest, ReportsOnceKeepsWrittenLinesAndClosesEverything) {
    const FaultCase& c = GetParam();
    int nth = 0;
    {
        // The rehearsal needs a directory of its own: it runs to the end and leaves its output
        // files behind, and the armed run has to start from the same files for the count to hold.
        TempDir dry;
        put_six_executables(dry);
        nth = nth_call(run_in(dry).calls, c.call, c.file, c.which);
        // Counts start at 1, so a 0 would arm no call and the checks below would fail for a
        // misleading reason.
        ASSERT_GT(nth, 0) << "the run makes no such call on " << c.file;
    }
    TempDir dir;
    put_six_executables(dir);

    const Outcome outcome = run_in(dir, [&](FaultOs& os) {
        if (c.error == 0) {
            // `short_write` takes no kind of call, so a case with error 0 must name `WriteAt` for
            // its count to fit.
            os.short_write(nth);
        } else {
            os.fail(c.call, nth, c.error);
        }
    });

    EXPECT_EQ(outcome.status, 1);
    expect_console(outcome.console, progress_lines(c.progress_lines), {c.message});
    EXPECT_EQ(outcome.open_handles, 0);
    if (!c.patch_script) {
        EXPECT_FALSE(dir.exists("PATCH.PAT"));
    } else if (c.patch_script_cut_short) {
        const std::string kept = read_text(dir, "PATCH.PAT");
        // How many bytes a short write lets through is left open; what is kept must be a real
        // beginning of the script, neither empty nor complete.
        EXPECT_FALSE(kept.empty());
        EXPECT_LT(kept.size(), c.patch_script->size());
        EXPECT_EQ(kept, c.patch_script->substr(0, kept.size()));
    } else {
        EXPECT_EQ(read_text(dir, "PATCH.PAT"), *c.patch_script);
    }
}

// Several causes share a message: a short write and ENOSPC give "Disk full", ENOENT and ENOTDIR
// "Path not found", EMFILE and ENFILE "Too many files". The script is written late, so when its
// last write fails with ENOSPC all six progress lines are out and the file is still empty.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RunFaultTest,
    ::testing::Values(
        FaultCase{"DiskFullShortWriteOfPatchScript", OsCall::WriteAt, "PATCH.PAT", Occurrence::Last,
                  0, "Disk full", 6, entries(6), true},
        FaultCase{"DiskFullNoSpaceForPatchScript", OsCall::WriteAt, "PATCH.PAT", Occurrence::Last,
                  ENOSPC, "Disk full", 6, ""},
        FaultCase{"DiskFullOnScreenFileKeepsEarlierEntries", OsCall::WriteAt, "6LOADING.BIN",
                  Occurrence::First, ENOSPC, "Disk full", 6, entries(5)},
        FaultCase{"DiskFullShortWriteOfScreenFile", OsCall::WriteAt, "3SCREEN0.BIN",
                  Occurrence::First, 0, "Disk full", 3, entries(2)},
        FaultCase{"AccessRefusedReadingExecutable", OsCall::ReadAt, "KEEN3.EXE", Occurrence::First,
                  EACCES, "Path/File access error", 3, entries(2)},
        FaultCase{"AccessRefusedCreatingPatchScript", OsCall::CreateFile, "PATCH.PAT",
                  Occurrence::First, EACCES, "Path/File access error", 0, std::nullopt},
        FaultCase{"HeldByOtherOpeningExecutable", OsCall::OpenFile, "KEEN2.EXE", Occurrence::First,
                  EBUSY, "Permission denied", 2, entries(1)},
        FaultCase{"HeldByOtherWritingScreenFile", OsCall::WriteAt, "4LOADING.BIN",
                  Occurrence::First, EBUSY, "Permission denied", 4, entries(3)},
        FaultCase{"MissingPathCreatingScreenFile", OsCall::CreateFile, "5LOADING.BIN",
                  Occurrence::First, ENOENT, "Path not found", 5, entries(4)},
        FaultCase{"MissingPathOpeningExecutable", OsCall::OpenFile, "KEEN1.EXE", Occurrence::First,
                  ENOTDIR, "Path not found", 1, ""},
        FaultCase{"TooManyFilesCreatingPatchScript", OsCall::CreateFile, "PATCH.PAT",
                  Occurrence::First, EMFILE, "Too many files", 0, std::nullopt},
        FaultCase{"TooManyFilesCreatingScreenFile", OsCall::CreateFile, "2SCREEN0.BIN",
                  Occurrence::First, ENFILE, "Too many files", 2, entries(1)}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(RunFault, FailureWhileClosingReportedAfterTheFirst) {
    // The first failure leaves two entries in the patch script's buffer;
    // writing them out at the end meets a full disk.
    const auto first = [](FaultOs& os, const std::vector<Record>& calls) {
        // Both later runs pass the calls of the clean run, so the same read fails in each; up to
        // that read they do not differ from it.
        os.fail(OsCall::ReadAt, nth_call(calls, OsCall::ReadAt, "KEEN3.EXE", Occurrence::First),
                EACCES);
    };
    std::vector<Record> clean;
    std::vector<Record> after_first;
    {
        TempDir dry;
        put_six_executables(dry);
        clean = run_in(dry).calls;
    }
    {
        TempDir dry;
        put_six_executables(dry);
        after_first = run_in(dry, [&](FaultOs& os) { first(os, clean); }).calls;
    }
    // Must be counted in the run that already fails once. That run stops before the later screen
    // files are written, so the number from a clean run would be too high and the second fault
    // would never strike.
    const int closing_write = nth_call(after_first, OsCall::WriteAt, "PATCH.PAT", Occurrence::Last);
    ASSERT_GT(closing_write, 0);
    TempDir dir;
    put_six_executables(dir);

    const Outcome outcome = run_in(dir, [&](FaultOs& os) {
        first(os, clean);
        os.fail(OsCall::WriteAt, closing_write, ENOSPC);
    });

    EXPECT_EQ(outcome.status, 1);
    expect_console(outcome.console, progress_lines(3), {"Path/File access error", "Disk full"});
    EXPECT_EQ(outcome.open_handles, 0);
    // The file was created at the start, but the one write that carried both entries failed, so it
    // stays empty.
    EXPECT_EQ(read_text(dir, "PATCH.PAT"), "");
}

TEST(RunFault, SameFailureNamesTheSameLocation) {
    std::vector<std::string> consoles;
    for (int run = 0; run < 2; ++run) {
        // A new directory for each run keeps the second from meeting the output of the first,
        // which could change what its second write is.
        TempDir dir;
        put_six_executables(dir);
        const Outcome outcome =
            run_in(dir, [](FaultOs& os) { os.fail(OsCall::WriteAt, 2, ENOSPC); });
        EXPECT_EQ(outcome.status, 1);
        consoles.push_back(outcome.console);
    }
    // Compares the whole console, so a report may hold nothing that varies between runs, such as
    // the path of the temporary directory.
    EXPECT_EQ(consoles[0], consoles[1]);
}

// The names in the order the run first touches them.
std::vector<std::string> first_touches(const std::vector<Record>& calls) {
    std::vector<std::string> names;
    for (const Record& call : calls) {
        // Calls recorded without a name are skipped. The linear search keeps the order of first
        // use, which a sorted set would lose.
        if (!call.name.empty() && std::find(names.begin(), names.end(), call.name) == names.end()) {
            names.push_back(call.name);
        }
    }
    return names;
}

// For episodes 4 to 6 the executable's screen, then the four screen indices.
std::vector<std::string> expected_order(bool with_screens) {
    std::vector<std::string> names{"PATCH.PAT"};
    for (const Episode& e : kEpisodes) {
        names.emplace_back(e.executable);
        if (with_screens) {
            names.emplace_back(e.screen_file);
        }
        if (e.number >= 4) {
            // The episode's digit is taken from its screen file: "4LOADING.BIN" leads to
            // "4MSC0000.BIN" up to "4MSC0003.BIN". These names are expected although the test
            // creates none of the files, because the attempt to reach them is recorded too.
            const char digit = e.screen_file[0];
            for (char index = '0'; index <= '3'; ++index) {
                names.push_back(std::string{digit} + "MSC000" + index + ".BIN");
            }
        }
    }
    return names;
}

TEST(RunOrder, TouchesNamesInTheFixedOrderAndNeverKEEN6E) {
    for (const bool with_executables : {false, true}) {
        SCOPED_TRACE(with_executables ? "six executables" : "no executables");
        TempDir dir;
        if (with_executables) {
            put_six_executables(dir);
        }
        // Holds a proper screen and is there in both rounds, so a run that considered this name
        // would show it among the touched ones.
        dir.write("KEEN6E.EXE", executable_with_screen(105000, 100000, screen_bytes(9)));

        const Outcome outcome = run_in(dir);

        EXPECT_EQ(outcome.status, 0);
        // An absent executable still gets its progress line and is no failure, so both rounds
        // expect the same console.
        EXPECT_EQ(outcome.console, progress_lines(6));
        EXPECT_EQ(outcome.open_handles, 0);
        EXPECT_EQ(first_touches(outcome.calls), expected_order(with_executables));
    }
}

// The pixels of a picture stay in memory: without a scratch file none is
// made; one left by an earlier run is used and deleted; a directory in its
// place is refused as any file open would be, from the listing, without a
// call on it.
TEST(ScratchFile, NoneIsMadeAnOldOneIsUsedADirectoryIsRefused) {
    enum class Scratch { None, OldFile, Directory };
    struct Case {
        const char* name;
        Scratch scratch;
        int status;
        bool touched;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"no scratch file", Scratch::None, 0, false, {}},
        {"one left by an earlier run", Scratch::OldFile, 0, true, {}},
        {"a directory in its place", Scratch::Directory, 1, false, {"Path/File access error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Gives the run a picture to decode. The lengths in each row add up to the 5 given first:
        // 2 + 3 and 0 + 5.
        dir.write("4MSC0001.BIN", run_length_picture(5, {{2, 3}, {0, 5}}));
        if (c.scratch == Scratch::OldFile) {
            dir.write("TEMP.000", Bytes(40, 1));
        } else if (c.scratch == Scratch::Directory) {
            std::filesystem::create_directory(dir / "TEMP.000");
        }

        const Outcome outcome = run_in(dir);

        EXPECT_EQ(outcome.status, c.status) << outcome.console;
        EXPECT_EQ(std::any_of(outcome.calls.begin(), outcome.calls.end(),
                              [](const Record& call) { return call.name == "TEMP.000"; }),
                  c.touched);
        EXPECT_EQ(parse_reports(outcome.console).messages, c.reports) << outcome.console;
        EXPECT_EQ(outcome.open_handles, 0);
        // With no scratch file at the start this shows that none was left, and with an old one
        // that it was deleted. The directory was made by the test, and the refused run is not
        // expected to remove it.
        if (c.scratch != Scratch::Directory) {
            EXPECT_FALSE(dir.exists("TEMP.000"));
        }
    }
}

} // namespace
} // namespace screenlift::testing
