// Every host call of a full run made to fail in turn, once for each kind of
// failure, each time in a fresh copy of the same directory: the run must end
// in the report that the table below gives for that call, keep what it had
// finished, and touch nothing else.

#include "app/run_driver.h"
#include "platform/host.h"
#include "services/run_error.h"
#include "tests/support/expected_errors.h"
#include "tests/support/fault_os.h"
#include "tests/support/fixtures.h"
#include "tests/support/report_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The error number for each step of a channel operation and each errno, as
// the error's cause names them, comes from the one table of expected errors
// (tests/support/expected_errors.h). A name lookup, the kind test and the
// comparison with the run's other names after an open count as part of the
// open; EBADF is a transfer the handle's access does not allow (after a
// refused open fell back to less access).

constexpr int kShortWrite = -1; // a row that makes a write short instead of failing it
constexpr int kSignal = -2;     // a fault that is SIGINT after the nth call instead

// The errno a row puts into the cause of the error it leads to.
int cause_errno(int row_error) {
    return row_error == kShortWrite ? 0 : row_error;
}

// The table's number for a cause, or 0 when the table has none.
int table_number(const HostFailure& cause) {
    const std::optional<ErrorCode> expected = expected_error(cause.step, cause.host_errno);
    return expected ? static_cast<int>(*expected) : 0;
}

