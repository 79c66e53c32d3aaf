// A directory that may come from anywhere, met by the built tool: symbolic
// links, FIFOs, sockets and devices where its files belong, and a directory
// it may not write. Nothing in it may make the run write outside it, hang,
// or create what it does not need.

#include "tests/support/fixtures.h"
#include "tests/support/privileges.h"
#include "tests/support/report_text.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBinary = SCREENLIFT_BINARY;
constexpr int kTimeoutMs = 20000; // far beyond a run; only a hang reaches it

const std::string kAccessError = masked_report("Path/File access error");

// A directory in which the run writes every kind of file it writes: a screen
// file and a patch script entry for episodes 1 and 4, a BMP, a text screen.
void lay_out_game(const TempDir& dir) {
    dir.write("KEEN1.EXE", executable_with_screen(9000, 6100, screen_bytes(1)));
    dir.write("KEEN4E.EXE", executable_with_screen(104200, 100020, screen_bytes(4)));
    dir.write("4MSC0001.BIN", run_length_picture(20, {{3, 5, 12}, {20}}));
    dir.write("4MSC0000.BIN", text_screen_image(screen_bytes(9)));
}

// The same with the BMP template, so that the picture becomes a BMP too.
void lay_out_game_with_template(const TempDir& dir) {
    lay_out_game(dir);
    dir.write("HEADER.000", bmp_template());
}

// Every entry of a directory: its bytes, or for a link "-> target".
std::map<std::string, std::string> contents(const fs::path& directory) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            out[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            out[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            out[name] = "(not a regular file)";
        }
    }
    return out;
}

BinaryRun run_bounded(const TempDir& dir) {
    return run_binary(dir.path(), with_timeout(kTimeoutMs));
}

// The run of the same directory with regular files only, for comparison.
struct Reference {
    BinaryRun run;
    std::map<std::string, std::string> after;
};

Reference reference_run(const std::function<void(const TempDir&)>& lay_out) {
    TempDir dir;
    lay_out(dir);
    Reference reference{run_bounded(dir), {}};
    reference.after = contents(dir.path());
    return reference;
}

// ---------------------------------------------------------------------------
// A symbolic link where the run writes, in either case, to a file outside:
// the run ends with the access error, and neither the link nor its target
// changes.

struct LinkCase {
    const char* label;
    const char* name;
    const char* target; // in the outside directory; "" for one that is not there
};

const LinkCase kWrittenLinks[] = {
    {"ScreenFile", "1SCREEN0.BIN", "victim"},       {"ScreenFileLower", "1screen0.bin", "victim"},
    {"LaterScreenFile", "4LOADING.BIN", "victim"},  {"PatchScript", "PATCH.PAT", "victim"},
    {"PatchScriptLower", "patch.pat", "victim"},    {"Bitmap", "4MSC0001.BMP", "victim"},
    {"BitmapLower", "4msc0001.bmp", "victim"},      {"TextScreen", "4SCREEN0.BIN", "victim"},
    {"TextScreenMixed", "4Screen0.bin", "victim"},  {"Scratch", "TEMP.000", "victim"},
    {"ScratchLower", "temp.000", "victim"},         {"ToADirectory", "1SCREEN0.BIN", "folder"},
    {"LeadingNowhere", "1SCREEN0.BIN", ""},         {"TemplateLeadingNowhere", "HEADER.000", ""},
    {"PatchScriptLeadingNowhere", "PATCH.PAT", ""},
};

class WrittenLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(WrittenLink, EndsTheRunAndChangesNothingOutside) {
    const LinkCase& c = GetParam();
    TempDir outside;
    const Bytes victim{'m', 'i', 'n', 'e', '\n'};
    outside.write("victim", victim);
    fs::create_directory(outside / "folder");
    TempDir dir;
    lay_out_game(dir);
    const fs::path target = outside / (*c.target != '\0' ? c.target : "not-there");
    fs::create_symlink(target, dir / c.name);

    const BinaryRun run = run_bounded(dir);

    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_TRUE(mask_locations(run.out).ends_with(kAccessError)) << describe(run);
    EXPECT_EQ(outside.read("victim"), victim);
    EXPECT_TRUE(fs::is_empty(outside / "folder"));
    EXPECT_EQ(outside.names(), (std::vector<std::string>{"folder", "victim"}));
    EXPECT_TRUE(fs::is_symlink(dir / c.name));
    EXPECT_EQ(fs::read_symlink(dir / c.name), target);
}

