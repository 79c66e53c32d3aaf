#include "services/run_error.h"

#include <array>
#include <string_view>
#include <utility>

namespace screenlift {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 20> kMessages{{
    {5, "Illegal function call"},   {6, "Overflow"},        {7, "Out of memory"},
    {11, "Division by zero"},       {25, "Device fault"},   {52, "Bad file name or number"},
    {53, "File not found"},         {54, "Bad file mode"},  {55, "File already open"},
    {57, "Device I/O error"},       {61, "Disk full"},      {63, "Bad record number"},
    {64, "Bad file name"},          {67, "Too many files"}, {68, "Device unavailable"},
    {70, "Permission denied"},      {71, "Disk not ready"}, {72, "Disk-media error"},
    {75, "Path/File access error"}, {76, "Path not found"},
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

void stop_run(int signal_number) {
    throw RunStopped(signal_number);
}

std::string message_text(int number) {
    for (const auto& [code, text] : kMessages) {
        if (code == number) {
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