// What is wrong with the first error of a run whose call `failed` was made to
// fail with `row_error`: the error must come from that failure, with the
// number the table gives for its step. Only a refused open may lead to a
// failure of another kind: it falls back to less access, and a transfer the
// handle then does not allow, or a file not there, is the failure reported.
std::optional<std::string> wrong_error(const RunError& error, const Record& failed, int row_error) {
    if (!error.cause()) {
        return "\"" + message_text(error.number()) + "\" has no host failure as its cause";
    }
    const HostFailure& cause = *error.cause();
    const bool fell_back = failed.call == OsCall::OpenFile && row_error == EACCES;
    if (cause.host_errno != cause_errno(row_error) && !fell_back) {
        return "the cause is errno " + std::to_string(cause.host_errno) + ", not the one injected";
    }
    const int expected = table_number(cause);
    if (expected == 0) {
        return "no table entry for errno " + std::to_string(cause.host_errno) + " at step " +
               std::to_string(static_cast<int>(cause.step));
    }
    if (error.number() != expected) {
        return "\"" + message_text(error.number()) + "\" instead of \"" + message_text(expected) +
               "\"";
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The directories swept.

using Snapshot = Files;

constexpr const char* kPatchName = "PATCH.PAT";

// All six executables with screens (one of them found only by a name in
// lower case), every picture and text screen image of episodes 4 to 6, a
// template, a patch script and a text screen left by an earlier run, and
// files the run has no business with.
Snapshot full_directory() {
    Snapshot files;
    files["KEEN1.EXE"] = executable_with_screen(9000, 6100, screen_bytes(1));
    files["kEEn2.exe"] = executable_with_screen(6007 + 4000, 6000, screen_bytes(2));
    // The screen runs past the end of the file.
    Bytes third = executable_with_screen(7000, 6500, screen_bytes(3));
    third.resize(6500 + 7 + 1200);
    files["KEEN3.EXE"] = third;
    files["KEEN4E.EXE"] = executable_with_screen(104200, 100020, screen_bytes(4));
    files["KEEN5E.EXE"] = executable_with_screen(104100, 100000, screen_bytes(5));
    files["KEEN6.EXE"] = executable_with_screen(104500, 100300, screen_bytes(6));
    files["HEADER.000"] = bmp_template();
    for (const char episode : {'4', '5', '6'}) {
        const auto seed = static_cast<std::uint8_t>(episode * 3);
        const std::string stem = std::string(1, episode) + "MSC000";
        files[stem + "0.BIN"] = text_screen_image(screen_bytes(seed));
        files[stem + "3.BIN"] =
            text_screen_image(screen_bytes(static_cast<std::uint8_t>(seed + 1)));
        files[stem + "1.BIN"] = run_length_picture(20, {{3, 5, 12}, {20}, {0, 7, 13}});
        files[stem + "2.BIN"] = run_length_picture(40, {{40}, {1, 2, 3, 4, 30}});
    }
    // An old script longer than this run's, so that new lines written over
    // an old script that was not cut first would show.
    std::string old_script;
    for (int i = 0; i < 12; ++i) {
        old_script += "%patchfile $9999 OLD" + std::to_string(i) + ".BIN\r\n \r\n";
    }
    files[kPatchName] = Bytes(old_script.begin(), old_script.end());
    files["6SCREEN3.BIN"] = Bytes(5000, 0xEE); // longer than the new one
    files["NOTES.TXT"] = Bytes{'k', 'e', 'e', 'p'};
    files["temp.bak"] = Bytes{1, 2, 3};
    files["SAVES/"] = Bytes{};
    return files;
}

// Most inputs absent: an empty executable (deleted by the probe), one without
// a screen, no template (created empty and left behind), one picture and one
// text screen image. No screen is found, so the patch script goes again.
Snapshot sparse_directory() {
    Snapshot files;
    files["KEEN1.EXE"] = Bytes{};
    files["KEEN5E.EXE"] = Bytes(120000, 'x');
    files["5MSC0002.BIN"] = run_length_picture(12, {{5, 7}, {12}});
    files["6MSC0003.BIN"] = text_screen_image(screen_bytes(7));
    files["NOTES.TXT"] = Bytes{'k', 'e', 'e', 'p'};
    return files;
}

using LinkStep = void (*)(const fs::path&);

struct Directory {
    const char* label;
    Snapshot (*files)();
    std::size_t patch_entries;     // in the fault-free run
    std::vector<std::string> made; // files the fault-free run must leave
    // Turns laid-out files into links with the same bytes; none for most.
    LinkStep link = nullptr;
};

// The full directory with an executable read through a symbolic link and an
// old text screen that is a second name (a hard link) of a file kept outside
// the run's names: every file written over is compared with the run's other
// names, each asked for its identity once.
void link_some(const fs::path& directory) {
    const fs::path kept = directory / "SAVES";
    if (fs::exists(directory / "KEEN1.EXE")) {
        fs::rename(directory / "KEEN1.EXE", kept / "KEEN1.EXE");
        fs::create_symlink(fs::path("SAVES") / "KEEN1.EXE", directory / "KEEN1.EXE");
    }
    if (fs::exists(directory / "6SCREEN3.BIN")) {
        fs::create_hard_link(directory / "6SCREEN3.BIN", kept / "OLD.BIN");
    }
}

const Directory kFull{"Full",
                      full_directory,
                      6,
                      {"1SCREEN0.BIN", "kEEn2.exe", "2SCREEN0.BIN", "6LOADING.BIN", "4MSC0001.BMP",
                       "6MSC0002.BMP", "5SCREEN0.BIN", "6SCREEN3.BIN"}};
const Directory kSparse{
    "Sparse", sparse_directory, 0, {"HEADER.000", "5MSC0002.BMP", "6SCREEN3.BIN"}};
const Directory kLinked{"Linked",
                        full_directory,
                        6,
                        {"1SCREEN0.BIN", "6LOADING.BIN", "4MSC0001.BMP", "6SCREEN3.BIN"},
                        link_some};

std::string describe_entry(const Snapshot& files, const std::string& name) {
    const auto found = files.find(name);
    return found == files.end() ? std::string("absent")
                                : std::to_string(found->second.size()) + " bytes";
}

// ---------------------------------------------------------------------------
// The fault-free run, and what the sweep learns from it.

struct Baseline {
    bool sound = true; // the fault-free run went as it should
    Snapshot before;
    LinkStep link = nullptr;
    Snapshot after;
    std::string console;
    std::vector<Record> records;
    // Names the run may change (create, write, cut or delete).
    std::set<std::string> touched;
    // Per name, the last call (1-based) that concerns it.
    std::map<std::string, int> last_call;
    // The 1-based call after which the patch script is open on its channel.
    int patch_opened = 0;
    // The patch script's entries (two lines each), and for each the call
    // (1-based) whose success let it be written.
    std::vector<std::string> patch_entries;
    std::vector<int> patch_entry_calls;
};

struct RunResult {
    int exit_status = -1;
    std::string console;
    int open_handles = 0;
    int total_calls = 0;
    std::vector<Record> records;
    Snapshot after;
    int ended_by_signal = 0;
    std::vector<RunError> errors; // as reported, in order
};

struct Fault {
    int nth = 0;   // 1-based call (or write, for a short write); 0 for none
    int error = 0; // errno, or kShortWrite
};

RunResult run_once(const fs::path& directory, const Snapshot& files,
                   const std::vector<Fault>& faults, LinkStep link = nullptr) {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
    lay_out(directory, files);
    if (link != nullptr) {
        link(directory);
    }
    RunResult result;
    {
        HostOs host(directory.string());
        FaultOs faulty(host);
        for (const Fault& fault : faults) {
            if (fault.error == kShortWrite) {
                faulty.short_write(fault.nth);
            } else if (fault.error == kSignal) {
                faulty.signal_after(fault.nth, SIGINT);
            } else if (fault.nth > 0) {
                faulty.fail_any(fault.nth, fault.error);
            }
        }
        result.exit_status = run_program(faulty, &result.errors);
        result.console = faulty.console;
        result.open_handles = faulty.open_handles();
        result.total_calls = faulty.total_calls();
        result.records = faulty.records();
        result.ended_by_signal = faulty.ended_by_signal;
    }
    result.after = snapshot(directory);
    return result;
}

bool is_screen_copy(const std::string& name) {
    return name.size() == 12 &&
           ((name[0] >= '1' && name[0] <= '3' && name.substr(1) == "SCREEN0.BIN") ||
            (name[0] >= '4' && name[0] <= '6' && name.substr(1) == "LOADING.BIN"));
}

std::vector<std::string> split_entries(const Bytes& patch) {
    std::vector<std::string> entries;
    const std::string text(patch.begin(), patch.end());
    std::size_t start = 0;
    while (start < text.size()) {
        // An entry is two lines, each ended by CR LF.
        std::size_t end = text.find("\r\n", start);
        end = end == std::string::npos ? text.size() : text.find("\r\n", end + 2);
        end = end == std::string::npos ? text.size() : end + 2;
        entries.push_back(text.substr(start, end - start));
        start = end;
    }
    return entries;
}

Baseline make_baseline(const Directory& fixture, const fs::path& directory) {
    Baseline base;
    base.before = fixture.files();
    base.link = fixture.link;
    RunResult run = run_once(directory, base.before, {}, base.link);
    EXPECT_EQ(run.exit_status, 0) << run.console;
    EXPECT_EQ(run.console.find(" in module "), std::string::npos) << run.console;
    EXPECT_EQ(run.open_handles, 0);
    EXPECT_EQ(static_cast<int>(run.records.size()), run.total_calls);
    base.after = run.after;
    base.console = run.console;
    base.records = run.records;

    for (std::size_t i = 0; i < base.records.size(); ++i) {
        const Record& r = base.records[i];
        const int call = static_cast<int>(i) + 1;
        if (!r.name.empty()) {
            base.last_call[r.name] = call;
        }
        if (r.call == OsCall::CreateFile || r.call == OsCall::WriteAt ||
            r.call == OsCall::TruncateFile || r.call == OsCall::RemoveFile) {
            base.touched.insert(r.name);
        }
        // Opened, or made new: a script this run creates is written through
        // the handle its creation gave.
        if ((r.call == OsCall::OpenFile || r.call == OsCall::CreateFile) && r.name == kPatchName &&
            base.patch_opened == 0) {
            base.patch_opened = call;
        }
        // The kind test and the comparison with the run's other names after
        // the open are part of it: a failure there leaves the old script.
        const bool checks_patch =
            ((r.call == OsCall::TypeOfFile || r.call == OsCall::IdentifyHandle) &&
             r.name == kPatchName) ||
            r.call == OsCall::IdentifyFile;
        if (checks_patch && base.patch_opened == call - 1) {
            base.patch_opened = call;
        }
        if (r.call == OsCall::WriteAt && is_screen_copy(r.name)) {
            base.patch_entry_calls.push_back(call);
        }
    }
    if (fixture.patch_entries > 0) {
        EXPECT_TRUE(base.after.contains(kPatchName));
        base.patch_entries = split_entries(base.after[kPatchName]);
    } else {
        EXPECT_FALSE(base.after.contains(kPatchName));
    }
    EXPECT_EQ(base.patch_entries.size(), fixture.patch_entries);
    EXPECT_EQ(base.patch_entry_calls.size(), fixture.patch_entries);
    EXPECT_GT(base.patch_opened, 0);
    for (const std::string& name : fixture.made) {
        EXPECT_TRUE(base.after.contains(name)) << name;
    }
    if (base.after.contains("6SCREEN3.BIN")) {
        EXPECT_EQ(base.after["6SCREEN3.BIN"].size(), 4000U);
    }
    EXPECT_FALSE(base.after.contains("TEMP.000"));
    return base;
}

// Whether the console ends in exactly the reports of these error numbers,
// after a start that the fault-free run's console begins with, with no stray
// report anywhere.
bool ends_in_reports_of(const std::string& console, const std::string& base_console,
                        const std::vector<int>& numbers) {
    const Reports reports = parse_reports(console);
    std::vector<std::string> messages;
    messages.reserve(numbers.size());
    for (const int number : numbers) {
        messages.push_back(message_text(number));
    }
    return reports.messages == messages && reports.after.empty() &&
           base_console.starts_with(reports.before) && count_reports(console) == numbers.size();
}

std::string tail(const std::string& text, std::size_t bytes = 160) {
    return printable(text.size() > bytes ? "..." + text.substr(text.size() - bytes) : text);
}

// The patch script's entries written before `call` failed.
std::string patch_entries_before(const Baseline& base, int call) {
    std::string text;
    for (std::size_t i = 0; i < base.patch_entry_calls.size(); ++i) {
        if (base.patch_entry_calls[i] < call) {
            text += base.patch_entries[i];
        }
    }
    return text;
}

// What survives a failure at baseline call `call`: every file the run had
// finished with is as the full run leaves it; every file it has no business
// with is as it was; nothing else appears.
void check_files(const Baseline& base, const Snapshot& after, int call,
                 std::vector<std::string>& problems) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : base.before) {
        names.insert(name);
    }
    for (const auto& [name, bytes] : after) {
        names.insert(name);
    }
    for (const std::string& name : names) {
        if (name == kPatchName) {
            continue;
        }
        const bool touched = base.touched.contains(name);
        if (!touched) {
            if (!base.before.contains(name)) {
                problems.push_back("new file " + name);
            } else if (!after.contains(name) || after.at(name) != base.before.at(name)) {
                problems.push_back(name + " changed although the run has no business with it (" +
                                   describe_entry(after, name) + ")");
            }
            continue;
        }
        const auto last = base.last_call.find(name);
        if (last != base.last_call.end() && last->second < call) {
            const bool same = after.contains(name) == base.after.contains(name) &&
                              (!after.contains(name) || after.at(name) == base.after.at(name));
            if (!same) {
                problems.push_back(name + " was finished before the failure but is " +
                                   describe_entry(after, name) + " instead of " +
                                   describe_entry(base.after, name));
            }
        }
    }
}

