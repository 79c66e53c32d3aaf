// The whole run of the built tool over the executables and the patch script:
// every file in the directory and every byte on standard output, compared
// exactly after each run.

#include "tests/support/fixtures.h"
#include "tests/support/report_text.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace screenlift::testing {
namespace {

// Tests start the built tool in temporary directories of their own, then compare the files left,
// the output and the exit status with an expected state. That state is either written out in a
// table of cases or, where standard output is lost, taken from an undisturbed run over the same
// files. expect_files does the comparing of whole directories, and the small helpers above the
// tables build the bytes that go in and should come out. kProgress is the console text of a run
// that gets through all six episodes and has nothing else to say.
const std::string kProgress = progress_lines(6);

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The patch script entry of a screen at 0-based `offset` in the executable of
// `episode`.
std::string entry(int episode, std::size_t offset) {
    // Episodes count from 1 and the table from 0. An episode of 0 would turn into a huge index in
    // the cast, so callers must pass at least 1.
    return patch_entry(kEpisodes[static_cast<std::size_t>(episode - 1)], offset);
}

// `part` written over `base` from 0-based `offset` on.
Bytes with_bytes_at(Bytes base, std::size_t offset, const Bytes& part) {
    // The copy does not grow `base`, so `offset` plus the length of `part` must stay within it:
    // 11000 + 4007 = 15007 fits the 16000 bytes of the case that skips an early signature.
    std::copy(part.begin(), part.end(), base.begin() + static_cast<std::ptrdiff_t>(offset));
    return base;
}

Bytes first_bytes(const Bytes& bytes, std::size_t count) {
    // `count` must not exceed the number of bytes given, as the end of the range is not checked.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// `head` followed by zero bytes up to a whole screen.
Bytes zero_filled_screen(Bytes head) {
    // resize would also cut a head longer than a screen, so pass no more than kScreenBytes.
    head.resize(kScreenBytes, 0);
    return head;
}

// Filler of `size` bytes whose only signature lies at offset 0, long before
// any scan starts.
Bytes executable_without_screen(std::size_t size) {
    return executable_with_screen(size, 0, {});
}

// Names first, then each file's length and first differing byte, so a
// mismatch does not print whole executables.
void expect_files(const Files& actual, const Files& expected) {
    std::vector<std::string> actual_names;
    std::vector<std::string> expected_names;
    for (const auto& [name, bytes] : actual) {
        actual_names.push_back(name);
    }
    for (const auto& [name, bytes] : expected) {
        expected_names.push_back(name);
    }
    // A fatal failure here leaves this function alone, not the calling test. It also guards the
    // lookup below: once the names agree, at() finds each expected file.
    ASSERT_EQ(actual_names, expected_names) << "files in the directory";
    for (const auto& [name, bytes] : expected) {
        const Bytes& got = actual.at(name);
        EXPECT_EQ(got.size(), bytes.size()) << name << ": length";
        // Both ends are given, so files of different length can be compared. If one is merely the
        // start of the other, no differing pair exists and the length check above is the failure
        // that shows.
        const auto diff = std::mismatch(got.begin(), got.end(), bytes.begin(), bytes.end());
        if (diff.first != got.end() && diff.second != bytes.end()) {
            // The bytes are turned into int so that the message shows numbers; streamed as they
            // are, they would come out as characters.
            ADD_FAILURE() << name << ": first difference at offset " << (diff.first - got.begin())
                          << ": " << int{*diff.first} << " instead of " << int{*diff.second};
        }
    }
}

// The six executables with their screens at realistic offsets.
constexpr std::array<Placement, 6> kPlacements{{
    {20000, 6000},
    {20000, 12345},
    {80000, 70000},
    {110000, 100000},
    {160000, 150000},
    {110000, 123456},
}};

// `before` is the directory's content ahead of the run, `after` its whole content afterwards:
// inputs that should survive must be listed in both, and a file missing from `after` must be gone.
struct RunCase {
    std::string name;
    Files before;
    Files after;
    // None of the run's inputs is there, which the run says.
    bool none_found = false;
};

// Cases that spell out the patch line check the tool independently of entry(); the others build it
// with entry(). Case names become test names, so they must be unique and made of letters and
// digits.
std::vector<RunCase> run_cases() {
    std::vector<RunCase> cases;
    const Bytes screen_a = screen_bytes(11);
    const Bytes screen_b = screen_bytes(22);
    // Longer than a screen and of one repeated byte, so a tail left behind by a write that does
    // not shorten the file would show.
    const Bytes stale_screen(5000, 0xEE);

    // No entry means no patch script: PATCH.PAT is absent from the expected files here, and in the
    // next case an old one has to disappear.
    cases.push_back({"EmptyDirectory", {}, {}, true});
    cases.push_back(
        {"StalePatchScriptDeleted", {{"PATCH.PAT", text("%patchfile $1 OLD\r\n")}}, {}, true});
    cases.push_back({"AllSixExecutables", six_executables(kPlacements),
                     six_executables_after_run(kPlacements)});
    {
        const Bytes exe = executable_with_screen(12000, 6000, screen_a);
        // The number in the patch line is hexadecimal and lies 512 below the offset: 6000 - 512 =
        // 5488 = 0x1570.
        cases.push_back({"OffsetSixThousandInEpisodeOne",
                         {{"KEEN1.EXE", exe}},
                         {{"KEEN1.EXE", exe},
                          {"1SCREEN0.BIN", screen_a},
                          {"PATCH.PAT", text("%patchfile $1570 1SCREEN0.BIN\r\n \r\n")}}});
    }
    {
        // First byte at position 6000, where the scan starts.
        const Bytes exe = executable_with_screen(12000, 5999, screen_a);
        // Positions count from 1 and offsets from 0, so offset 5999 is position 6000. The patch
        // line is one lower than in the case before: 5999 - 512 = 5487 = 0x156F.
        cases.push_back({"SignatureAtFirstScanPosition",
                         {{"KEEN2.EXE", exe}},
                         {{"KEEN2.EXE", exe},
                          {"2SCREEN0.BIN", screen_a},
                          {"PATCH.PAT", text("%patchfile $156F 2SCREEN0.BIN\r\n \r\n")}}});
    }
    {
        // One byte before the start is never seen; the next occurrence is.
        const Bytes exe = with_bytes_at(executable_with_screen(16000, 5998, screen_a), 11000,
                                        text_screen_image(screen_b));
        // The image at 5998 ends before 10005, so the one laid over at 11000 leaves it whole. A
        // scan that began one byte too early would copy screen_a instead of screen_b.
        cases.push_back({"SignatureBeforeFirstScanPositionSkipped",
                         {{"KEEN3.EXE", exe}},
                         {{"KEEN3.EXE", exe},
                          {"3SCREEN0.BIN", screen_b},
                          {"PATCH.PAT", text(entry(3, 11000))}}});
    }
    {
        // The two files differ by one byte in where the signature starts: offset 99998 is position
        // 99999, just ahead of the scan, and offset 99999 is position 100000, its first.
        const Bytes skipped = executable_with_screen(105000, 99998, screen_a);
        const Bytes found = executable_with_screen(105000, 99999, screen_b);
        // In this episode the patch line lies 11264 below the offset, not 512 as in episodes 1 to
        // 3: 99999 - 11264 = 88735 = 0x15A9F. KEEN4E.EXE stays and gets neither a screen file nor
        // an entry.
        cases.push_back({"LaterEpisodesStartAtPositionOneHundredThousand",
                         {{"KEEN4E.EXE", skipped}, {"KEEN5E.EXE", found}},
                         {{"KEEN4E.EXE", skipped},
                          {"KEEN5E.EXE", found},
                          {"5LOADING.BIN", screen_b},
                          {"PATCH.PAT", text("%patchfile $15A9F 5LOADING.BIN\r\n \r\n")}}});
    }
    {
        const Bytes exe = with_bytes_at(executable_with_screen(30000, 6500, screen_a), 20000,
                                        text_screen_image(screen_b));
        // The images cover 6500 to 10506 and 20000 to 24006, so they do not overlap. Both are
        // complete, and the first alone may give a file and an entry.
        cases.push_back({"OnlyFirstOfTwoSignaturesCopied",
                         {{"KEEN1.EXE", exe}},
                         {{"KEEN1.EXE", exe},
                          {"1SCREEN0.BIN", screen_a},
                          {"PATCH.PAT", text(entry(1, 6500))}}});
    }
    // The scan reads blocks of 16 KiB, doubling up to 256 KiB: a signature
    // across the end of any of them is still found, and so is one that ends
    // a block or starts the next. The KiB at which the blocks end, from the
    // first scan position on:
    for (const std::size_t block_end : {16U, 48U, 112U, 240U, 496U, 752U}) {
        // How many of the signature's 7 bytes lie before the block's end: 3 splits it into 3 and
        // 4, 7 makes it end the block, and 0 makes it start the next one.
        for (const std::size_t back : {3U, 7U, 0U}) {
            // Offset 5999 is the first one scanned. For the 16 KiB end and 3 bytes back this gives
            // 5999 + 16384 - 3 = 22380, so the signature covers 22380 to 22386 and the block ends
            // before 22383.
            const std::size_t offset = 5999 + block_end * 1024 - back;
            // The image takes 4007 of the 5000 bytes, so 993 bytes of filler follow and the end of
            // the file plays no part in these cases.
            const Bytes exe = executable_with_screen(offset + 5000, offset, screen_a);
            cases.push_back({"SignatureAcrossScanBlockEnd" + std::to_string(block_end) + "KiBLess" +
                                 std::to_string(back),
                             {{"KEEN2.EXE", exe}},
                             {{"KEEN2.EXE", exe},
                              {"2SCREEN0.BIN", screen_a},
                              {"PATCH.PAT", text(entry(2, offset))}}});
        }
    }
    // The screen is taken from the bytes the scan read when they hold all
    // of it, else read: a screen that ends with the first block read, and
    // one that ends a byte after it.
    for (const std::size_t past : {0U, 1U}) {
        // The first block ends before 5999 + 16384 = 22383, and the 6 further bytes complete a
        // signature that starts on its last byte. An image of 4007 bytes that ends there starts at
        // 22389 - 4007 = 18382; with `past` at 1 its last byte lies just outside.
        const std::size_t offset = 5999 + 16 * 1024 + 6 - 4007 + past;
        const Bytes exe = executable_with_screen(offset + 5000, offset, screen_b);
        cases.push_back({"ScreenEndsWithScanBlockPlus" + std::to_string(past),
                         {{"KEEN3.EXE", exe}},
                         {{"KEEN3.EXE", exe},
                          {"3SCREEN0.BIN", screen_b},
                          {"PATCH.PAT", text(entry(3, offset))}}});
    }
    // Empty executables are removed and leave no patch script. They still count as inputs that
    // were there, so none_found stays false and standard error must be empty.
    cases.push_back({"ZeroByteExecutablesDeleted",
                     {{"KEEN1.EXE", {}}, {"KEEN4E.EXE", {}}, {"KEEN6.EXE", {}}},
                     {}});
    {
        // Files that end at the first scan position; their signatures begin
        // before it and reach up to it.
        const Bytes early = executable_with_screen(6000, 5993, {});
        const Bytes later = executable_with_screen(100000, 99993, {});
        const Bytes one_byte{0xFD};
        // The last byte of `early` is at offset 5999, position 6000, so a scan from there has one
        // byte to look at and cannot hold the signature. The files must stay as they are, with no
        // screen file and no patch script.
        cases.push_back({"ExecutablesNoLongerThanFirstScanPosition",
                         {{"KEEN1.EXE", early}, {"KEEN2.EXE", one_byte}, {"KEEN5E.EXE", later}},
                         {{"KEEN1.EXE", early}, {"KEEN2.EXE", one_byte}, {"KEEN5E.EXE", later}}});
    }
    {
        // 6107 bytes: the signature at 6000, then 100 bytes of screen before the file ends. The
        // tool must still write a whole screen and an ordinary entry.
        const Bytes exe = executable_with_screen(6000 + 7 + 100, 6000, first_bytes(screen_a, 100));
        cases.push_back({"ScreenPastEndOfFileReadAsZeros",
                         {{"KEEN1.EXE", exe}},
                         {{"KEEN1.EXE", exe},
                          {"1SCREEN0.BIN", zero_filled_screen(first_bytes(screen_a, 100))},
                          {"PATCH.PAT", text(entry(1, 6000))}}});
    }
    {
        // The signature ends the file exactly, at 6007 bytes, so the screen has no byte of its own
        // to read and is expected to be all zeros.
        const Bytes exe = executable_with_screen(6000 + 7, 6000, {});
        cases.push_back({"SignatureAsLastBytesGivesBlankScreen",
                         {{"KEEN3.EXE", exe}},
                         {{"KEEN3.EXE", exe},
                          {"3SCREEN0.BIN", Bytes(kScreenBytes, 0)},
                          {"PATCH.PAT", text(entry(3, 6000))}}});
    }
    {
        const Bytes exe = executable_with_screen(12000, 7000, screen_a);
        cases.push_back({"LongerScreenFileReplacedByExactScreen",
                         {{"KEEN1.EXE", exe}, {"1SCREEN0.BIN", stale_screen}},
                         {{"KEEN1.EXE", exe},
                          {"1SCREEN0.BIN", screen_a},
                          {"PATCH.PAT", text(entry(1, 7000))}}});
    }
    {
        // A search without a find must not open the screen file for writing, since that could
        // empty the old one. No entry is made either, so no PATCH.PAT is expected.
        const Bytes exe = executable_without_screen(12000);
        cases.push_back({"FailedSearchLeavesScreenFileUntouched",
                         {{"KEEN1.EXE", exe}, {"1SCREEN0.BIN", stale_screen}},
                         {{"KEEN1.EXE", exe}, {"1SCREEN0.BIN", stale_screen}}});
    }
    {
        const Bytes exe = executable_with_screen(110000, 100000, screen_a);
        // The signature at 100000 is within the reach of a later episode's scan, so a tool that
        // took this name for an episode's file would leave a screen behind. With no other file
        // there, the run reports that it found no input.
        cases.push_back({"KEEN6EIgnored", {{"KEEN6E.EXE", exe}}, {{"KEEN6E.EXE", exe}}, true});
        cases.push_back({"EmptyKEEN6EStays", {{"KEEN6E.EXE", {}}}, {{"KEEN6E.EXE", {}}}, true});
        const Bytes six = executable_with_screen(110000, 104000, screen_b);
        // The two executables hold different screens at different offsets, so both the screen file
        // and the entry tell which of them was read.
        cases.push_back({"KEEN6ReadBesideKEEN6E",
                         {{"KEEN6E.EXE", exe}, {"KEEN6.EXE", six}},
                         {{"KEEN6E.EXE", exe},
                          {"KEEN6.EXE", six},
                          {"6LOADING.BIN", screen_b},
                          {"PATCH.PAT", text(entry(6, 104000))}}});
    }
    {
        const Bytes exe = executable_with_screen(12000, 8000, screen_a);
        // 602 bytes, far longer than the one entry that replaces them, so leftovers of the old
        // script would show after the new text.
        const Bytes stale = text(std::string(600, 'x') + "\r\n");
        cases.push_back({"StalePatchScriptReplaced",
                         {{"KEEN3.EXE", exe}, {"PATCH.PAT", stale}},
                         {{"KEEN3.EXE", exe},
                          {"3SCREEN0.BIN", screen_a},
                          {"PATCH.PAT", text(entry(3, 8000))}}});
    }
    {
        const Bytes one = executable_with_screen(12000, 6100, screen_a);
        const Bytes three_upper_k = executable_with_screen(12000, 6200, screen_a);
        const Bytes three_lower_k = executable_with_screen(12000, 6300, screen_b);
        // Two names here differ in case alone. KEen3.exe, with its signature at 6200, is the one
        // expected to be read, and kEEn3.exe must stay untouched. The empty kEEn2.exe is deleted
        // like any empty executable, and the files made have upper-case names whatever the input's
        // spelling.
        cases.push_back({"NamesMatchedWithoutRegardToCase",
                         {{"kEEn1.exe", one},
                          {"kEEn2.exe", {}},
                          {"KEen3.exe", three_upper_k},
                          {"kEEn3.exe", three_lower_k}},
                         {{"kEEn1.exe", one},
                          {"KEen3.exe", three_upper_k},
                          {"kEEn3.exe", three_lower_k},
                          {"1SCREEN0.BIN", screen_a},
                          {"3SCREEN0.BIN", screen_a},
                          {"PATCH.PAT", text(entry(1, 6100) + entry(3, 6200))}}});
    }
    return cases;
}

// GoogleTest finds this through the parameter's type, so it must stay in the same namespace.
// Without it a failing case would be shown as raw bytes instead of by its name.
void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

class RunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTest, LeavesExactlyTheExpectedFilesAndConsole) {
    const RunCase& c = GetParam();
    TempDir dir;
    dir.put(c.before);