INSTANTIATE_TEST_SUITE_P(Links, WrittenLink, ::testing::ValuesIn(kWrittenLinks),
                         [](const auto& info) { return std::string(info.param.label); });

// Inputs that are only read are read through a link to a regular file: the
// run is the same as with the files themselves in place.
TEST(ReadLink, InputsAreReadThroughLinks) {
    const auto lay_out = lay_out_game_with_template;
    const Reference plain = reference_run(lay_out);
    ASSERT_EQ(plain.run.exit_status, 0) << describe(plain.run);

    TempDir outside;
    TempDir dir;
    lay_out(outside);
    for (const char* name : {"KEEN1.EXE", "KEEN4E.EXE", "4MSC0001.BIN", "4MSC0000.BIN"}) {
        fs::create_symlink(outside / name, dir / name);
    }
    fs::create_symlink(outside / "HEADER.000", dir / "header.000");
    const auto inputs_before = contents(outside.path());

    const BinaryRun run = run_bounded(dir);

    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.out, plain.run.out);
    EXPECT_EQ(contents(outside.path()), inputs_before);
    for (const char* name :
         {"1SCREEN0.BIN", "4LOADING.BIN", "PATCH.PAT", "4MSC0001.BMP", "4SCREEN0.BIN"}) {
        EXPECT_EQ(dir.read(name), Bytes(plain.after.at(name).begin(), plain.after.at(name).end()))
            << name;
    }
}

// A link that leads nowhere in an input's place is a missing input: skipped,
// and left where it is. An empty input reached through a link is deleted as
// any empty input is, which removes the link and not what it points to.
TEST(ReadLink, LinkLeadingNowhereIsAMissingInput) {
    const Reference plain = reference_run([](const TempDir& dir) {
        dir.write("KEEN4E.EXE", executable_with_screen(104200, 100020, screen_bytes(4)));
    });
    TempDir outside;
    outside.write("empty", Bytes{});
    TempDir dir;
    dir.write("KEEN4E.EXE", executable_with_screen(104200, 100020, screen_bytes(4)));
    for (const char* name : {"KEEN1.EXE", "4MSC0001.BIN", "4MSC0000.BIN", "HEADER.000"}) {
        fs::create_symlink(outside / "nothing", dir / name);
    }
    fs::create_symlink(outside / "empty", dir / "KEEN2.EXE");

    const BinaryRun run = run_bounded(dir);

    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.out, plain.run.out);
    auto expected = plain.after;
    for (const char* name : {"KEEN1.EXE", "4MSC0001.BIN", "4MSC0000.BIN", "HEADER.000"}) {
        expected[name] = "-> " + (outside / "nothing").string();
    }
    EXPECT_EQ(contents(dir.path()), expected);
    EXPECT_EQ(outside.names(), std::vector<std::string>{"empty"});
}

// ---------------------------------------------------------------------------
// Two names of the run that are one file (hard links, as tar keeps them):
// the run ends with the access error before it writes the file, which keeps
// its bytes under both names.

struct HardLinkCase {
    const char* label;
    const char* written;
    const char* other;
};

const HardLinkCase kHardLinks[] = {
    {"ScreenFileIsExecutable", "1SCREEN0.BIN", "KEEN1.EXE"},
    {"PatchScriptIsExecutable", "PATCH.PAT", "KEEN4E.EXE"},
    {"ScratchIsAPicture", "TEMP.000", "4MSC0001.BIN"},
};

class HardLink : public ::testing::TestWithParam<HardLinkCase> {};

TEST_P(HardLink, EndsTheRunAndKeepsTheFile) {
    const HardLinkCase& c = GetParam();
    TempDir dir;
    lay_out_game_with_template(dir);
    fs::create_hard_link(dir / c.other, dir / c.written);
    const Bytes shared = dir.read(c.other);

    const BinaryRun run = run_bounded(dir);

    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_TRUE(mask_locations(run.out).ends_with(kAccessError)) << describe(run);
    EXPECT_EQ(dir.read(c.other), shared);
    EXPECT_EQ(fs::hard_link_count(dir / c.written), 2U);
}