// The patch script after a failure at baseline call `call`: the old one
// while it was not open yet, else the entries written before the failure. If
// its own write-out failed, what it holds may fall short of those entries,
// but it is never a mix of this run's entries and an older script.
void check_patch_script(const Baseline& base, const Snapshot& after, int call,
                        bool own_write_out_failed, std::vector<std::string>& problems) {
    std::string expected;
    if (call <= base.patch_opened) {
        if (!base.before.contains(kPatchName)) {
            // Not opened yet: at most the empty file its opening created.
            if (after.contains(kPatchName) && !after.at(kPatchName).empty()) {
                problems.emplace_back("PATCH.PAT holds bytes although it was never opened");
            }
            return;
        }
        const Bytes& old = base.before.at(kPatchName);
        expected.assign(old.begin(), old.end());
    } else {
        expected = patch_entries_before(base, call);
    }
    if (!after.contains(kPatchName)) {
        problems.emplace_back("PATCH.PAT is gone");
        return;
    }
    const Bytes& got_bytes = after.at(kPatchName);
    const std::string got(got_bytes.begin(), got_bytes.end());
    if (own_write_out_failed) {
        const Bytes* old = base.before.contains(kPatchName) ? &base.before.at(kPatchName) : nullptr;
        if (!expected.starts_with(got) && !(old != nullptr && got_bytes == *old)) {
            problems.push_back("after its own write-out failed PATCH.PAT holds \"" +
                               printable(got) + "\", neither the old script nor a part of \"" +
                               printable(expected) + "\"");
        }
        return;
    }
    if (got != expected) {
        problems.push_back("PATCH.PAT holds \"" + printable(got) + "\" instead of \"" +
                           printable(expected) + "\"");
    }
}

