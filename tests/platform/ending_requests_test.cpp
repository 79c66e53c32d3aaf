// The one rule of the ending requests and the held temporary, on a host in
// memory with a gate that logs what the host is asked to do. The real hosts'
// handlers are tested end to end (two signals while a command writes).

#include "platform/ending_requests.h"
#include "platform/memory/memory_os.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace screenlift {
namespace {

// Logs each step, with whether the temporary was there when it was kept.
class LoggingGate final : public RequestGate {
public:
    explicit LoggingGate(MemoryOs& os) : m_os(os) {}

    void hold_back() override { log.emplace_back("hold back"); }
    void let_in() override { log.emplace_back("let in"); }
    int keep_name(const std::string& name) override {
        log.push_back("keep " + name + (m_os.file(name) != nullptr ? " (there)" : " (missing)"));
        return keep_error;
    }

    std::vector<std::string> log;
    int keep_error = 0;

private:
    MemoryOs& m_os;
};

using Log = std::vector<std::string>;

TEST(EndingRequests, TheFirstRequestIsNotedAndASecondEnds) {
    EndingRequests requests;
    EXPECT_EQ(requests.pending(), 0);
    EXPECT_TRUE(requests.note(15));
    EXPECT_FALSE(requests.note(2));
    EXPECT_FALSE(requests.note(15));
    EXPECT_EQ(requests.pending(), 15) << "the first request is the one the run ends by";
}

TEST(EndingRequests, ATemporaryIsHeldFromItsCreationToItsRenameOrRemoval) {
    struct Case {
        const char* name;
        bool renamed; // renamed over OUT, else removed
    };
    for (const Case c : {Case{"renamed", true}, Case{"removed", false}}) {
        SCOPED_TRACE(c.name);
        MemoryOs os;
        LoggingGate gate(os);
        EndingRequests requests;
        const OsResult created = requests.create_temporary(os, gate, "TEMP");
        ASSERT_TRUE(created.ok());
        EXPECT_TRUE(requests.temporary_held());
        EXPECT_TRUE(os.close_file(static_cast<int>(created.value)).ok());
        const OsResult ended = c.renamed ? requests.rename_temporary(os, gate, "TEMP", "OUT")
                                         : requests.remove_temporary(os, gate, "TEMP");
        EXPECT_TRUE(ended.ok());
        EXPECT_FALSE(requests.temporary_held());
        EXPECT_EQ(os.names(),
                  c.renamed ? std::vector<std::string>{"OUT"} : std::vector<std::string>{});
        // Every change to the temporary, and the keeping of its name, within
        // one holding back of the requests.
        EXPECT_EQ(gate.log,
                  (Log{"hold back", "keep TEMP (there)", "let in", "hold back", "let in"}));
    }
}

TEST(EndingRequests, WhatFailsLeavesNothingHeldThatIsNotOurs) {
    MemoryOs os;
    os.put_file("TAKEN", {1});
    LoggingGate gate(os);
    EndingRequests requests;

    // A name already taken is not the process's own: it is never held.
    EXPECT_EQ(requests.create_temporary(os, gate, "TAKEN").error, EEXIST);
    EXPECT_FALSE(requests.temporary_held());
    EXPECT_EQ(gate.log, (Log{"hold back", "let in"}));

    // A name the host cannot keep for its handler: the new file goes again.
    gate.keep_error = ENAMETOOLONG;
    EXPECT_EQ(requests.create_temporary(os, gate, "LONG").error, ENAMETOOLONG);
    EXPECT_FALSE(requests.temporary_held());
    EXPECT_EQ(os.names(), std::vector<std::string>{"TAKEN"});
    EXPECT_EQ(os.open_handles(), 0);

    // A rename that fails leaves the temporary in place, and held.
    gate.keep_error = 0;
    const OsResult created = requests.create_temporary(os, gate, "TEMP");
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(requests.rename_temporary(os, gate, "ELSE", "OUT").error, ENOENT);
    EXPECT_TRUE(requests.temporary_held());

    // A removal gives the temporary up whatever it says.
    EXPECT_TRUE(requests.remove_temporary(os, gate, "TEMP").ok());
    EXPECT_EQ(requests.remove_temporary(os, gate, "TEMP").error, ENOENT);
    EXPECT_FALSE(requests.temporary_held());
    EXPECT_EQ(os.close_file(static_cast<int>(created.value)).error, 0);
}

} // namespace
} // namespace screenlift