INSTANTIATE_TEST_SUITE_P(Pairs, HardLink, ::testing::ValuesIn(kHardLinks),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// A game kept on a read-only medium (a CD image, a read-only mount): inputs
// reached there through links are read, and a run in the medium itself
// fails at its first output, changing nothing.

// A read-only bind mount of `source` at `target`, in a mount namespace of
// this test process's own, so that nothing outside it sees the mount. The
// reason, where mounting is not permitted.
std::optional<std::string> mount_read_only(const fs::path& source, const fs::path& target) {
    const auto failed = [](const char* step) {
        return std::string(step) + ": " + std::strerror(errno);
    };
    if (unshare(CLONE_NEWNS) != 0) {
        return failed("unshare(CLONE_NEWNS)");
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failed("making the mounts private");
    }
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return failed("mount --bind");
    }
    if (mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        umount2(target.c_str(), MNT_DETACH);
        return failed("mount -o remount,ro,bind");
    }
    return std::nullopt;
}

TEST(ReadOnlyMedium, InputsThereAreReadAndOutputsThereRefused) {
    const auto lay_out = lay_out_game_with_template;
    const Reference plain = reference_run(lay_out);
    ASSERT_EQ(plain.run.exit_status, 0) << describe(plain.run);

    TempDir source;
    lay_out(source);
    TempDir medium;
    if (const auto refused = mount_read_only(source.path(), medium.path())) {
        GTEST_SKIP() << "no read-only mount here: " << *refused;
    }
    const auto on_medium = contents(medium.path());

    TempDir dir;
    for (const char* name :
         {"KEEN1.EXE", "KEEN4E.EXE", "4MSC0001.BIN", "4MSC0000.BIN", "HEADER.000"}) {
        fs::create_symlink(medium / name, dir / name);
    }
    const BinaryRun run = run_bounded(dir);
    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.out, plain.run.out);
    for (const char* name :
         {"1SCREEN0.BIN", "4LOADING.BIN", "PATCH.PAT", "4MSC0001.BMP", "4SCREEN0.BIN"}) {
        EXPECT_EQ(dir.read(name), Bytes(plain.after.at(name).begin(), plain.after.at(name).end()))
            << name;
    }

    const BinaryRun in_medium = run_bounded(medium);
    EXPECT_EQ(in_medium.exit_status, 1) << describe(in_medium);
    EXPECT_EQ(mask_locations(in_medium.out), masked_report("Permission denied"))
        << describe(in_medium);
    EXPECT_EQ(contents(medium.path()), on_medium);
    umount2(medium.path().c_str(), MNT_DETACH);
}

// ---------------------------------------------------------------------------
// A FIFO, socket or device where any file of the run belongs: the run never
// waits on it and ends with the access error; the thing stays as it was.

enum class Special { Fifo, Socket, LinkToDevice, LinkToFifo };

struct SpecialCase {
    const char* label;
    const char* name;
    Special kind;
};

const SpecialCase kSpecials[] = {
    {"ExecutableFifo", "KEEN1.EXE", Special::Fifo},
    {"LaterExecutableFifo", "KEEN4E.EXE", Special::Fifo},
    {"PictureFifo", "4MSC0001.BIN", Special::Fifo},
    {"TextImageFifo", "4MSC0000.BIN", Special::Fifo},
    {"TemplateFifo", "HEADER.000", Special::Fifo},
    {"ScratchFifo", "TEMP.000", Special::Fifo},
    {"ScreenFileFifo", "1SCREEN0.BIN", Special::Fifo},
    {"PatchScriptFifo", "PATCH.PAT", Special::Fifo},
    {"BitmapFifo", "4MSC0001.BMP", Special::Fifo},
    {"TextScreenFifo", "4SCREEN0.BIN", Special::Fifo},
    {"ExecutableSocket", "KEEN1.EXE", Special::Socket},
    {"PatchScriptSocket", "PATCH.PAT", Special::Socket},
    {"ExecutableLinkToDevice", "KEEN1.EXE", Special::LinkToDevice},
    {"TemplateLinkToDevice", "HEADER.000", Special::LinkToDevice},
    {"PictureLinkToFifo", "4MSC0001.BIN", Special::LinkToFifo},
};

