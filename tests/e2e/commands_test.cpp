// `pack` and `show --png` at their edges, through the built binary: what may
// stand in OUT's place, two signals while OUT is written, names that carry
// terminal controls, and memory that runs out.

#include "tests/support/fixtures.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace screenlift::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBinary = SCREENLIFT_BINARY;
constexpr const char* kStrace = "/usr/bin/strace";

// Both commands that replace OUT, each with the arguments that make OUT of
// IN; a bare screen is an input of both.
struct Command {
    const char* name;
    std::vector<std::string> (*args)(const std::string& in, const std::string& out);
};

const Command kCommands[] = {
    {"pack",
     [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{"pack", in, out};
     }},
    {"show --png",
     [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{"show", "--png", out, in};
     }},
};

bool make_socket(const fs::path& path) {
    const int handle = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    const bool bound =
        bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(handle);
    return bound;
}

// An OUT that is no regular file or link, a link to anything but a regular
// file or into the system's trees, or IN itself, is refused and left as it
// was: a rename over it would destroy a device node (as root, even
// /dev/null), a FIFO someone reads, a link of the system's, or the input.
TEST(OutPlace, WhatARenameWouldDestroyIsRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<bool(const TempDir&)> make; // false: cannot be made here
        std::string out;
        std::string message; // after "screenlift: "
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const TempDir& dir) { return mkfifo((dir / "OUT").c_str(), 0600) == 0; },
         "OUT", "OUT: a FIFO, not a regular file"},
        {"a device",
         [](const TempDir& dir) {
             return mknod((dir / "OUT").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         "OUT", "OUT: a device, not a regular file"},
        {"a socket", [](const TempDir& dir) { return make_socket(dir / "OUT"); }, "OUT",
         "OUT: a socket, not a regular file"},
        {"a directory", [](const TempDir& dir) { return fs::create_directory(dir / "OUT"); }, "OUT",
         "OUT: a directory, not a regular file"},
        {"the input", [](const TempDir&) { return true; }, "IN", "IN: the same file as IN"},
        {"a hard link of the input",
         [](const TempDir& dir) {
             fs::create_hard_link(dir / "IN", dir / "OUT");
             return true;
         },
         "OUT", "OUT: the same file as IN"},
        {"a link to the input",
         [](const TempDir& dir) {
             fs::create_symlink("IN", dir / "OUT");
             return true;
         },
         "OUT", "OUT: the same file as IN"},
        {"a link to a device",
         [](const TempDir& dir) {
             fs::create_symlink("/dev/null", dir / "OUT");
             return true;
         },
         "OUT", "OUT: a symbolic link to a device, not a regular file"},
        {"a link to a FIFO",
         [](const TempDir& dir) {
             fs::create_symlink("FIFO", dir / "OUT");
             return mkfifo((dir / "FIFO").c_str(), 0600) == 0;
         },
         "OUT", "OUT: a symbolic link to a FIFO, not a regular file"},
        {"a link to a directory",
         [](const TempDir& dir) {
             fs::create_symlink(".", dir / "OUT");
             return true;
         },
         "OUT", "OUT: a symbolic link to a directory, not a regular file"},
        {"a link into /proc",
         [](const TempDir& dir) {
             fs::create_symlink("/proc/self/status", dir / "OUT");
             return true;
         },
         "OUT", "OUT: a symbolic link into /proc, not a regular file"},
    };
    for (const Command& command : kCommands) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command.name) + " over " + c.name);
            const TempDir dir;
            dir.write("IN", screen_bytes(3));
            if (!c.make(dir)) {
                ADD_FAILURE() << "cannot make " << c.name << " here";
                continue;
            }
            const fs::file_type before = fs::symlink_status(dir / c.out).type();
            RunOptions options = with_args(command.args("IN", c.out));
            options.list_files = false;
            options.timeout_ms = 60000;
            const BinaryRun run = run_binary(dir.path(), options);
            EXPECT_EQ(run.exit_status, 1) << describe(run);
            EXPECT_EQ(run.err, "screenlift: " + c.message + "\n");
            EXPECT_EQ(fs::symlink_status(dir / c.out).type(), before);
            EXPECT_EQ(dir.read("IN"), screen_bytes(3));
            for (const std::string& name : dir.names()) {
                EXPECT_NE(name[0], '.') << "a temporary was left: " << name;
            }
        }
    }
}