std::string call_name(OsCall call) {
    static const std::map<OsCall, std::string> names{
        {OsCall::OpenFile, "open_file"},
        {OsCall::CreateFile, "create_file"},
        {OsCall::CloseFile, "close_file"},
        {OsCall::ReadAt, "read_at"},
        {OsCall::WriteAt, "write_at"},
        {OsCall::TruncateFile, "truncate_file"},
        {OsCall::FileSize, "file_size"},
        {OsCall::TypeOfFile, "file_type"},
        {OsCall::LockDirectory, "lock_directory"},
        {OsCall::RemoveFile, "remove_file"},
        {OsCall::CanWrite, "can_write"},
        {OsCall::ListDirectory, "list_directory"},
        {OsCall::SyncFile, "sync_file"},
        {OsCall::RenameFile, "rename_file"},
        {OsCall::IdentifyFile, "identify_file"},
        {OsCall::IdentifyHandle, "identify_handle"},
        {OsCall::NameType, "name_type"},
        {OsCall::SyncDirectory, "sync_directory"},
        {OsCall::TargetType, "target_type"},
        {OsCall::ReadLink, "read_link"},
    };
    return names.at(call);
}

// ---------------------------------------------------------------------------

struct SweepRow {
    const char* label;
    int error; // errno, or kShortWrite
};

