// The end of the program on the in-memory host, as the Windows host takes
// it: a console made for the process alone (a double-click, a folder
// dropped on the program) is held open after everything the program says,
// the summary and a failure's report included; a shared console, input that
// is not the console and a run that waited for a key already are not held.

#include "cli/commands.h"
#include "platform/memory/memory_os.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace screenlift::testing {
namespace {

const std::string kHold = "Press any key to close this window\n";

struct Case {
    const char* name;
    std::vector<std::string> args;
    bool own_console;
    bool input_is_console;
    bool held;
    std::string errors_before; // what standard error holds before the hold
};

TEST(Program, AConsoleOfItsOwnIsHeldAfterEverythingItSays) {
    const Case cases[] = {
        // The summary of a run on a terminal, then the hold.
        {"a double-click", {}, true, true, true, "screenlift: "},
        {"a file dropped on it",
         {"4SCREEN0.BIN"},
         true,
         true,
         true,
         "screenlift: 4SCREEN0.BIN: not a directory"},
        {"wrong use", {"shwo"}, true, true, true, "screenlift: unknown command \"shwo\""},
        {"a failed command", {"show", "NONE.BIN"}, true, true, true, "screenlift: NONE.BIN: "},
        {"a command prompt's console", {}, false, true, false, "screenlift: "},
        {"input from elsewhere", {"shwo"}, true, false, false, "screenlift: unknown command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryOs os;
        os.put_file("4SCREEN0.BIN", screen_bytes(1));
        os.own_console = c.own_console;
        os.input_is_console = c.input_is_console;
        const CommandPlace place{
            // Only 4SCREEN0.BIN is there, a file.
            .change_directory =
                [](const std::string& name) { return name == "4SCREEN0.BIN" ? ENOTDIR : ENOENT; },
            .on_host = [&](const std::function<int(Os&)>& work) { return work(os); },
            .finish_output = {},
            .error_is_terminal = [] { return true; },
            .report = [&](std::string_view text) { os.write_error(text); },
            .at_end = [&] { os.hold_own_console(); }};
        program(c.args, place);
        EXPECT_EQ(os.errors.rfind(c.errors_before, 0), 0U) << os.errors;
        if (c.held) {
            ASSERT_TRUE(os.errors.ends_with(kHold)) << os.errors;
            EXPECT_EQ(os.errors_when_held, os.errors.size());
            EXPECT_EQ(os.keys_waited, 1);
        } else {
            EXPECT_EQ(os.errors.find(kHold), std::string::npos) << os.errors;
            EXPECT_EQ(os.keys_waited, 0);
        }
    }
}

} // namespace
} // namespace screenlift::testing
