/*
 * Throws the run's errors and puts their texts together. Each raise function packs number, site
 * and what is known of the cause into a RunError; later error_report wraps error_line for the
 * console, and error_note joins file, message, cause_text and stage into one line. Both build in a
 * fixed-size ReportText, while message_text and location_text return a std::string.
 */
#include "services/run_error.h"

#include "platform/error_texts.h"
#include "platform/host_errno.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace screenlift {
namespace {

// The array size must equal the number of rows: a row too few would leave a zeroed pair, giving
// number 0 an empty text instead of the fallback.
constexpr std::array<std::pair<ErrorCode, std::string_view>, 20> kMessages{{
    {ErrorCode::IllegalFunctionCall, "Illegal function call"},
    {ErrorCode::Overflow, "Overflow"},
    {ErrorCode::OutOfMemory, "Out of memory"},
    {ErrorCode::DivisionByZero, "Division by zero"},
    {ErrorCode::DeviceFault, "Device fault"},
    {ErrorCode::BadFileNameOrNumber, "Bad file name or number"},
    {ErrorCode::FileNotFound, "File not found"},
    {ErrorCode::BadFileMode, "Bad file mode"},
    {ErrorCode::FileAlreadyOpen, "File already open"},
    {ErrorCode::DeviceIoError, "Device I/O error"},
    {ErrorCode::DiskFull, "Disk full"},
    {ErrorCode::BadRecordNumber, "Bad record number"},
    {ErrorCode::BadFileName, "Bad file name"},
    {ErrorCode::TooManyFiles, "Too many files"},
    {ErrorCode::DeviceUnavailable, "Device unavailable"},
    {ErrorCode::PermissionDenied, "Permission denied"},
    {ErrorCode::DiskNotReady, "Disk not ready"},
    {ErrorCode::DiskMediaError, "Disk-media error"},
    {ErrorCode::PathFileAccessError, "Path/File access error"},
    {ErrorCode::PathNotFound, "Path not found"},
}};

// Padded to eight characters, so the report shows three blanks before "at address".
constexpr std::string_view kModuleName = "SOURCE  ";

constexpr std::string_view kLinkRefused =
    "a symbolic link; a file the run writes is never reached through one";

// Refusal::None has no row, which lets cause_text go on to the errno. A zeroed spare row would
// match None and end that search with an empty text.
constexpr std::array<std::pair<Refusal, std::string_view>, 10> kRefusals{{
    {Refusal::Link, kLinkRefused},
    {Refusal::DanglingLink, "a symbolic link that leads nowhere"},
    {Refusal::Directory, "a directory"},
    {Refusal::Fifo, "a FIFO"},
    {Refusal::Socket, "a socket"},
    {Refusal::Device, "a device"},
    {Refusal::NotRegular, "not a regular file"},
    {Refusal::SecondName, "another of the run's names leads to the same file"},
    {Refusal::ReadOnly, "a read-only file"},
    {Refusal::PartialWrite, "the medium took only part of a write"},
}};

// Takes a plain int because a RunError can hold a number outside ErrorCode. The views returned
// point at literals, so they stay valid without a copy.
std::string_view message_of(int number) {
    for (const auto& [code, text] : kMessages) {
        if (static_cast<int>(code) == number) {
            return text;
        }
    }
    return "Unprintable error";
}

// "SSSS:OOOO" into `out`, which holds 9 characters.
void put_location(const Site& where, std::array<char, 9>& out) {
    // The base name only, so the digest does not depend on where the sources
    // were built; FNV-1a folded to 16 bits.
    std::string_view file = where.file_name();
    if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
        file.remove_prefix(slash + 1);
    }
    std::uint32_t hash = 2166136261U;
    for (const char c : file) {
        // The cast keeps bytes above 0x7F from being sign-extended, which would make the digest
        // depend on whether char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619U;
    }
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    const auto put_hex4 = [&](std::size_t at, unsigned value) {
        for (std::size_t i = 0; i < 4; ++i) {
            // The shifts run 12, 8, 4, 0, so the highest digit comes first: 0x1A2F is written as
            // 1, A, 2, F.
            out[at + i] = kDigits[(value >> (12U - 4U * static_cast<unsigned>(i))) & 0xFU];
        }
    };
    // Both halves take part in the digest: a hash of 0x12345678 folds to 0x1234 ^ 0x5678, written
    // "444C".
    put_hex4(0, (hash >> 16U) ^ (hash & 0xFFFFU));
    out[4] = ':';
    put_hex4(5, where.line() & 0xFFFFU);
}

} // namespace

void raise_error(ErrorCode code, Site where) {
    throw RunError(static_cast<int>(code), where);
}

void raise_error(ErrorCode code, HostFailure cause, Site where) {
    throw RunError(static_cast<int>(code), where, cause);
}

void raise_refusal(ErrorCode code, Refusal refusal, std::optional<HostFailure> cause, Site where) {
    throw RunError(static_cast<int>(code), where, cause, refusal);
}

void stop_run(int signal_number) {
    throw RunStopped(signal_number);
}

std::string message_text(int number) {
    return std::string(message_of(number));
}

std::string location_text(const Site& where) {
    std::array<char, 9> location{};
    put_location(where, location);
    return {location.data(), location.size()};
}

ReportText error_line(const RunError& error) {
    std::array<char, 9> location{};
    // Calls put_location rather than location_text, so that no std::string is needed after memory
    // ran out.
    put_location(error.where(), location);
    ReportText line;
    line.append(message_of(error.number()));
    line.append(" in module ");
    line.append(kModuleName);
    line.append(" at address ");
    line.append({location.data(), location.size()});
    return line;
}

std::string_view cause_text(const RunError& error) {
    // A refusal goes before the errno, as it says more exactly what was found in the file's place.
    for (const auto& [refusal, text] : kRefusals) {
        if (refusal == error.refusal()) {
            return text;
        }
    }
    if (!error.cause() || error.cause()->host_errno == 0) {
        return {};
    }
    // A link that came in a written file's place after the directory was
    // listed is refused by the host.
    if (error.cause()->host_errno == ELOOP) {
        return kLinkRefused;
    }
    for (const ErrorText& entry : error_texts()) {
        if (entry.error == error.cause()->host_errno) {
            return entry.text;
        }
    }
    return {};
}

ReportText error_note(const RunError& error) {
    ReportText note;
    note.append("screenlift: ");
    if (!error.file().empty()) {
        for (const char c : error.file()) {
            // Both bounds are needed: bytes above 0x7F fail the first where char is signed and the
            // second where it is not. Each such byte becomes its own "?", and a line break in a
            // name cannot split the note.
            const bool printable = c >= 0x20 && c < 0x7F;
            note.append(printable ? std::string_view(&c, 1) : std::string_view("?"));
        }
        note.append(": ");
    }
    note.append(message_of(error.number()));
    // A DiskFull error refused as PartialWrite for A.BMP, with no stage, reads "screenlift: A.BMP:
    // Disk full (the medium took only part of a write)".
    if (const std::string_view cause = cause_text(error); !cause.empty()) {
        note.append(" (");
        note.append(cause);
        note.append(")");
    }
    if (!error.stage().empty()) {
        note.append(" while ");
        note.append(error.stage());
    }
    note.append("\n");
    return note;
}

ReportText error_report(const RunError& error) {
    ReportText report;
    report.append("\r\n");
    // The temporary ReportText lives until the end of this statement, long enough for append to
    // copy its bytes.
    report.append(error_line(error).view());
    report.append("\r\n");
    return report;
}

} // namespace screenlift