    const BinaryRun run = run_binary(dir.path());

    // Fatal, because the file and console checks below say little about a run that failed;
    // describe() puts that run into the message.
    ASSERT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.out, kProgress) << describe(run);
    // Standard error has to be empty unless none of the inputs was there, so an unexpected warning
    // fails the case too.
    EXPECT_EQ(run.err, c.none_found ? none_found_line() : "");
    expect_files(run.files, c.after);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunTest, ::testing::ValuesIn(run_cases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             return info.param.name;
                         });

TEST(RunLargeExecutable, ScreenBeyondSixteenMebibytesFoundAndCopied) {
    // Past 2^24 a single-precision position could no longer count single
    // bytes.
    const std::size_t offset = (std::size_t{1} << 24) + 11;
    const Bytes screen = screen_bytes(33);
    TempDir dir;
    // The image ends 100 bytes before the end of the file, so the screen can be read in full.
    dir.write("KEEN2.EXE", executable_with_screen(offset + 4007 + 100, offset, screen));

    const BinaryRun run = run_binary(dir.path());

    ASSERT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.out, kProgress);
    EXPECT_EQ(dir.read("2SCREEN0.BIN"), screen);
    // 2^24 + 11 - 512 = 16776715 = 0xFFFE0B, the same distance of 512 as at small offsets.
    EXPECT_EQ(dir.read("PATCH.PAT"), text("%patchfile $FFFE0B 2SCREEN0.BIN\r\n \r\n"));
}