class SpecialFile : public ::testing::TestWithParam<SpecialCase> {};

void make_socket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

TEST_P(SpecialFile, IsRefusedWithoutWaiting) {
    const SpecialCase& c = GetParam();
    TempDir outside;
    TempDir dir;
    lay_out_game(dir);
    std::error_code ignored;
    fs::remove(dir / c.name, ignored);
    switch (c.kind) {
    case Special::Fifo:
        ASSERT_EQ(mkfifo((dir / c.name).c_str(), 0666), 0);
        break;
    case Special::Socket:
        make_socket(dir / c.name);
        break;
    case Special::LinkToDevice:
        fs::create_symlink("/dev/zero", dir / c.name);
        break;
    case Special::LinkToFifo:
        ASSERT_EQ(mkfifo((outside / "pipe").c_str(), 0666), 0);
        fs::create_symlink(outside / "pipe", dir / c.name);
        break;
    }
    const auto status_before = fs::symlink_status(dir / c.name).type();

    const BinaryRun run = run_bounded(dir);

    EXPECT_FALSE(run.timed_out) << describe(run);
    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_TRUE(mask_locations(run.out).ends_with(kAccessError)) << describe(run);
    EXPECT_EQ(fs::symlink_status(dir / c.name).type(), status_before);
}

INSTANTIATE_TEST_SUITE_P(Specials, SpecialFile, ::testing::ValuesIn(kSpecials),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The existence probe creates nothing: in a directory the user may not write
// (a mounted image, a shared copy), outputs that are there and may be
// written are rewritten, and every absent input is skipped.

TEST(ReadOnlyDirectory, AbsentInputsAreSkippedWithoutCreatingThem) {
    TempDir root;
    const fs::path game = root / "game";
    fs::create_directory(game);
    const auto put = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(game / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        ASSERT_EQ(chmod((game / name).c_str(), 0666), 0);
    };
    put("KEEN1.EXE", executable_with_screen(9000, 6100, screen_bytes(1)));
    put("1SCREEN0.BIN", Bytes(5000, 0xEE));
    put("PATCH.PAT", Bytes{'o', 'l', 'd'});
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(game.c_str(), 0555), 0);
    if (!can_run_unprivileged(game, kBinary)) {
        GTEST_SKIP() << "the unprivileged user cannot reach the binary or the directory";
    }

    RunOptions options = as_user(User::Unprivileged);
    options.timeout_ms = kTimeoutMs;
    const BinaryRun run = run_binary(game, options);

    EXPECT_EQ(run.exit_status, 0) << describe(run);
    EXPECT_EQ(run.out, progress_lines(6));
    const auto after = contents(game);
    EXPECT_EQ(after.size(), 3U);
    const Bytes screen = screen_bytes(1);
    EXPECT_EQ(after.at("1SCREEN0.BIN"), std::string(screen.begin(), screen.end()));
    EXPECT_EQ(after.at("PATCH.PAT"), "%patchfile $15D4 1SCREEN0.BIN\r\n \r\n");
}

// ---------------------------------------------------------------------------
// Each kind of cause a failed run meets, and the one line on standard error
// that names its file, the cause and the stage, while standard output keeps
// the report's bytes.

struct ErrorLineCase {
    const char* label;
    std::function<void(const TempDir&)> lay_out;
    std::string line;
    RunOptions options;
};

void put_picture(const TempDir& dir) {
    dir.write("4MSC0001.BIN", run_length_picture(20, {{3, 5, 12}, {20}}));
}

void put_read_only(const TempDir& dir, const std::string& name, const Bytes& bytes, mode_t mode) {
    dir.write(name, bytes);
    ASSERT_EQ(chmod((dir / name).c_str(), mode), 0);
}