// Ctrl-C twice while OUT is written, as a user does when a slow medium
// keeps the first from ending the command: strace sends the first signal as
// the temporary is written and the second as it is synced, where the first
// one's stop has not come yet. The command dies by the second, the
// temporary is gone and OUT is as it was. A second signal after the rename
// leaves OUT whole.
TEST(TwoSignals, NoTemporaryIsLeftWhateverTheSignals) {
    if (!fs::exists(kStrace)) {
        GTEST_SKIP() << "no strace";
    }
    struct Case {
        const char* name;
        std::string first;  // the calls where the first signal comes
        std::string second; // the fsync call (1: the temporary's) where the second comes
        bool replaced;      // whether OUT then holds the new file
    };
    const Case cases[] = {
        {"write, then sync", "pwrite64", "1", false},
        {"rename, then the directory's sync", "renameat,renameat2", "2", true},
    };
    for (const Command& command : kCommands) {
        for (const Case& c : cases) {
            for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
                SCOPED_TRACE(std::string(command.name) + ", " + c.name + ", signal " +
                             std::to_string(signal_number));
                const TempDir dir;
                dir.write("IN", screen_bytes(5));
                dir.write("OUT", std::string("old"));
                const std::string signal = ":signal=" + std::to_string(signal_number);
                std::vector<std::string> args = {
                    "-f",   "-qq",
                    "-o",   "/dev/null",
                    "-e",   "inject=" + c.first + signal + ":when=1",
                    "-e",   "inject=fsync" + signal + ":when=" + c.second,
                    kBinary};
                for (const std::string& arg : command.args("IN", "OUT")) {
                    args.push_back(arg);
                    // OUT holds another kind than the command writes.
                    if (args.size() == 10) {
                        args.emplace_back("--force");
                    }
                }
                RunOptions options = other_program(kStrace, args);
                options.timeout_ms = 60000;
                const BinaryRun run = run_binary(dir.path(), options);
                EXPECT_EQ(run.signal, signal_number) << describe(run);
                EXPECT_EQ(dir.names(), (std::vector<std::string>{"IN", "OUT"}));
                EXPECT_EQ(dir.read("OUT") == Bytes({'o', 'l', 'd'}), !c.replaced);
            }
        }
    }
}

// A name from a downloaded directory, in any message of any command, shows
// as text: the bytes a terminal would obey come out as escapes.
TEST(HostileNames, AreShownAsEscapesInEveryMessage) {
    struct Name {
        std::string raw;
        std::string shown;
    };
    const Name names[] = {
        {"\x1b]0;owned\x07", "\\033]0;owned\\a"},
        {"\x1b[2J\x1b[H", "\\033[2J\\033[H"},
        {"\x9b"
         "31m",
         "\\x9b31m"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},
        {"line\nbreak\r", "line\\nbreak\\r"},
        {"del\x7f", "del\\177"},
    };
    struct Use {
        const char* name;
        // The arguments, with the name in them; `dir` holds IN (a screen),
        // and a FIFO and a directory by the name, for the uses that need one.
        std::function<std::vector<std::string>(const std::string& name)> args;
        std::function<std::string(const std::string& shown)> message;
        int exit_status;
    };
    const std::vector<Use> uses = {
        {"-C DIR",
         [](const std::string& n) {
             return std::vector<std::string>{"-C", "x/" + n};
         },
         [](const std::string& s) { return "screenlift: x/" + s + ": No such file or directory"; },
         1},
        {"show FILE",
         [](const std::string& n) {
             return std::vector<std::string>{"show", n};
         },
         [](const std::string& s) {
             return "screenlift: " + s + ": a directory; expected a regular file";
         },
         1},
        {"show --png OUT",
         [](const std::string& n) {
             return std::vector<std::string>{"show", "--png", n, "IN"};
         },
         [](const std::string& s) {
             return "screenlift: " + s + ": a directory, not a regular file";
         },
         1},
        {"show, an unknown option",
         [](const std::string& n) {
             return std::vector<std::string>{"show", "--" + n, "IN"};
         },
         [](const std::string& s) { return "screenlift show: unknown option --" + s; }, 2},
        {"pack IN",
         [](const std::string& n) {
             return std::vector<std::string>{"pack", n, "OUT"};
         },
         [](const std::string& s) {
             return "screenlift: " + s + ": a directory; expected a regular file";
         },
         1},
        {"pack OUT",
         [](const std::string& n) {
             return std::vector<std::string>{"pack", "IN", n};
         },
         [](const std::string& s) {
             return "screenlift: " + s + ": a directory, not a regular file";
         },
         1},
        {"pack, an unknown option",
         [](const std::string& n) {
             return std::vector<std::string>{"pack", "-" + n, "IN", "OUT"};
         },
         [](const std::string& s) { return "screenlift pack: unknown option -" + s; }, 2},
    };
    for (const Use& use : uses) {
        for (const Name& name : names) {
            SCOPED_TRACE(std::string(use.name) + ": " + name.shown);
            const TempDir dir;
            dir.write("IN", screen_bytes(2));
            fs::create_directory(dir / name.raw);
            const BinaryRun run = run_binary(dir.path(), with_args(use.args(name.raw)));
            EXPECT_EQ(run.exit_status, use.exit_status) << describe(run);
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), use.message(name.shown));
            for (const char byte : run.err) {
                const auto value = static_cast<unsigned char>(byte);
                EXPECT_TRUE(value == '\n' || (value >= 0x20 && value < 0x7F))
                    << "a raw byte " << int{value} << " on standard error";
            }
        }
    }
}