// The first episode succeeds and the second fails, which shows both that the run stops there and
// that work already done is kept.
TEST(RunFailure, DirectoryInPlaceOfExecutableEndsTheRunWithAReport) {
    const Bytes exe = executable_with_screen(12000, 6000, screen_bytes(7));
    TempDir dir;
    dir.write("KEEN1.EXE", exe);
    std::filesystem::create_directory(dir / "KEEN2.EXE");

    const BinaryRun run = run_binary(dir.path());

    EXPECT_EQ(run.exit_status, 1) << describe(run);
    // Progress goes up to episode 2, whose executable is the directory, and the report follows at
    // once: no line for episode 3 may appear.
    EXPECT_TRUE(ends_in_reports(run.out, progress_lines(2), {"Path/File access error"}))
        << describe(run);
    // The entry made before the failure reaches the patch script at the end.
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"1SCREEN0.BIN", "KEEN1.EXE", "KEEN2.EXE", "PATCH.PAT"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "KEEN2.EXE"));
    EXPECT_EQ(dir.read("KEEN1.EXE"), exe);
    EXPECT_EQ(dir.read("1SCREEN0.BIN"), screen_bytes(7));
    EXPECT_EQ(dir.read("PATCH.PAT"), text(entry(1, 6000)));
}

// A directory in which any change made by a run would show.
Files sensitive_directory() {
    // An ordinary run would add 1SCREEN0.BIN for the first file, delete the empty second one and
    // replace the old patch script.
    return {{"KEEN1.EXE", executable_with_screen(12000, 6000, screen_bytes(5))},
            {"KEEN2.EXE", {}},
            {"PATCH.PAT", text("%patchfile $1 OLD\r\n \r\n")}};
}

