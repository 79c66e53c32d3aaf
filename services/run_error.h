#pragma once

// The one way a run fails: a numbered run-time error, raised where the
// failure is found and carried, with the place in the logic that called the
// failing service, to the single report at the end of the run.

#include <cstdint>
#include <string>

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

class RunError {
public:
    RunError(int number, Site where) : m_number(number), m_where(where) {}

    [[nodiscard]] int number() const { return m_number; }
    [[nodiscard]] const Site& where() const { return m_where; }

private:
    int m_number;
    Site m_where;
};

[[noreturn]] void raise_error(ErrorCode code, Site where = Site::current());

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

// The report's one line, "<text> in module SOURCE   at address SSSS:OOOO".
std::string error_line(const RunError& error);

// The whole report: CR LF, the report's line, CR LF.
std::string error_report(const RunError& error);

} // namespace screenlift
