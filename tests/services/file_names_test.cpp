/*
 * Checks how a file name is put in upper case or refused, how a wildcard pattern matches a name,
 * and which directory entry is taken for a name. Each test runs one function over literal data and
 * keeps no state. The last test looks names up in the upper case form that the first one expects
 * from prepare_name.
 */
#include "services/file_names.h"

#include "tests/services/raised.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::raised;

// What raised() must give for a refused name.
constexpr int kBadFileName = 64;

TEST(FileNames, PrepareMakesLettersUpperCaseAndRefusesWhatNoNameHolds) {
    EXPECT_EQ(prepare_name("4msc0001.Bin", Wildcards::Refused, Site::current()), "4MSC0001.BIN");
    EXPECT_EQ(prepare_name("c:patch.pat", Wildcards::Refused, Site::current()), "C:PATCH.PAT");
    // Only the ASCII letters change; the byte E4 passes through as it is.
    EXPECT_EQ(prepare_name("\xE4x.bin", Wildcards::Refused, Site::current()), "\xE4X.BIN");
    EXPECT_EQ(prepare_name("*.BIN", Wildcards::Allowed, Site::current()), "*.BIN");
    // A colon is accepted only after a single leading letter, as in C:PATCH.PAT above, so AB:C and
    // 1:B fail. *.BIN is refused here although it passes when wildcards are allowed.
    for (const std::string name : {"A\x1F.BIN", "A\"B", "A+B", "A,B", "AB:C", "A;B", "A<B", "A=B",
                                   "A>B", "A[B", "A]B", "A|B", "1:B", "*.BIN", "A?.BIN"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raised([&] { prepare_name(name, Wildcards::Refused, Site::current()); }),
                  kBadFileName);
    }
}

TEST(FileNames, PatternsMatchWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A star stands for any run of characters, even none, while a question mark needs exactly one.
    // AxxCxxB fails because nothing follows its B to match the final C.
    const Case cases[] = {
        {"TEMP.000", "temp.000", true},
        {"*.BIN", "4MSC0001.BIN", true},
        {"*.BIN", "4MSC0001.BMP", false},
        {"?MSC*", "5msc0002.bin", true},
        {"A*B*C", "AxxBxxC", true},
        {"A*B*C", "AxxCxxB", false},
        {"*", "", true},
        {"?", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
        EXPECT_EQ(matches_pattern(c.pattern, c.name), c.matches);
    }
}

TEST(FileNames, FindsTheExactNameElseTheFirstRegularVariantByBytes) {
    // Deliberately not in byte order: 4mSc0001.bin is listed first, but 4MsC0001.BIN sorts before
    // it because M is less than m. Taking the first regular variant in the list would give the
    // wrong entry.
    const std::vector<DirectoryEntry> entries{
        {"4mSc0001.bin", EntryKind::Regular},   {"4MsC0001.BIN", EntryKind::Regular},
        {"4msc0001.bin", EntryKind::Directory}, {"4MSC0002.BIN", EntryKind::Directory},
        {"4msc0002.bin", EntryKind::Regular},   {"header.000", EntryKind::Directory},
        {"temp.000", EntryKind::Missing, true}, {"Patch.pat", EntryKind::Regular, true},
    };
    struct Case {
        const char* name;
        const char* found; // nullptr: none
    };
    const Case cases[] = {
        {"4MSC0001.BIN", "4MsC0001.BIN"}, // the regular variants, first by bytes
        {"4MSC0002.BIN", "4MSC0002.BIN"}, // the exact name, even a directory
        {"HEADER.000", nullptr},          // a directory differing in case is no match
        {"TEMP.000", nullptr},            // nor a link that leads nowhere
        {"PATCH.PAT", "Patch.pat"},       // a link to a regular file is one
        {"4MSC0003.BIN", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DirectoryEntry* found = find_name(entries, c.name);
        if (c.found == nullptr) {
            // The streamed name is evaluated only when the check fails, and then found is not
            // null.
            EXPECT_EQ(found, nullptr) << found->name;
        } else {
            // Stops the test on null, since the next line reads through the pointer.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->name, c.found);
        }
    }
}

} // namespace
} // namespace screenlift