// The two prefixes are compared with the start of each stream, so a case need not repeat the whole
// usage text.
struct CommandLineCase {
    std::string name;
    std::vector<std::string> args;
    int exit_status;
    std::string out_prefix; // empty: nothing on stdout
    std::string err_prefix; // empty: nothing on stderr
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AnswersWithoutTouchingFiles) {
    const CommandLineCase& c = GetParam();
    TempDir dir;
    dir.put(sensitive_directory());

    const BinaryRun run = run_binary(dir.path(), with_args(c.args));

    EXPECT_EQ(run.exit_status, c.exit_status) << describe(run);
    // The empty prefix needs its own branch: every text starts with it, so the comparison below
    // would accept any output.
    if (c.out_prefix.empty()) {
        EXPECT_EQ(run.out, "");
    } else {
        // rfind with position 0 can match at the very start alone, so this asks whether the output
        // begins with the prefix.
        EXPECT_EQ(run.out.rfind(c.out_prefix, 0), 0U) << describe(run);
    }
    if (c.err_prefix.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.err.rfind(c.err_prefix, 0), 0U) << describe(run);
    }
    // The expected files are built a second time, which works because the fixtures give the same
    // bytes on each call.
    expect_files(run.files, sensitive_directory());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Help", {"--help"}, 0, "usage: screenlift", ""},
        CommandLineCase{"ShortHelp", {"-h"}, 0, "usage: screenlift", ""},
        CommandLineCase{"Version", {"--version"}, 0, "screenlift ", ""},
        CommandLineCase{"UnknownOption",
                        {"--hlep"},
                        2,
                        "",
                        "screenlift: unknown option --hlep\nusage: screenlift"},
        CommandLineCase{"ACommandsSlip",
                        {"shwo"},
                        2,
                        "",
                        "screenlift: unknown command \"shwo\" (did you mean \"show\"?)\nusage: "
                        "screenlift"},
        CommandLineCase{"ACommandsSlipWithItsFile",
                        {"pakc", "4MSC0001.BMP"},
                        2,
                        "",
                        "screenlift: unknown command \"pakc\" (did you mean \"pack\"?)\nusage: "
                        "screenlift"},
        CommandLineCase{"AnUnknownWord",
                        {"lift"},
                        2,
                        "",
                        "screenlift: unknown command \"lift\"\nusage: screenlift"},
        CommandLineCase{"ACommandAfterTheRunsOptions",
                        {"-C", ".", "show", "1SCREEN0.BIN"},
                        2,
                        "",
                        "screenlift: -C is for the run; show and pack take the file's path\nusage: "
                        "screenlift"},
        CommandLineCase{"TwoDirectories",
                        {"../a", "../b"},
                        2,
                        "",
                        "screenlift: only one DIR is taken, not ../a and ../b\nusage: screenlift"},
        // A file dropped on the program, and a folder that is not there.
        CommandLineCase{"AFile",
                        {"KEEN1.EXE"},
                        1,
                        "",
                        "screenlift: KEEN1.EXE: not a directory (a file is shown by show FILE, "
                        "packed by pack FILE)\n"},
        CommandLineCase{"AMissingDirectory",
                        {"../nothere/game"},
                        1,
                        "",
                        "screenlift: ../nothere/game: No such file or directory\n"},
        CommandLineCase{
            "EmptyArgument", {""}, 2, "", "screenlift: an empty word is no DIR\nusage: screenlift"},
        CommandLineCase{"HelpWithMore",
                        {"--help", "-h"},
                        2,
                        "",
                        "screenlift: --help is given alone\nusage: screenlift"},
        CommandLineCase{"DryRunWithAFile", {"-n", "KEEN1.EXE"}, 1, "", "screenlift: KEEN1.EXE: "},
        CommandLineCase{"DryRunWithHelp",
                        {"--dry-run", "--help"},
                        2,
                        "",
                        "screenlift: --help is given alone\nusage: screenlift"},
        // A dry run answers with its list and touches nothing.
        CommandLineCase{"DryRun", {"--dry-run"}, 0, "create 1SCREEN0.BIN", ""}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