const SweepRow kRows[] = {
    {"FullMedium", ENOSPC},      {"AccessRefused", EACCES}, {"HeldByOther", EBUSY},
    {"MissingPath", ENOENT},     {"TooManyFiles", EMFILE},  {"DeviceFailure", EIO},
    {"ShortWrite", kShortWrite},
};

void PrintTo(const SweepRow& row, std::ostream* out) {
    *out << row.label;
}

void PrintTo(const Directory* directory, std::ostream* out) {
    *out << directory->label;
}

struct Tally {
    int injected = 0;
    int behaved = 0;
    int reported = 0;
    int absorbed = 0;
};

using SweepParam = std::tuple<const Directory*, SweepRow>;

class FaultSweep : public ::testing::TestWithParam<SweepParam> {
protected:
    static void SetUpTestSuite() { s_dir = new TempDir(); }
    static void TearDownTestSuite() {
        if (s_total.injected > 0) {
            std::cout << "[fault sweep] every row run here: " << s_total.injected
                      << " failures injected, " << s_total.behaved << " behaved ("
                      << s_total.reported << " reported, " << s_total.absorbed << " absorbed)"
                      << std::endl;
        }
        s_baselines.clear();
        delete s_dir;
        s_dir = nullptr;
    }

    // The fault-free run of a directory, made once.
    static const Baseline& baseline_of(const Directory& directory) {
        auto found = s_baselines.find(directory.label);
        if (found == s_baselines.end()) {
            const bool failing_before = ::testing::Test::HasFailure();
            Baseline base =
                make_baseline(directory, s_dir->path() / (std::string(directory.label) + "-base"));
            base.sound = failing_before || !::testing::Test::HasFailure();
            found = s_baselines.emplace(directory.label, std::move(base)).first;
        }
        return found->second;
    }