std::vector<ErrorLineCase> error_line_cases() {
    const std::string converting = " while converting episode 4's picture 1 to a BMP\n";
    const std::string lifting = " while lifting episode 1's screen from its executable\n";
    const Bytes executable = executable_with_screen(9000, 6100, screen_bytes(1));
    std::vector<ErrorLineCase> cases = {
        {"PatchScriptADirectory",
         [](const TempDir& dir) { fs::create_directory(dir / "PATCH.PAT"); },
         "screenlift: PATCH.PAT: Path/File access error (a directory) while opening the patch "
         "script\n",
         {}},
        {"PatchScriptALink",
         [](const TempDir& dir) {
             dir.write("NOTES.TXT", Bytes{'k'});
             fs::create_symlink("NOTES.TXT", dir / "PATCH.PAT");
         },
         "screenlift: PATCH.PAT: Path/File access error (a symbolic link; a file the run writes "
         "is never reached through one) while opening the patch script\n",
         {}},
        {"TemplateADirectory",
         [](const TempDir& dir) {
             put_picture(dir);
             fs::create_directory(dir / "HEADER.000");
         },
         "screenlift: HEADER.000: Path/File access error (a directory)" + converting,
         {}},
        {"TemplateLeadsNowhere",
         [](const TempDir& dir) {
             put_picture(dir);
             fs::create_symlink("NOWHERE", dir / "HEADER.000");
         },
         "screenlift: HEADER.000: Path/File access error (a symbolic link that leads nowhere)" +
             converting,
         {}},
        {"BitmapAFifo",
         [](const TempDir& dir) {
             put_picture(dir);
             dir.write("HEADER.000", bmp_template());
             ASSERT_EQ(mkfifo((dir / "4MSC0001.BMP").c_str(), 0666), 0);
         },
         "screenlift: 4MSC0001.BMP: Path/File access error (not a regular file)" + converting,
         {}},
        {"ScreenFileIsTheExecutable",
         [executable](const TempDir& dir) {
             dir.write("KEEN1.EXE", executable);
             fs::create_hard_link(dir / "KEEN1.EXE", dir / "1SCREEN0.BIN");
         },
         "screenlift: 1SCREEN0.BIN: Path/File access error (another of the run's names leads to "
         "the same file)" +
             lifting,
         {}},
        {"ScreenFileTooLarge",
         [executable](const TempDir& dir) { dir.write("KEEN1.EXE", executable); },
         "screenlift: 1SCREEN0.BIN: Disk full (File too large)" + lifting,
         with_file_size_limit(2000)},
        {"PictureTooLargeForABmp",
         [](const TempDir& dir) {
             Bytes picture;
             put_u16(picture, 16369);
             put_u16(picture, 32);
             dir.write("4MSC0001.BIN", picture);
             dir.write("HEADER.000", bmp_template());
         },
         "screenlift: 4MSC0001.BIN: Illegal function call" + converting,
         {}},
        {"EmptyInputReadOnly",
         [](const TempDir& dir) { put_read_only(dir, "KEEN1.EXE", {}, 0444); },
         "screenlift: KEEN1.EXE: Path/File access error (a read-only file)" + lifting,
         as_user(User::Unprivileged)},
        {"ExecutableUnreadable",
         [executable](const TempDir& dir) { put_read_only(dir, "KEEN1.EXE", executable, 0); },
         "screenlift: KEEN1.EXE: Path/File access error (Permission denied)" + lifting,
         as_user(User::Unprivileged)},
    };
    return cases;
}

void PrintTo(const ErrorLineCase& c, std::ostream* out) {
    *out << c.label;
}

class RunErrorLine : public ::testing::TestWithParam<ErrorLineCase> {};

TEST_P(RunErrorLine, NamesTheFileTheCauseAndTheStage) {
    const ErrorLineCase& c = GetParam();
    TempDir dir;
    c.lay_out(dir);
    RunOptions options = c.options;
    options.timeout_ms = kTimeoutMs;
    if (options.user == User::Unprivileged) {
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        if (!can_run_unprivileged(dir.path(), kBinary)) {
            GTEST_SKIP() << "the unprivileged user cannot reach the binary or the directory";
        }
    }
    const BinaryRun run = run_binary(dir.path(), options);

    EXPECT_EQ(run.exit_status, 1) << describe(run);
    const Reports reports = parse_reports(run.out);
    EXPECT_EQ(reports.messages.size(), 1U) << describe(run);
    EXPECT_EQ(run.err, c.line);
}

INSTANTIATE_TEST_SUITE_P(Causes, RunErrorLine, ::testing::ValuesIn(error_line_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace screenlift::testing
