// Many packs into one OUT at once under wine, as a script in several
// windows runs them: each one's rename, and its folder's sync, wait for the
// others' moments with OUT, so none fails. A program of its own, run alone
// (tests/windows/CMakeLists.txt): the waits are bounded, and a machine busy
// with other tests can stretch the others' moments past them.

#include "tests/support/fixtures.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace screenlift::testing {
namespace {

constexpr int kTimeoutMs = 60000; // far beyond a pack; only a hang reaches it

// OUT is whole afterwards, one of the two results, and no temporary is
// left.
TEST(ConcurrentPacks, IntoOneOutNoneFails) {
    constexpr int kPacks = 96;
    const TempDir dir;
    dir.write("A", screen_bytes(5));
    dir.write("B", screen_bytes(6));
    std::vector<BinaryRun> runs(kPacks);
    std::vector<std::thread> packs;
    packs.reserve(kPacks);
    for (int i = 0; i < kPacks; ++i) {
        packs.emplace_back([&, i] {
            RunOptions options = with_args({"pack", i % 2 == 0 ? "A" : "B", "OUT"});
            options.list_files = false;
            options.timeout_ms = kTimeoutMs;
            runs[static_cast<std::size_t>(i)] = run_binary(dir.path(), options);
        });
    }
    for (std::thread& pack : packs) {
        pack.join();
    }
    int failures = 0;
    for (const BinaryRun& run : runs) {
        if (run.exit_status != 0 || !run.err.empty()) {
            ++failures;
            ADD_FAILURE() << describe(run);
        }
    }
    EXPECT_EQ(failures, 0) << "of " << kPacks;
    const Bytes out = dir.read("OUT");
    EXPECT_TRUE(out == text_screen_image(screen_bytes(5)) ||
                out == text_screen_image(screen_bytes(6)));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"A", "B", "OUT"}));
}

} // namespace
} // namespace screenlift::testing
