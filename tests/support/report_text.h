#pragma once

// The console text of a run: the episode lines, and error reports with their
// location masked, so tests compare every other byte exactly without
// hard-coding where a failure was raised.

#include <string>
#include <string_view>

namespace screenlift::testing {

// The progress lines of the first `episodes` episodes, as a redirected
// console holds them.
inline std::string progress_lines(int episodes) {
    std::string out;
    for (int episode = 1; episode <= episodes; ++episode) {
        out += "Looking for episode " + std::to_string(episode) + " data...\r\n";
    }
    return out;
}

inline bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Four upper-case hexadecimal digits, ':', four more.
inline bool is_location(std::string_view text) {
    if (text.size() != 9 || text[4] != ':') {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != 4 && !is_hex_digit(text[i])) {
            return false;
        }
    }
    return true;
}

inline const std::string kMaskedLocation = "HHHH:HHHH";

// Every well-formed location after " at address " replaced by kMaskedLocation.
inline std::string mask_locations(std::string text) {
    constexpr std::string_view kAddress = " at address ";
    for (std::size_t at = text.find(kAddress); at != std::string::npos;
         at = text.find(kAddress, at + 1)) {
        const std::size_t start = at + kAddress.size();
        if (is_location(std::string_view(text).substr(start, 9))) {
            text.replace(start, 9, kMaskedLocation);
        }
    }
    return text;
}

// The report of `text` as mask_locations leaves it.
inline std::string masked_report(const std::string& text) {
    return "\r\n" + text + " in module SOURCE   at address " + kMaskedLocation + "\r\n";
}

} // namespace screenlift::testing
