// The run's names and the rule that no two of them are written as one file:
// a run over the in-memory host in which a file it writes is also another of
// its names (a hard link, as archives keep them, or a symbolic link to it)
// ends with "Path/File access error" before that file is touched.

#include "app/run_driver.h"
#include "app/run_names.h"
#include "app/run_state.h"
#include "app/screen_names.h"
#include "platform/memory/memory_os.h"
#include "tests/support/fault_os.h"
#include "tests/support/fixtures.h"
#include "tests/support/report_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace screenlift::testing {
namespace {

// Every kind of input and output: a screen file and a patch script entry
// for episodes 1 and 4, a picture and its BMP, a text screen image and its
// screen, the template and a scratch file left by an earlier run.
void lay_out_game(MemoryOs& os) {
    os.put_file("KEEN1.EXE", executable_with_screen(9000, 6100, screen_bytes(1)));
    os.put_file("KEEN4E.EXE", executable_with_screen(104200, 100020, screen_bytes(4)));
    os.put_file("HEADER.000", bmp_template());
    os.put_file("4MSC0001.BIN", run_length_picture(20, {{3, 5, 12}, {20}}));
    os.put_file("4MSC0000.BIN", text_screen_image(screen_bytes(9)));
    os.put_file("TEMP.000", Bytes(7, 1));
}

struct SameFileCase {
    const char* label;
    const char* written;   // the name the run writes
    const char* other;     // the name it is a second name of
    bool symbolic = false; // `other` is a symbolic link to `written`
};

const SameFileCase kSameFiles[] = {
    {"ScreenFileIsExecutable", "1SCREEN0.BIN", "KEEN1.EXE"},
    {"LaterScreenFileIsExecutable", "4LOADING.BIN", "KEEN4E.EXE"},
    {"PatchScriptIsExecutable", "PATCH.PAT", "KEEN4E.EXE"},
    {"BitmapIsItsPicture", "4MSC0001.BMP", "4MSC0001.BIN"},
    {"BitmapIsTheTemplate", "4MSC0001.BMP", "HEADER.000"},
    {"TextScreenIsItsImage", "4SCREEN0.BIN", "4MSC0000.BIN"},
    {"ScratchIsAPicture", "TEMP.000", "4MSC0001.BIN"},
    {"ScreenFileIsALaterOutput", "1SCREEN0.BIN", "4SCREEN0.BIN"},
    {"ExecutableLinksToScreenFile", "1SCREEN0.BIN", "KEEN1.EXE", true},
};

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, EndsTheRunBeforeTheFileIsTouched) {
    const SameFileCase& c = GetParam();
    MemoryOs memory;
    lay_out_game(memory);
    if (memory.file(c.written) == nullptr) {
        memory.put_file(c.written, Bytes(4000, 0xAB)); // left by an earlier run
    }
    if (memory.file(c.other) == nullptr) {
        memory.put_file(c.other, Bytes(4000, 0xCD));
    }
    if (c.symbolic) {
        memory.put_file(c.written, *memory.file(c.other));
        memory.put_link(c.other, c.written);
    } else {
        memory.put_hard_link(c.written, c.other);
    }
    const Bytes shared = *memory.file(c.written);
    FaultOs os(memory);

    EXPECT_EQ(run_program(os), 1);
    const Reports reports = parse_reports(os.console);
    EXPECT_EQ(reports.messages, std::vector<std::string>{"Path/File access error"}) << os.console;
    const Bytes* after = memory.file(c.written);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(*after, shared);
    EXPECT_EQ(memory.open_handles(), 0);
    for (const Record& call : os.records()) {
        const bool changes = call.call == OsCall::WriteAt || call.call == OsCall::TruncateFile;
        EXPECT_FALSE(changes && (call.name == c.written || call.name == c.other))
            << "the shared file was changed through " << call.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, SameFile, ::testing::ValuesIn(kSameFiles),
                         [](const auto& info) { return std::string(info.param.label); });

// A second name outside the run's names (a hard link to a file kept
// elsewhere) is no other file of the run: the file is written in place, as
// it would be with one name.
TEST(SameFile, SecondNameOutsideTheRunIsWrittenInPlace) {
    MemoryOs alone;
    lay_out_game(alone);
    FaultOs plain(alone);
    ASSERT_EQ(run_program(plain), 0) << plain.console;

    MemoryOs memory;
    lay_out_game(memory);
    memory.put_file("1SCREEN0.BIN", Bytes(4000, 0xAB));
    memory.put_hard_link("BACKUP.BIN", "1SCREEN0.BIN");
    FaultOs os(memory);
    EXPECT_EQ(run_program(os), 0) << os.console;
    EXPECT_EQ(os.console, plain.console);
    EXPECT_EQ(*memory.file("1SCREEN0.BIN"), *alone.file("1SCREEN0.BIN"));
    EXPECT_EQ(*memory.file("BACKUP.BIN"), *alone.file("1SCREEN0.BIN"));
}

// Every name a run touches is one of the run's names (so that the rule
// above covers every file it writes), and every one of those is a name the
// run builds.
TEST(RunNames, AreTheNamesTheRunTouches) {
    MemoryOs memory;
    lay_out_game(memory);
    for (const char* name : {"KEEN2.EXE", "KEEN3.EXE", "KEEN5E.EXE", "KEEN6.EXE"}) {
        memory.put_file(name, executable_with_screen(104200, 100020, screen_bytes(2)));
    }
    for (const char episode : {'4', '5', '6'}) {
        for (const char index : {'0', '1', '2', '3'}) {
            const std::string name = std::string(1, episode) + "MSC000" + index + ".BIN";
            if (memory.file(name) == nullptr) {
                memory.put_file(name, index == '1' || index == '2'
                                          ? run_length_picture(8, {{8}})
                                          : text_screen_image(screen_bytes(3)));
            }
        }
    }
    const std::vector<std::string_view> names(run_file_names().begin(), run_file_names().end());
    FaultOs os(memory);
    ASSERT_EQ(run_program(os), 0) << os.console;
    std::map<std::string, int> touched;
    for (const Record& call : os.records()) {
        if (!call.name.empty()) {
            ++touched[call.name];
        }
    }
    for (const auto& [name, calls] : touched) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    for (const std::string_view name : names) {
        EXPECT_TRUE(touched.contains(std::string(name))) << name << " is never touched";
    }
}

std::string lower(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Where an edit of an output goes back is where the run's own names say it
// came from: the picture or text screen image make_screen_names pairs with
// it, and for the executables' screens the file the patch script lists.
TEST(LiftedFrom, TheRunsOwnPairs) {
    MemoryOs memory;
    Channels channels(memory);
    Console console(memory);
    RunState state{channels, console};
    std::vector<std::string> outputs;
    for (int episode = 4; episode <= 6; ++episode) {
        for (int index = 0; index <= 3; ++index) {
            state.episode = episode;
            state.screen_index = index;
            make_screen_names(state);
            const bool picture = index == 1 || index == 2;
            const std::string output = picture ? state.output_name : state.text_screen_name;
            outputs.push_back(output);
            for (const std::string& name :
                 {output, output.substr(0, 8) + ".png", output.substr(0, 8), lower(output)}) {
                SCOPED_TRACE(name);
                const std::optional<LiftedFrom> lifted = lifted_from(name);
                ASSERT_TRUE(lifted.has_value());
                EXPECT_EQ(lifted->name, state.input_name);
                EXPECT_EQ(lifted->form,
                          picture ? LiftedForm::RunLengthPicture : LiftedForm::TextScreenImage);
            }
        }
    }
    for (const char* screen : {"1SCREEN0.BIN", "2SCREEN0.BIN", "3SCREEN0.BIN", "4LOADING.BIN",
                               "5LOADING.BIN", "6LOADING.BIN"}) {
        outputs.emplace_back(screen);
        const std::optional<LiftedFrom> lifted = lifted_from(lower(screen).substr(0, 8) + ".xb");
        ASSERT_TRUE(lifted.has_value()) << screen;
        EXPECT_EQ(lifted->name, screen);
        EXPECT_EQ(lifted->form, LiftedForm::BareScreen);
    }
    // No other name the run touches goes back anywhere, the run's inputs
    // (their own BMPs excepted) included.
    for (const std::string_view name : run_file_names()) {
        const bool output = std::find(outputs.begin(), outputs.end(), name) != outputs.end();
        const bool picture_name = name.ends_with(".BIN") && name.substr(1, 6) == "MSC000" &&
                                  (name[7] == '1' || name[7] == '2');
        EXPECT_EQ(lifted_from(name).has_value(), output || picture_name) << name;
    }
    EXPECT_FALSE(lifted_from("4MSC0003.BMP").has_value());
    EXPECT_FALSE(lifted_from("7SCREEN0.XB").has_value());
    EXPECT_FALSE(lifted_from("4SCREEN0.XB.BAK").has_value());
}

TEST(IsRunExecutable, TheSixInAnyCase) {
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(is_run_executable(run_file_names()[i])) << run_file_names()[i];
        EXPECT_TRUE(is_run_executable(lower(std::string(run_file_names()[i]))));
    }
    for (const char* other : {"KEEN7.EXE", "KEEN4.EXE", "KEEN1.EX", "1SCREEN0.BIN", ""}) {
        EXPECT_FALSE(is_run_executable(other)) << other;
    }
}

} // namespace
} // namespace screenlift::testing
