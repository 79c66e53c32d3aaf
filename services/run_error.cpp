#include "services/run_error.h"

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

constexpr std::string_view kModuleName = "SOURCE  ";

void append_hex4(std::string& out, unsigned value) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(kDigits[(value >> static_cast<unsigned>(shift)) & 0xFU]);
    }
}

} // namespace

void raise_error(ErrorCode code, Site where) {
    throw RunError(static_cast<int>(code), where);
}

void raise_error(ErrorCode code, HostFailure cause, Site where) {
    throw RunError(static_cast<int>(code), where, cause);
}

void stop_run(int signal_number) {
    throw RunStopped(signal_number);
}

std::string message_text(int number) {
    for (const auto& [code, text] : kMessages) {
        if (static_cast<int>(code) == number) {
            return std::string(text);
        }
    }
    return "Unprintable error";
}

std::string location_text(const Site& where) {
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
    std::string out;
    append_hex4(out, (hash >> 16U) ^ (hash & 0xFFFFU));
    out.push_back(':');
    append_hex4(out, where.line() & 0xFFFFU);
    return out;
}

std::string error_line(const RunError& error) {
    std::string out = message_text(error.number());
    out += " in module ";
    out += kModuleName;
    out += " at address ";
    out += location_text(error.where());
    return out;
}

std::string error_report(const RunError& error) {
    return "\r\n" + error_line(error) + "\r\n";
}

} // namespace screenlift