    static TempDir* s_dir;
    static std::map<std::string, Baseline> s_baselines;
    static Tally s_total;
};

TempDir* FaultSweep::s_dir = nullptr;
std::map<std::string, Baseline> FaultSweep::s_baselines;
Tally FaultSweep::s_total;

TEST_P(FaultSweep, EveryCallFailsInTurn) {
    const Directory& directory = *std::get<0>(GetParam());
    const SweepRow row = std::get<1>(GetParam());
    const Baseline& base = baseline_of(directory);
    ASSERT_TRUE(base.sound) << "the fault-free run is not as expected";

    // The calls to fail: every call, or for a short write every write.
    std::vector<int> calls;
    std::vector<int> nths;
    for (std::size_t i = 0; i < base.records.size(); ++i) {
        if (row.error != kShortWrite || base.records[i].call == OsCall::WriteAt) {
            calls.push_back(static_cast<int>(i) + 1);
            nths.push_back(row.error == kShortWrite ? static_cast<int>(nths.size()) + 1
                                                    : static_cast<int>(i) + 1);
        }
    }
    ASSERT_FALSE(calls.empty());

    Tally tally;
    int reported_problems = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const int call = calls[k];
        const Record& failed = base.records[static_cast<std::size_t>(call) - 1];
        const RunResult run =
            run_once(s_dir->path() / "run", base.before, {Fault{nths[k], row.error}}, base.link);
        // The first error reported, or 0.
        const int number = run.errors.empty() ? 0 : run.errors.front().number();

        std::vector<std::string> problems;
        if (run.open_handles != 0) {
            problems.push_back(std::to_string(run.open_handles) + " handles left open");
        }
        if (number != 0) {
            if (const auto wrong = wrong_error(run.errors.front(), failed, row.error)) {
                problems.push_back(*wrong);
            }
            if (run.exit_status != 1) {
                problems.push_back("exit status " + std::to_string(run.exit_status));
            }
            if (!ends_in_reports_of(run.console, base.console, {number})) {
                problems.push_back("console is not the run's own progress and the one report \"" +
                                   message_text(number) + "\": " + tail(run.console));
            }
            check_files(base, run.after, call, problems);
            const bool own_write_out = failed.name == kPatchName && run.errors.front().cause() &&
                                       run.errors.front().cause()->step == HostStep::Write;
            check_patch_script(base, run.after, call, own_write_out, problems);
        } else {
            // Only a failed open is got over: a missing file is created (or,
            // there after all, opened again), a refused one opened with less
            // access, a name of the run whose identity is missing is gone
            // (and so no second name of the file written), and a directory
            // that cannot be locked is worked in unlocked. The run is then
            // the fault-free one, or for an input gone since the listing, a
            // fault-free run without it (which leaves it where it is).
            const bool may_absorb =
                (failed.call == OsCall::OpenFile && (row.error == ENOENT || row.error == EACCES)) ||
                (failed.call == OsCall::IdentifyFile && row.error == ENOENT) ||
                failed.call == OsCall::LockDirectory;
            if (!may_absorb) {
                problems.emplace_back("no report for a failure the channels cannot get over");
            }
            std::string console = base.console;
            Snapshot after = base.after;
            const bool same = run.console == console && run.after == after;
            if (!same && failed.call == OsCall::OpenFile && row.error == ENOENT &&
                base.before.contains(failed.name)) {
                Snapshot without = base.before;
                without.erase(failed.name);
                const RunResult skipped =
                    run_once(s_dir->path() / "without", without, {}, base.link);
                console = skipped.console;
                after = skipped.after;
                after[failed.name] = base.before.at(failed.name);
            }
            if (run.exit_status != 0) {
                problems.push_back("exit status " + std::to_string(run.exit_status) +
                                   " for a failure the channels get over");
            }
            if (run.console != console) {
                problems.push_back("console differs from the fault-free run: " + tail(run.console));
            }
            if (run.after != after) {
                problems.emplace_back("files differ from the fault-free run");
            }
        }

        ++tally.injected;
        if (problems.empty()) {
            ++tally.behaved;
            ++(number != 0 ? tally.reported : tally.absorbed);
        } else if (++reported_problems <= 25) {
            std::string text;
            for (const auto& problem : problems) {
                text += "\n  " + problem;
            }
            ADD_FAILURE() << directory.label << " directory, " << row.label << " at call " << call
                          << " (" << call_name(failed.call) << " on \"" << failed.name
                          << "\"), reported "
                          << (number != 0 ? "\"" + message_text(number) + "\"" : "nothing") << ":"
                          << text;
        }
    }
    std::cout << "[fault sweep] " << directory.label << " directory, " << row.label << ": "
              << tally.injected << " injected, " << tally.behaved << " behaved (" << tally.reported
              << " reported, " << tally.absorbed << " absorbed)" << std::endl;
    s_total.injected += tally.injected;
    s_total.behaved += tally.behaved;
    s_total.reported += tally.reported;
    s_total.absorbed += tally.absorbed;
    EXPECT_EQ(tally.behaved, tally.injected);
}

