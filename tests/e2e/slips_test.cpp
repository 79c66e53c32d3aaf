// The slips of a person at the keyboard, through the built binary: `pack`
// and `show`'s exports replace an existing OUT only when it holds what they
// write, unless --force, and never the game's executables without it; `pack`
// without OUT puts a file named as the run writes it back where the run
// lifts it from, and refuses every other name.

#include "tests/support/fixtures.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace screenlift::testing {
namespace {

BinaryRun run(const TempDir& dir, const std::vector<std::string>& args) {
    RunOptions options = with_args(args);
    options.list_files = false;
    return run_binary(dir.path(), options);
}

Bytes picture_bmp() {
    BmpLayout layout;
    layout.width = 12;
    layout.height = 3;
    for (std::size_t i = 0; i < 36; ++i) {
        layout.pixels.push_back(static_cast<std::uint8_t>(i % 5 == 0));
    }
    return one_bit_bmp(layout);
}

// What a command writes, made in a directory of its own: the file the
// command writes into a name that was free.
Bytes made_by(const std::vector<std::string>& args_before_out, const std::string& in,
              const Bytes& in_bytes, const std::vector<std::string>& args_after_out = {}) {
    const TempDir dir;
    dir.write(in, in_bytes);
    std::vector<std::string> args = args_before_out;
    args.emplace_back("FRESH");
    args.insert(args.end(), args_after_out.begin(), args_after_out.end());
    const BinaryRun made = run(dir, args);
    EXPECT_EQ(made.exit_status, 0) << describe(made);
    return dir.exists("FRESH") ? dir.read("FRESH") : Bytes{};
}

// A file of every kind that may stand at OUT, and how a refusal names it.
struct Held {
    const char* text;
    Bytes bytes;
};

std::vector<Held> every_kind() {
    const Bytes screen = screen_bytes(4);
    return {
        {"a DOS executable", Bytes{'M', 'Z'} + Bytes(300, 0x90)},
        {"a BMP", picture_bmp()},
        {"a PNG", made_by({"show", "--png"}, "S.BIN", screen, {"S.BIN"})},
        {"an XBin", made_by({"show", "--xb"}, "S.BIN", screen, {"S.BIN"})},
        {"binary text with a SAUCE record",
         made_by({"show", "--sauce"}, "S.BIN", screen, {"S.BIN"})},
        {"a bare 4000-byte screen", screen},
        {"a text screen image", text_screen_image(screen)},
        {"a run-length picture", run_length_picture(8, {{3, 5}, {0, 8}})},
        {"57 bytes of another kind", Bytes(57, 'x')},
    };
}

// Each command that replaces OUT, what it writes, and the kinds it replaces.
struct Command {
    const char* name;
    const char* in;
    Bytes in_bytes;
    std::vector<std::string> before_out; // the words before OUT
    std::vector<std::string> after_out;  // and after it
    const char* writes;
    std::vector<std::string> replaces; // by their Held text
};

std::vector<Command> every_command() {
    const Bytes screen = screen_bytes(9);
    const std::string image = "a text screen image";
    const std::string bare = "a bare 4000-byte screen";
    return {
        {"pack of a picture",
         "IN.BMP",
         picture_bmp(),
         {"pack", "IN.BMP"},
         {},
         "a run-length picture",
         {"a run-length picture"}},
        {"pack of a screen",
         "IN.BIN",
         screen,
         {"pack", "IN.BIN"},
         {},
         "a text screen image or a bare screen",
         {image, bare}},
        {"pack --bare",
         "IN.BIN",
         screen,
         {"pack", "--bare", "IN.BIN"},
         {},
         "a text screen image or a bare screen",
         {image, bare}},
        {"show --png", "IN.BIN", screen, {"show", "--png"}, {"IN.BIN"}, "a PNG", {"a PNG"}},
        {"show --xb", "IN.BIN", screen, {"show", "--xb"}, {"IN.BIN"}, "an XBin", {"an XBin"}},
        // An XBin made for an editor carries a SAUCE record too.
        {"show --sauce",
         "IN.BIN",
         screen,
         {"show", "--sauce"},
         {"IN.BIN"},
         "a file with a SAUCE record",
         {"binary text with a SAUCE record", "an XBin"}},
    };
}

std::vector<std::string> with_out(const Command& command, const std::string& out, bool force) {
    std::vector<std::string> args = command.before_out;
    if (force) {
        args.insert(args.begin() + 1, "--force");
    }
    args.push_back(out);
    args.insert(args.end(), command.after_out.begin(), command.after_out.end());
    return args;
}

TEST(Slips, AnOutOfAnotherKindIsLeftAsItIsUnlessForced) {
    const std::vector<Held> kinds = every_kind();
    for (const Command& command : every_command()) {
        const Bytes written =
            made_by(command.before_out, command.in, command.in_bytes, command.after_out);
        ASSERT_FALSE(written.empty()) << command.name;
        std::vector<Held> outs = kinds;
        outs.push_back({"an empty file", Bytes{}});
        for (const Held& held : outs) {
            for (const bool force : {false, true}) {
                SCOPED_TRACE(std::string(command.name) + " over " + held.text +
                             (force ? ", --force" : ""));
                const TempDir dir;
                dir.write(command.in, command.in_bytes);
                dir.write("OUT.X", held.bytes);
                const BinaryRun result = run(dir, with_out(command, "OUT.X", force));
                const bool replaces = force || held.bytes.empty() ||
                                      std::find(command.replaces.begin(), command.replaces.end(),
                                                held.text) != command.replaces.end();
                if (replaces) {
                    EXPECT_EQ(result.exit_status, 0) << describe(result);
                    EXPECT_EQ(result.err, "");
                    EXPECT_EQ(dir.read("OUT.X"), written);
                } else {
                    EXPECT_EQ(result.exit_status, 1) << describe(result);
                    EXPECT_EQ(result.err, "screenlift: OUT.X: holds " + std::string(held.text) +
                                              ", not " + command.writes +
                                              "; give --force to replace it\n");
                    EXPECT_EQ(dir.read("OUT.X"), held.bytes);
                }
                EXPECT_EQ(result.out, "");
                EXPECT_EQ(dir.names(), (std::vector<std::string>{command.in, "OUT.X"}));
            }
        }
    }
}

// The game's executables, found by their names in any case, even when
// they hold what the command writes; nothing is refused where there is
// nothing to lose.
TEST(Slips, TheGamesExecutablesAreReplacedOnlyWhenForced) {
    const std::vector<Command> commands = every_command();
    const Command& picture = commands[0];
    const Command& screen = commands[1];
    const Command& png = commands[3];
    struct Case {
        const Command& command;
        const char* out;
        Bytes held;
        std::string message; // empty: replaced
    };
    const Bytes exe = Bytes{'M', 'Z'} + Bytes(300, 0x90);
    const Bytes old_picture = run_length_picture(8, {{8}});
    const Case cases[] = {
        {picture, "KEEN4E.EXE", exe,
         "KEEN4E.EXE: holds a DOS executable, not a run-length picture; give --force to "
         "replace it"},
        {picture, "KEEN5E.EXE", old_picture,
         "KEEN5E.EXE: holds a run-length picture, but its name is one of the game's "
         "executables; give --force to replace it"},
        {screen, "KEEN1.exe", text_screen_image(screen_bytes(1)),
         "KEEN1.exe: holds a text screen image, but its name is one of the game's executables; "
         "give --force to replace it"},
        {png, "KEEN6.EXE", Bytes{},
         "KEEN6.EXE: holds an empty file, but its name is one of the game's executables; give "
         "--force to replace it"},
        // Names that only look like theirs.
        {picture, "KEEN7.EXE", old_picture, ""},
        {picture, "KEEN4.EXE", old_picture, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command.name) + " over " + c.out);
        const TempDir dir;
        dir.write(c.command.in, c.command.in_bytes);
        dir.write(c.out, c.held);
        const BinaryRun refused = run(dir, with_out(c.command, c.out, false));
        if (c.message.empty()) {
            EXPECT_EQ(refused.exit_status, 0) << describe(refused);
            EXPECT_NE(dir.read(c.out), c.held);
            continue;
        }
        EXPECT_EQ(refused.exit_status, 1) << describe(refused);
        EXPECT_EQ(refused.err, "screenlift: " + c.message + "\n");
        EXPECT_EQ(dir.read(c.out), c.held);
        const BinaryRun forced = run(dir, with_out(c.command, c.out, true));
        EXPECT_EQ(forced.exit_status, 0) << describe(forced);
        EXPECT_NE(dir.read(c.out), c.held);
        EXPECT_EQ(dir.names().size(), 2U);
    }
    // Where none is, one is made.
    const TempDir dir;
    dir.write("IN.BMP", picture_bmp());
    const BinaryRun made = run(dir, {"pack", "IN.BMP", "KEEN1.EXE"});
    EXPECT_EQ(made.exit_status, 0) << describe(made);
    EXPECT_TRUE(dir.exists("KEEN1.EXE"));
}