// The program's help lists each command's forms exactly as that command's
// own help gives them, in the same order.
TEST(CommandLineHelp, ListsEachCommandsFormsAsItsOwnHelpDoes) {
    TempDir dir;
    const BinaryRun help = run_binary(dir.path(), with_args({"--help"}));
    ASSERT_EQ(help.exit_status, 0) << describe(help);
    // A usage's forms: its first lines, "usage: " or its indent before each.
    const auto forms = [](const std::string& usage) {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < usage.size();) {
            // If the last line has no newline, `end` is npos and `at` wraps round to 0. The loop
            // then meets the first line again, which lacks the indent, and stops.
            const std::size_t end = usage.find('\n', at);
            const std::string line = usage.substr(at, end - at);
            // Both starts are 7 characters wide, so the forms line up in the help and lose the
            // same width here: "usage: screenlift" becomes "screenlift".
            const std::string_view start = lines.empty() ? "usage: " : "       ";
            if (!line.starts_with(start)) {
                break;
            }
            lines.push_back(line.substr(start.size()));
            at = end + 1;
        }
        return lines;
    };
    const std::vector<std::string> all = forms(help.out);
    for (const char* command : {"show", "pack"}) {
        SCOPED_TRACE(command);
        const BinaryRun own = run_binary(dir.path(), with_args({command, "--help"}));
        ASSERT_EQ(own.exit_status, 0) << describe(own);
        const std::vector<std::string> listed = forms(own.out);
        // Needed before front() is called below, which has no meaning on an empty list.
        ASSERT_FALSE(listed.empty()) << own.out;
        const auto first = std::find(all.begin(), all.end(), listed.front());
        ASSERT_NE(first, all.end()) << help.out;
        // The forms must stand together and in order, so a stretch of equal length is cut from the
        // program's help. The length is held to what is left after `first`: a list that is too
        // short fails the comparison instead of being read past its end.
        EXPECT_EQ(std::vector<std::string>(
                      first,
                      first + std::min<std::ptrdiff_t>(all.end() - first,
                                                       static_cast<std::ptrdiff_t>(listed.size()))),
                  listed)
            << help.out;
        // No other form of the command elsewhere in the program's help.
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                [&](const std::string& form) {
                                    return form.starts_with(std::string("screenlift ") + command);
                                }),
                  static_cast<std::ptrdiff_t>(listed.size()))
            << help.out;
    }
}

