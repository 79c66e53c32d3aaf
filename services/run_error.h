#pragma once

// The one way a run fails: a numbered run-time error, raised where the
// failure is found and carried, with the place in the logic that called the
// failing service, to the single report at the end of the run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace screenlift {

// The call site in the logic that a failure is charged to. Every service takes
// one as its last argument, defaulted at the caller, and hands it down. (The
// compiler builtins behave like std::source_location::current() and work with
// every compiler the project is built with.)
class Site {
public:
    static constexpr Site current(const char* file = __builtin_FILE(),
                                  unsigned line = __builtin_LINE()) {
        return Site(file, line);
    }

    [[nodiscard]] constexpr const char* file_name() const { return m_file; }
    [[nodiscard]] constexpr unsigned line() const { return m_line; }

private:
    constexpr Site(const char* file, unsigned line) : m_file(file), m_line(line) {}

    const char* m_file;
    unsigned m_line;
};

enum class ErrorCode : std::uint8_t {
    IllegalFunctionCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    DivisionByZero = 11,
    DeviceFault = 25,
    BadFileNameOrNumber = 52,
    FileNotFound = 53,
    BadFileMode = 54,
    FileAlreadyOpen = 55,
    DeviceIoError = 57,
    DiskFull = 61,
    BadRecordNumber = 63,
    BadFileName = 64,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// The steps of a file channel operation that can meet a failure of the host.
enum class HostStep {
    OpenBinary,   // opening an existing file for binary access
    OpenOutput,   // opening an existing file for line output
    CreateBinary, // creating the file that a binary open did not find
    CreateOutput, // creating the file that an output open did not find
    Reopen,       // opening the file just created, which must be there
    Read,         // a transfer from the file
    Write,        // a transfer to the file, or cutting it to its length
    Length,       // asking the file's size
    Close,        // closing the handle
    Delete,       // removing the file
};

// The host failure an error came from: the step and the errno, or 0 when the
// call worked but what it told refused the step (a write the medium took only
// part of, a name that is no regular file, a file that may not be written).
// It travels with the error for whoever looks at it afterwards; the report
// does not print it.
struct HostFailure {
    HostStep step = HostStep::OpenBinary;
    int host_errno = 0;
};

// Why the channels refused a file that the host raised no failure for: what
// they found in the file's place.
enum class Refusal : std::uint8_t {
    None,
    Link,         // a symbolic link where a written file is
    DanglingLink, // a symbolic link that leads nowhere
    Directory,
    Fifo,
    Socket,
    Device,
    NotRegular,   // a FIFO, a socket or a device, not told apart
    SecondName,   // another of the run's names leads to the same file
    ReadOnly,     // a read-only file, which is never deleted
    PartialWrite, // the medium took only part of a write
};

// A short text held in place, so that an error can carry names and a report
// be put together after memory ran out. What does not fit is dropped.
template <std::size_t Room> class FixedText {
public:
    // A template parameter, so constant, though the check cannot tell.
    static constexpr std::size_t kRoom = Room; // NOLINT(bugprone-dynamic-static-initializers)

    void append(std::string_view part) {
        const std::size_t take = part.size() < kRoom - m_size ? part.size() : kRoom - m_size;
        for (std::size_t i = 0; i < take; ++i) {
            m_bytes[m_size + i] = part[i];
        }
        m_size += take;
    }
    void assign(std::string_view text) {
        m_size = 0;
        append(text);
    }
    [[nodiscard]] std::string_view view() const { return {m_bytes.data(), m_size}; }
    [[nodiscard]] bool empty() const { return m_size == 0; }

private:
    std::array<char, Room> m_bytes{};
    std::size_t m_size = 0;
};

class RunError {
public:
    // Room for the file's name; a longer one is cut.
    static constexpr std::size_t kFileRoom = 48;

    RunError(int number, Site where, std::optional<HostFailure> cause = std::nullopt,
             Refusal refusal = Refusal::None)
        : m_number(number), m_where(where), m_cause(cause), m_refusal(refusal) {}

    [[nodiscard]] int number() const { return m_number; }
    [[nodiscard]] const Site& where() const { return m_where; }
    // Nothing for an error the logic found itself (a bad name, a size too
    // large).
    [[nodiscard]] const std::optional<HostFailure>& cause() const { return m_cause; }
    [[nodiscard]] Refusal refusal() const { return m_refusal; }

    // The file the failure concerns, as the directory names it; empty when
    // none is known. The first name given stays: the innermost operation
    // knows the file best.
    [[nodiscard]] std::string_view file() const { return m_file.view(); }
    void name_file(std::string_view name) {
        if (m_file.empty()) {
            m_file.assign(name);
        }
    }
    // Where in the run it happened, in words ("converting episode 4's
    // picture 1 to a BMP"); empty when not told.
    [[nodiscard]] std::string_view stage() const { return m_stage.view(); }
    void set_stage(std::string_view stage) { m_stage.assign(stage); }

private:
    int m_number;
    Site m_where;
    std::optional<HostFailure> m_cause;
    Refusal m_refusal;
    FixedText<kFileRoom> m_file;
    FixedText<64> m_stage;
};

[[noreturn]] void raise_error(ErrorCode code, Site where = Site::current());
// The same, for an error that a failure of the host led to.
[[noreturn]] void raise_error(ErrorCode code, HostFailure cause, Site where);
// The same, for a file refused for what stands in its place; `cause` when
// the host told it.
[[noreturn]] void raise_refusal(ErrorCode code, Refusal refusal, std::optional<HostFailure> cause,
                                Site where);

// A run stopped by a signal that asks the process to end. It is no failure
// and gets no report: the end of the run keeps what was done, then ends the
// process by the same signal.
class RunStopped {
public:
    explicit RunStopped(int signal_number) : m_signal_number(signal_number) {}

    [[nodiscard]] int signal_number() const { return m_signal_number; }

private:
    int m_signal_number;
};

[[noreturn]] void stop_run(int signal_number);

// The fixed text of an error number; "Unprintable error" for a number
// without one.
std::string message_text(int number);

// The report's location, "SSSS:OOOO": a 16-bit digest of the source file's
// base name and the line, so the same failure always names the same place.
std::string location_text(const Site& where);

// A report's text, put together in place: a report made after memory ran out
// must need none. The longest report, and the longest line of error_note,
// are less than its room.
using ReportText = FixedText<320>;

// The report's one line, "<text> in module SOURCE   at address SSSS:OOOO".
ReportText error_line(const RunError& error);

// The whole report: CR LF, the report's line, CR LF.
ReportText error_report(const RunError& error);

// Why the file was refused, in words: the refusal, or the host's words for
// its errno; empty when neither is known.
std::string_view cause_text(const RunError& error);

// The report as one line for standard error, naming what it can, as
// "screenlift: <file>: <text> (<cause>) while <stage>\n", each part left
// out when it is not known. A name's bytes that are no printable ASCII are
// shown as "?".
ReportText error_note(const RunError& error);

} // namespace screenlift
