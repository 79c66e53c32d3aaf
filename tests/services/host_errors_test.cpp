#include "services/host_errors.h"

#include <gtest/gtest.h>

#include "platform/host_errno.h"
#include <array>
#include <string>
#include <vector>

namespace screenlift {
namespace {

constexpr std::array kSteps{HostStep::OpenBinary,   HostStep::OpenOutput, HostStep::CreateBinary,
                            HostStep::CreateOutput, HostStep::Reopen,     HostStep::Read,
                            HostStep::Write,        HostStep::Length,     HostStep::Close,
                            HostStep::Delete};
constexpr std::array kStepNames{"OpenBinary", "OpenOutput", "CreateBinary", "CreateOutput",
                                "Reopen",     "Read",       "Write",        "Length",
                                "Close",      "Delete"};

struct Errno {
    const char* name;
    int value;
};
#define HOST_ERRNO(e)                                                                              \
    Errno {                                                                                        \
#e, e                                                                                      \
    }

// An errno kind and the error number it gives at each step, in the order of
// kSteps; 0 where no step of the tool can meet it or nothing is decided.
struct KindRow {
    std::vector<Errno> errnos;
    std::array<int, kSteps.size()> expected;
};

const KindRow kRows[] = {
    // Refused access: a read-only file, a directory, no permission.
    {{HOST_ERRNO(EACCES), HOST_ERRNO(EPERM), HOST_ERRNO(EISDIR)},
     {75, 75, 75, 75, 0, 75, 75, 0, 75, 75}},
    // A missing path; missing just after it was created, the file is not found.
    {{HOST_ERRNO(ENOENT), HOST_ERRNO(ENOTDIR)}, {76, 76, 76, 76, 53, 0, 0, 0, 0, 53}},
    // A full medium: no room for a new entry, or for the bytes (also when a
    // close reports that written bytes did not fit).
    {{HOST_ERRNO(ENOSPC), HOST_ERRNO(EDQUOT), HOST_ERRNO(EFBIG)},
     {0, 0, 67, 67, 0, 0, 61, 0, 61, 0}},
    // A write-protected medium, whatever the step.
    {{HOST_ERRNO(EROFS)}, {70, 70, 70, 70, 70, 70, 70, 70, 70, 70}},
    // Held by another program; a deletion is refused instead.
    {{HOST_ERRNO(EBUSY), HOST_ERRNO(ETXTBSY)}, {70, 70, 70, 70, 0, 70, 70, 70, 70, 75}},
    // The limit on open files: output opens give "Too many files".
    {{HOST_ERRNO(EMFILE), HOST_ERRNO(ENFILE)}, {75, 67, 75, 67, 0, 0, 0, 0, 0, 0}},
    // Failures of the device itself, whatever the step.
    {{HOST_ERRNO(EIO)}, {57, 57, 57, 57, 57, 57, 57, 57, 57, 57}},
    {{HOST_ERRNO(ENOMEDIUM)}, {71, 71, 71, 71, 71, 71, 71, 71, 71, 71}},
    {{HOST_ERRNO(EMEDIUMTYPE)}, {72, 72, 72, 72, 72, 72, 72, 72, 72, 72}},
    {{HOST_ERRNO(ENXIO)}, {68, 68, 68, 68, 68, 68, 68, 68, 68, 68}},
    // No memory for opening.
    {{HOST_ERRNO(ENOMEM)}, {7, 7, 7, 7, 0, 0, 0, 0, 0, 0}},
    // A refused file position.
    {{HOST_ERRNO(EINVAL)}, {0, 0, 0, 0, 0, 63, 63, 63, 0, 0}},
    // Anything else.
    {{HOST_ERRNO(EPROTO), Errno{"Unknown", 4095}}, {75, 67, 75, 67, 0, 75, 75, 63, 75, 53}},
};

struct Case {
    std::string name;
    HostStep step;
    int host_errno;
    int expected;
};

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const KindRow& row : kRows) {
        for (const Errno& host : row.errnos) {
            for (std::size_t i = 0; i < kSteps.size(); ++i) {
                if (row.expected[i] != 0) {
                    cases.push_back(Case{std::string(host.name) + "_" + kStepNames[i], kSteps[i],
                                         host.value, row.expected[i]});
                }
            }
        }
    }
    return cases;
}

class HostErrorTest : public ::testing::TestWithParam<Case> {};

TEST_P(HostErrorTest, GivesTheErrorNumberOfItsKindAndStep) {
    EXPECT_EQ(static_cast<int>(error_for(GetParam().step, GetParam().host_errno)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, HostErrorTest, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace screenlift