// Standard output closed, broken or read no further: the run goes on as
// usual and leaves the files of a normal run, over the six executables and
// over a directory whose thousands of row lines fill a pipe many times over.

Files rich_directory() {
    // The runs of a picture's row add up to its width, as in 3 + 21 = 24. The picture of 6000
    // rows, each one pixel wide, costs few bytes but makes the tool print a great many lines.
    Files files{
        {"KEEN1.EXE", executable_with_screen(8000, 6000, screen_bytes(1))},
        {"KEEN5E.EXE", executable_with_screen(104100, 100000, screen_bytes(5))},
        {"HEADER.000", bmp_template()},
        {"4MSC0001.BIN", run_length_picture(1, std::vector<std::vector<std::uint16_t>>(6000, {1}))},
        {"6MSC0002.BIN", run_length_picture(24, {{3, 21}, {24}})},
        {"6MSC0000.BIN", text_screen_image(screen_bytes(60))},
        {"PATCH.PAT", text("old\r\n")},
    };
    return files;
}

struct LostOutputCase {
    const char* label;
    Output output;
};

void PrintTo(const LostOutputCase& c, std::ostream* out) {
    *out << c.label;
}

class LostOutput : public ::testing::TestWithParam<LostOutputCase> {};

TEST_P(LostOutput, LeavesTheFilesOfANormalRun) {
    // The six executables give little output and the rich directory a lot, so output is lost both
    // in a short run and in the middle of a long one.
    for (const bool rich : {false, true}) {
        SCOPED_TRACE(rich ? "rich directory" : "six executables");
        const Files before = rich ? rich_directory() : six_executables(kPlacements);
        TempDir normal;
        normal.put(before);
        const BinaryRun reference = run_binary(normal.path());
        ASSERT_EQ(reference.exit_status, 0) << describe(reference);
        if (rich) {
            // A pipe on Linux holds 65536 bytes by default, so this much fills it more than three
            // times. With less, the tool might finish writing before it noticed that nobody reads.
            ASSERT_GT(reference.out.size(), 200000U) << "too little output to fill a pipe";
            // Seven files go in, PATCH.PAT among them. The run writes that one anew, so the twelve
            // are six other inputs and six files made.
            EXPECT_EQ(reference.files.size(), 12U); // the inputs and six files made
        } else {
            // For the six executables the expected files are known, so the reference itself is
            // checked before the second run is measured against it.
            expect_files(reference.files, six_executables_after_run(kPlacements));
        }

        TempDir dir;
        dir.put(before);
        const BinaryRun run = run_binary(dir.path(), with_output(GetParam().output));

        // Writing to a pipe without a reader raises SIGPIPE, which ends a process that does not
        // handle or ignore it; that would show here as a signal.
        EXPECT_EQ(run.signal, 0) << describe(run);
        EXPECT_EQ(run.exit_status, 0) << describe(run);
        // What the tool managed to print is not compared, since it depends on when the output went
        // away. The files must not depend on it.
        expect_files(run.files, reference.files);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, LostOutput,
                         ::testing::Values(LostOutputCase{"Closed", Output::Closed},
                                           LostOutputCase{"AllStandardClosed", Output::AllClosed},
                                           LostOutputCase{"BrokenPipe", Output::BrokenPipe},
                                           LostOutputCase{"HeadOneByte", Output::HeadOneByte}),
                         [](const ::testing::TestParamInfo<LostOutputCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
} // namespace screenlift::testing
