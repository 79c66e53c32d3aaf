/*
 * Throws run-time errors and builds the text that reports them. raise_error puts the number and
 * the Site into a RunError; whoever catches it passes it to error_report, which wraps the line
 * error_line makes from message_of and put_location. That path uses only views of literals, fixed
 * arrays and ReportText, so it needs no heap, not even for "Out of memory". message_text and
 * location_text return std::string and stay out of it.
 */
#include "services/run_error.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace screenlift {
namespace {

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

// The two trailing blanks pad the name to 8 characters, so three blanks stand before "at" in the
// report.
constexpr std::string_view kModuleName = "SOURCE  ";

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
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619U;
    }
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    const auto put_hex4 = [&](std::size_t at, unsigned value) {
        for (std::size_t i = 0; i < 4; ++i) {
            out[at + i] = kDigits[(value >> (12U - 4U * static_cast<unsigned>(i))) & 0xFU];
        }
    };
    // Both halves of the hash count in the digest: 12345678h gives 1234h ^ 5678h = 444Ch, printed
    // as "444C".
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

void stop_run(int signal_number) {
    // RunStopped is not derived from RunError, so a handler for errors does not catch a stop.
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

void ReportText::append(std::string_view part) {
    // m_size never passes kRoom, so the subtraction cannot wrap. With 155 bytes held, a part of 10
    // adds its first 5, and later parts add nothing.
    const std::size_t take = std::min(part.size(), kRoom - m_size);
    std::copy_n(part.data(), take, m_bytes.data() + m_size);
    m_size += take;
}

ReportText error_line(const RunError& error) {
    std::array<char, 9> location{};
    put_location(error.where(), location);
    ReportText line;
    line.append(message_of(error.number()));
    line.append(" in module ");
    line.append(kModuleName);
    line.append(" at address ");
    line.append({location.data(), location.size()});
    return line;
}

ReportText error_report(const RunError& error) {
    ReportText report;
    report.append("\r\n");
    report.append(error_line(error).view());
    report.append("\r\n");
    return report;
}

} // namespace screenlift
