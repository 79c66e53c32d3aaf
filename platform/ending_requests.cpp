#include "platform/ending_requests.h"

namespace screenlift {
namespace {

// Constant-initialised, so that a handler that runs before main finds it.
constinit EndingRequests g_process_requests;

// Requests held back for the scope's life.
class HeldBack {
public:
    explicit HeldBack(RequestGate& gate) : m_gate(gate) { m_gate.hold_back(); }
    ~HeldBack() { m_gate.let_in(); }
    HeldBack(const HeldBack&) = delete;
    HeldBack& operator=(const HeldBack&) = delete;
    HeldBack(HeldBack&&) = delete;
    HeldBack& operator=(HeldBack&&) = delete;

private:
    RequestGate& m_gate;
};

} // namespace

bool EndingRequests::note(int request) {
    int none = 0;
    return m_pending.compare_exchange_strong(none, request);
}

OsResult EndingRequests::create_temporary(Os& os, RequestGate& gate, const std::string& name) {
    const HeldBack held(gate);
    const OsResult created = os.create_file(name);
    if (!created.ok()) {
        return created;
    }
    if (const int error = gate.keep_name(name); error != 0) {
        os.close_file(static_cast<int>(created.value));
        os.remove_file(name);
        return OsResult{0, error};
    }
    m_held = true;
    return created;
}

OsResult EndingRequests::rename_temporary(Os& os, RequestGate& gate, const std::string& from,
                                          const std::string& to) {
    const HeldBack held(gate);
    const OsResult renamed = os.rename_file(from, to);
    // A rename that failed leaves the temporary where it was, still held.
    if (renamed.ok()) {
        m_held = false;
    }
    return renamed;
}

OsResult EndingRequests::remove_temporary(Os& os, RequestGate& gate, const std::string& name) {
    const HeldBack held(gate);
    const OsResult removed = os.remove_file(name);
    // Given up whatever the removal says: a name that stayed might by now
    // be another's.
    m_held = false;
    return removed;
}

EndingRequests& process_ending_requests() {
    return g_process_requests;
}

} // namespace screenlift