// Building with the sanitizers reserves far more address space than any
// limit here leaves.
bool under_sanitizers() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Out of memory, each command says so in one line and writes nothing,
// whatever the limit: at every limit from where the tool can start to
// where it has room, in steps of 16 KiB, the command either does its work
// or ends with that line; it never aborts.
TEST(OutOfMemory, IsOneLineAtEveryLimit) {
    if (under_sanitizers()) {
        GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
    }
    BmpLayout layout;
    layout.width = 320;
    layout.height = 200;
    for (int i = 0; i < layout.width * layout.height; ++i) {
        layout.pixels.push_back(static_cast<std::uint8_t>(i / 3 % 5 == 0));
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"show", {"show", "IN.BIN"}},
        {"show --png of a screen", {"show", "--png", "OUT", "IN.BIN"}},
        {"show --png of a BMP", {"show", "--png", "OUT", "IN.BMP"}},
        {"pack of a screen", {"pack", "IN.BIN", "OUT"}},
        {"pack of a BMP", {"pack", "IN.BMP", "OUT"}},
        {"pack of a PNG", {"pack", "IN.PNG", "OUT"}},
    };
    constexpr std::uint64_t kStep = std::uint64_t{16} * 1024;
    constexpr std::uint64_t kRoom = std::uint64_t{4} * 1024 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        dir.write("IN.BIN", screen_bytes(4));
        dir.write("IN.BMP", one_bit_bmp(layout));
        const BinaryRun drawn =
            run_binary(dir.path(), with_args({"show", "--png", "IN.PNG", "IN.BMP"}));
        ASSERT_EQ(drawn.exit_status, 0) << describe(drawn);
        const BinaryRun free_run = run_binary(dir.path(), with_args(c.args));
        ASSERT_EQ(free_run.exit_status, 0) << describe(free_run);
        const Files done = free_run.files;
        const std::string input = c.args.back() == "OUT" ? c.args[1] : c.args.back();
        int reports = 0;
        for (std::uint64_t limit = kRoom; limit >= kStep; limit -= kStep) {
            RunOptions start = with_memory_limit(limit);
            start.args = {"--version"};
            start.list_files = false;
            if (run_binary(dir.path(), start).exit_status != 0) {
                break; // the program itself no longer starts
            }
            if (dir.exists("OUT")) {
                fs::remove(dir / "OUT");
            }
            RunOptions options = with_memory_limit(limit);
            options.args = c.args;
            const BinaryRun run = run_binary(dir.path(), options);
            SCOPED_TRACE(limit);
            if (run.exit_status == 0) {
                EXPECT_EQ(run.out, free_run.out);
                EXPECT_EQ(run.files, done);
                continue;
            }
            ++reports;
            ASSERT_EQ(run.exit_status, 1) << describe(run);
            EXPECT_TRUE(run.err == "screenlift: " + input + ": not enough memory to read it\n" ||
                        run.err == "screenlift: " + input + ": not enough memory to draw it\n" ||
                        run.err == "screenlift: " + input + ": not enough memory to pack it\n")
                << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(dir.exists("OUT"));
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"IN.BIN", "IN.BMP", "IN.PNG"}));
        }
        EXPECT_GT(reports, 0) << "no limit left too little memory";
    }

    // The largest input `show` takes cannot be held under a limit the
    // program itself fits in.
    const TempDir dir;
    dir.write("BIG.BIN", Bytes(std::size_t{16} * 1024 * 1024, 0x1F));
    RunOptions options = with_memory_limit(std::uint64_t{8} * 1024 * 1024);
    options.args = {"show", "--png", "OUT", "BIG.BIN"};
    const BinaryRun run = run_binary(dir.path(), options);
    EXPECT_EQ(run.exit_status, 1) << describe(run);
    EXPECT_EQ(run.err, "screenlift: BIG.BIN: not enough memory to read it\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"BIG.BIN"});
}

} // namespace
} // namespace screenlift::testing
