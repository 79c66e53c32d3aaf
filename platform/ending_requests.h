#pragma once

// The requests to end the process (SIGINT, SIGTERM and SIGHUP on POSIX;
// Ctrl-C, Ctrl-Break and closing the console on Windows) and the temporary
// file that stands in for another until it is renamed over it, as one rule
// for every host that takes such requests:
// - the first request is noted: the run stops at its next file operation
//   and keeps its work;
// - a second one before then ends the process at once, in case that stop
//   never comes, and removes the temporary held at that moment first, so
//   that no temporary outlives the process whatever the requests;
// - a temporary is held from its creation to its rename or its removal, and
//   each of the three happens with the requests held back, so that the
//   handler never sees a name that is not (or no longer) a file of this
//   process's own.
// Each host gives its own system calls (`RequestGate`, its handler, the
// removal and the end); the decisions are made here.

#include "platform/os.h"

#include <atomic>
#include <string>

namespace screenlift {

// What a host does for the rule with its own system calls.
class RequestGate {
public:
    // Requests are held back from `hold_back` to `let_in`; one that comes
    // meanwhile is handled once they are let in.
    virtual void hold_back() = 0;
    virtual void let_in() = 0;
    // With the requests held back, once the temporary `name` is created:
    // records where the host's handler finds it without allocating (0, or
    // the errno of a name it cannot record, when the file is removed again).
    virtual int keep_name(const std::string& name) = 0;

protected:
    RequestGate() = default;
    RequestGate(const RequestGate&) = default;
    RequestGate& operator=(const RequestGate&) = default;
    RequestGate(RequestGate&&) = default;
    RequestGate& operator=(RequestGate&&) = default;
    ~RequestGate() = default;
};

class EndingRequests {
public:
    // The handler's part, safe in a signal handler and on a thread of its
    // own. True for the first request, which is noted; false for a second,
    // when the host's handler removes the temporary (if `temporary_held`)
    // and ends the process at once.
    bool note(int request);
    // The first request's number, or 0.
    [[nodiscard]] int pending() const { return m_pending.load(); }
    [[nodiscard]] bool temporary_held() const { return m_held.load(); }

    // The run's part: the three calls on the temporary, through `os`.
    OsResult create_temporary(Os& os, RequestGate& gate, const std::string& name);
    OsResult rename_temporary(Os& os, RequestGate& gate, const std::string& from,
                              const std::string& to);
    OsResult remove_temporary(Os& os, RequestGate& gate, const std::string& name);

private:
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                  "a signal handler may only touch lock-free atomics");
    std::atomic<int> m_pending{0};
    std::atomic<bool> m_held{false};
};

// The requests of this process, which every real host shares: the process
// has one set of signals and one console.
EndingRequests& process_ending_requests();

} // namespace screenlift