// SIGINT after each call of a full run in turn: the run stops at its next
// file operation without a report, every handle is closed, the patch script
// holds the first entries of the fault-free run (or the old script, when it
// was not opened yet), every screen file written in full is listed and has
// its episode line on the console, nothing the run keeps is gone, and the
// process ends by the signal.
TEST_F(FaultSweep, SignalAtEveryCallKeepsTheWork) {
    for (const Directory* directory : {&kFull, &kSparse}) {
        const Baseline& base = baseline_of(*directory);
        ASSERT_TRUE(base.sound) << "the fault-free run is not as expected";
        int problems_reported = 0;
        for (int call = 0; call <= static_cast<int>(base.records.size()); ++call) {
            const RunResult run =
                run_once(s_dir->path() / "run", base.before, {Fault{call, kSignal}});
            std::vector<std::string> problems;
            if (run.ended_by_signal != SIGINT || run.exit_status != 128 + SIGINT) {
                problems.push_back("not ended by the signal: exit status " +
                                   std::to_string(run.exit_status));
            }
            if (run.open_handles != 0) {
                problems.push_back(std::to_string(run.open_handles) + " handles left open");
            }
            if (!base.console.starts_with(run.console)) {
                problems.emplace_back("console is not the start of the run's own progress");
            }
            std::string listed;
            if (const auto patch = run.after.find(kPatchName); patch != run.after.end()) {
                listed.assign(patch->second.begin(), patch->second.end());
                std::string entries;
                bool prefix = listed.empty();
                for (const std::string& entry : base.patch_entries) {
                    entries += entry;
                    prefix = prefix || entries == listed;
                }
                const Bytes* old =
                    base.before.contains(kPatchName) ? &base.before.at(kPatchName) : nullptr;
                if (!prefix && (old == nullptr || patch->second != *old)) {
                    problems.push_back("PATCH.PAT holds \"" + printable(listed) +
                                       "\", neither the old script nor first entries");
                }
            }
            for (const auto& [name, bytes] : base.after) {
                const auto left = run.after.find(name);
                if (base.before.contains(name) && left == run.after.end()) {
                    problems.push_back(name + " is gone");
                }
                if (!is_screen_copy(name) || left == run.after.end() || left->second != bytes) {
                    continue;
                }
                const std::string episode_line =
                    "Looking for episode " + name.substr(0, 1) + " data...\r\n";
                if (listed.find(" " + name + "\r\n") == std::string::npos) {
                    problems.push_back(name + " is written in full but not listed");
                }
                if (run.console.find(episode_line) == std::string::npos) {
                    problems.push_back(name +
                                       " is written in full but its episode line is missing");
                }
            }
            if (!problems.empty() && ++problems_reported <= 10) {
                std::string text;
                for (const auto& problem : problems) {
                    text += "\n  " + problem;
                }
                ADD_FAILURE() << directory->label << " directory, SIGINT after call " << call << ":"
                              << text;
            }
        }
        std::cout << "[fault sweep] " << directory->label << " directory: SIGINT after each of "
                  << base.records.size() + 1 << " points" << std::endl;
    }
}

