#include "services/host_errors.h"

#include "tests/support/expected_errors.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace screenlift {
namespace {

using testing::expected_errors;
using testing::ExpectedErrors;

constexpr std::array kStepNames{"OpenBinary", "OpenOutput", "CreateBinary", "CreateOutput",
                                "Reopen",     "Read",       "Write",        "Length",
                                "Close",      "Delete"};
static_assert(kStepNames.size() == testing::kHostSteps);

struct Case {
    std::string name;
    HostStep step;
    int host_errno;
    ErrorCode expected;
};

// Every errno and step the expected table decides, but for errno 0, which
// stands for a refusal the host did not report.
std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const ExpectedErrors& row : expected_errors()) {
        for (std::size_t i = 0; i < kStepNames.size() && row.host_errno != 0; ++i) {
            if (row.at_step[i]) {
                cases.push_back(Case{std::string(row.errno_name) + "_" + kStepNames[i],
                                     static_cast<HostStep>(i), row.host_errno, *row.at_step[i]});
            }
        }
    }
    return cases;
}

class HostErrorTest : public ::testing::TestWithParam<Case> {};

TEST_P(HostErrorTest, GivesTheErrorNumberOfItsKindAndStep) {
    EXPECT_EQ(error_for(GetParam().step, GetParam().host_errno), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, HostErrorTest, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return info.param.name; });

// An open for writing that fails because the file cannot be written here
// is tried with less access; one that fails for any other reason is not.
TEST(HostErrors, LessAccessMayOpenOnlyWhatCannotBeWrittenHere) {
    for (const int error : {EACCES, EPERM, EISDIR, EROFS, ETXTBSY}) {
        EXPECT_TRUE(less_access_may_open(error)) << error;
    }
    for (const int error : {EBUSY, ENOENT, ENOSPC, EMFILE, EIO, ENOMEM, EPROTO, 0}) {
        EXPECT_FALSE(less_access_may_open(error)) << error;
    }
}

} // namespace
} // namespace screenlift