// `pack FILE`: OUT is where the run lifts FILE's name from, in that file's
// form, beside FILE, and replaced as it would be if given; a FILE of
// another name, or one that does not pack into that form, is refused.
TEST(Slips, PackWithoutOutPutsTheRunsFilesBack) {
    const Bytes screen = screen_bytes(6);
    const Bytes bmp = picture_bmp();
    const Bytes picture_packed = made_by({"pack", "IN.BMP"}, "IN.BMP", bmp);
    const Bytes png = made_by({"show", "--png"}, "IN.BMP", bmp, {"IN.BMP"});
    const Bytes xbin = made_by({"show", "--xb"}, "S.BIN", screen, {"S.BIN"});
    const Bytes binary_text = made_by({"show", "--sauce"}, "S.BIN", screen, {"S.BIN"});
    const Bytes old_picture = run_length_picture(8, {{8}});
    const Bytes old_image = text_screen_image(screen_bytes(1));
    struct Case {
        std::vector<std::string> args;
        Files before; // besides FILE's directory
        Files after;  // every file afterwards; empty: as before
        int exit_status;
        std::string err;
    };
    const std::string needed =
        " (only the name of a file the run writes tells where it goes back)\n";
    const Case cases[] = {
        {{"pack", "4MSC0001.BMP"},
         {{"4MSC0001.BMP", bmp}, {"4MSC0001.BIN", old_picture}},
         {{"4MSC0001.BMP", bmp}, {"4MSC0001.BIN", picture_packed}},
         0,
         ""},
        {{"pack", "6msc0002.png"},
         {{"6msc0002.png", png}},
         {{"6msc0002.png", png}, {"6MSC0002.BIN", picture_packed}},
         0,
         ""},
        {{"pack", "4SCREEN0.XB"},
         {{"4SCREEN0.XB", xbin}, {"4MSC0000.BIN", old_image}},
         {{"4SCREEN0.XB", xbin}, {"4MSC0000.BIN", text_screen_image(screen)}},
         0,
         ""},
        {{"pack", "5Screen3.bin"},
         {{"5Screen3.bin", screen}},
         {{"5Screen3.bin", screen}, {"5MSC0003.BIN", text_screen_image(screen)}},
         0,
         ""},
        {{"pack", "6SCREEN0.BIN"},
         {{"6SCREEN0.BIN", screen}},
         {{"6SCREEN0.BIN", screen}, {"6MSC0000.BIN", text_screen_image(screen)}},
         0,
         ""},
        {{"pack", "1SCREEN0.XB"},
         {{"1SCREEN0.XB", xbin}, {"1SCREEN0.BIN", screen_bytes(1)}},
         {{"1SCREEN0.XB", xbin}, {"1SCREEN0.BIN", screen}},
         0,
         ""},
        {{"pack", "2screen0.xb"},
         {{"2screen0.xb", xbin}},
         {{"2screen0.xb", xbin}, {"2SCREEN0.BIN", screen}},
         0,
         ""},
        {{"pack", "--bare", "3SCREEN0.XB"},
         {{"3SCREEN0.XB", xbin}},
         {{"3SCREEN0.XB", xbin}, {"3SCREEN0.BIN", screen}},
         0,
         ""},
        {{"pack", "4LOADING"},
         {{"4LOADING", binary_text}},
         {{"4LOADING", binary_text}, {"4LOADING.BIN", screen}},
         0,
         ""},
        {{"pack", "5LOADING.XB"},
         {{"5LOADING.XB", xbin}},
         {{"5LOADING.XB", xbin}, {"5LOADING.BIN", screen}},
         0,
         ""},
        {{"pack", "6loading.xb"},
         {{"6loading.xb", xbin}},
         {{"6loading.xb", xbin}, {"6LOADING.BIN", screen}},
         0,
         ""},
        // OUT there of another kind, as when given.
        {{"pack", "4MSC0002.BMP"},
         {{"4MSC0002.BMP", bmp}, {"4MSC0002.BIN", screen}},
         {},
         1,
         "screenlift: 4MSC0002.BIN: holds a bare 4000-byte screen, not a run-length picture; "
         "give --force to replace it\n"},
        {{"pack", "--force", "4MSC0002.BMP"},
         {{"4MSC0002.BMP", bmp}, {"4MSC0002.BIN", screen}},
         {{"4MSC0002.BMP", bmp}, {"4MSC0002.BIN", picture_packed}},
         0,
         ""},
        // A FILE that does not pack into the form its name goes back to.
        {{"pack", "--force", "4MSC0001.XB"},
         {{"4MSC0001.XB", xbin}},
         {},
         1,
         "screenlift: 4MSC0001.XB: a text screen, but 4MSC0001.BIN, where a file of its name "
         "goes back, is a run-length picture; give OUT to pack it elsewhere\n"},
        {{"pack", "1SCREEN0.png"},
         {{"1SCREEN0.png", png}},
         {},
         1,
         "screenlift: 1SCREEN0.png: a picture, but 1SCREEN0.BIN, where a file of its name goes "
         "back, is a screen; give OUT to pack it elsewhere\n"},
        // A FILE that is already where it goes back.
        {{"pack", "4LOADING.BIN"},
         {{"4LOADING.BIN", screen}},
         {},
         1,
         "screenlift: 4LOADING.BIN: the same file as 4LOADING.BIN\n"},
        // Names the run does not write.
        {{"pack", "PICTURE.BMP"},
         {{"PICTURE.BMP", bmp}},
         {},
         2,
         "screenlift pack: OUT is needed for PICTURE.BMP" + needed},
        {{"pack", "4MSC0000.XB"},
         {{"4MSC0000.XB", xbin}},
         {},
         2,
         "screenlift pack: OUT is needed for 4MSC0000.XB" + needed},
        {{"pack", "4SCREEN1.XB"},
         {{"4SCREEN1.XB", xbin}},
         {},
         2,
         "screenlift pack: OUT is needed for 4SCREEN1.XB" + needed},
        {{"pack", "4SCREEN0.XB.BAK"},
         {{"4SCREEN0.XB.BAK", xbin}},
         {},
         2,
         "screenlift pack: OUT is needed for 4SCREEN0.XB.BAK" + needed},
        {{"pack", "--bare", "4SCREEN0.XB"},
         {{"4SCREEN0.XB", xbin}},
         {},
         2,
         "screenlift pack: --bare, but 4SCREEN0.XB goes back to 4MSC0000.BIN, a text screen "
         "image\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const TempDir dir;
        dir.put(c.before);
        const BinaryRun result = run(dir, c.args);
        EXPECT_EQ(result.exit_status, c.exit_status) << describe(result);
        EXPECT_EQ(result.out, "");
        if (c.exit_status == 2) {
            // The line, then the usage.
            EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
            EXPECT_NE(result.err.find("usage: screenlift pack"), std::string::npos);
        } else {
            EXPECT_EQ(result.err, c.err);
        }
        EXPECT_EQ(dir.files(), c.after.empty() ? c.before : c.after);
    }

    // Beside FILE, wherever it is.
    const TempDir dir;
    dir.put({{"sub/", {}}});
    dir.write("sub/5MSC0002.bmp", bmp);
    const BinaryRun result = run(dir, {"pack", "sub/5MSC0002.bmp"});
    EXPECT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(snapshot(dir / "sub"),
              (Files{{"5MSC0002.bmp", bmp}, {"5MSC0002.BIN", picture_packed}}));
}

// A folder dropped on the program arrives as its one word: the run goes
// there as with -C, whatever the path looks like; `show` and `pack` stay
// the commands, and `./show` is a directory.
TEST(Slips, ADirectoryOfItsOwnIsRunAsWithMinusC) {
    const Bytes image = text_screen_image(screen_bytes(3));
    const Files game = {{"4MSC0000.BIN", image}};
    const Files lifted = {{"4MSC0000.BIN", image}, {"4SCREEN0.BIN", screen_bytes(3)}};
    const TempDir dir;
    dir.put({{"game/", {}}, {"show/", {}}});
    for (const char* name : {"game", "show"}) {
        lay_out(dir / name, game);
    }
    RunOptions as_minus_c = with_args({"-C", "game"});
    as_minus_c.list_files = false;
    const BinaryRun expected = run_binary(dir.path(), as_minus_c);
    ASSERT_EQ(expected.exit_status, 0) << describe(expected);
    EXPECT_EQ(snapshot(dir / "game"), lifted);
    for (const std::string& operand :
         {std::string("game"), std::string("./show"), (dir / "game").string()}) {
        SCOPED_TRACE(operand);
        lay_out(dir / "game", {{"4SCREEN0.BIN", Bytes{}}});
        const BinaryRun result = run(dir, {operand});
        EXPECT_EQ(result.exit_status, 0) << describe(result);
        EXPECT_EQ(result.out, expected.out);
        EXPECT_EQ(snapshot(dir / (operand == "./show" ? "show" : "game")), lifted);
    }
    // With the dry run beside it, nothing is written there.
    const TempDir other;
    lay_out(other.path(), game);
    const BinaryRun dry = run(dir, {"-n", other.path().string()});
    EXPECT_EQ(dry.exit_status, 0) << describe(dry);
    EXPECT_EQ(other.files(), game);
}

} // namespace
} // namespace screenlift::testing