// A failure while the channels are closed after a first report: a read fails
// with a device error wherever one happens, and then each call of the closing
// fails in turn, in each way. The second report follows the first, and the
// closing goes on with the channels that remain.
TEST_F(FaultSweep, SecondFailureWhileClosing) {
    const Baseline& base = baseline_of(kFull);
    ASSERT_TRUE(base.sound) << "the fault-free run is not as expected";
    int injected = 0;
    int behaved = 0;
    int reported_problems = 0;
    for (std::size_t i = 0; i < base.records.size(); ++i) {
        if (base.records[i].call != OsCall::ReadAt) {
            continue;
        }
        const int first = static_cast<int>(i) + 1;
        const RunResult once = run_once(s_dir->path() / "run", base.before, {Fault{first, EIO}});
        ASSERT_TRUE(ends_in_reports_of(once.console, base.console, {57})) << tail(once.console);
        int writes_before = 0;
        for (int j = 0; j < first; ++j) {
            writes_before += once.records[static_cast<std::size_t>(j)].call == OsCall::WriteAt;
        }
        int writes_seen = writes_before;
        for (int second = first + 1; second <= once.total_calls; ++second) {
            const Record& failed = once.records[static_cast<std::size_t>(second) - 1];
            writes_seen += failed.call == OsCall::WriteAt;
            for (const SweepRow& row : kRows) {
                if (row.error == kShortWrite && failed.call != OsCall::WriteAt) {
                    continue;
                }
                const Fault fault = row.error == kShortWrite ? Fault{writes_seen, kShortWrite}
                                                             : Fault{second, row.error};
                const RunResult run =
                    run_once(s_dir->path() / "run", base.before, {Fault{first, EIO}, fault});
                std::vector<std::string> problems;
                const bool two = run.errors.size() == 2;
                const int number = two ? run.errors[1].number() : 0;
                if (!two) {
                    problems.push_back(std::to_string(run.errors.size()) + " errors reported");
                } else if (const auto wrong = wrong_error(run.errors[1], failed, row.error)) {
                    problems.push_back("the second error: " + *wrong);
                }
                if (!ends_in_reports_of(run.console, base.console, {57, number})) {
                    problems.push_back("console is not the run's progress, \"Device I/O error\" "
                                       "and then \"" +
                                       message_text(number) + "\": " + tail(run.console, 260));
                }
                if (run.exit_status != 1) {
                    problems.push_back("exit status " + std::to_string(run.exit_status));
                }
                if (run.open_handles != 0) {
                    problems.push_back(std::to_string(run.open_handles) + " handles left open");
                }
                // Closing goes on after the second failure: the patch script
                // keeps its lines unless its own write-out failed.
                const bool own_write_out = failed.name == kPatchName && two &&
                                           run.errors[1].cause() &&
                                           run.errors[1].cause()->step == HostStep::Write;
                check_patch_script(base, run.after, first, own_write_out, problems);
                ++injected;
                if (problems.empty()) {
                    ++behaved;
                } else if (++reported_problems <= 25) {
                    std::string text;
                    for (const auto& problem : problems) {
                        text += "\n  " + problem;
                    }
                    ADD_FAILURE() << "read at call " << first << " on \"" << base.records[i].name
                                  << "\" fails, then " << row.label << " at closing call " << second
                                  << " (" << call_name(failed.call) << " on \"" << failed.name
                                  << "\"):" << text;
                }
            }
        }
    }
    std::cout << "[fault sweep] second failure while closing: " << injected << " injected, "
              << behaved << " behaved" << std::endl;
    EXPECT_GT(injected, 0);
    EXPECT_EQ(behaved, injected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultSweep,
                         ::testing::Combine(::testing::Values(&kFull, &kSparse, &kLinked),
                                            ::testing::ValuesIn(kRows)),
                         [](const ::testing::TestParamInfo<SweepParam>& info) {
                             return std::string(std::get<1>(info.param).label) + "In" +
                                    std::get<0>(info.param)->label;
                         });

} // namespace
} // namespace screenlift::testing
