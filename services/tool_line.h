#pragma once

// How every part of the tool speaks on standard error: one line, led by the
// tool's name, so that a user can tell it from what other programs print.

#include <string>
#include <string_view>

namespace screenlift {

constexpr std::string_view kToolLinePrefix = "screenlift: ";

// "screenlift: ", `text`, a line end.
inline std::string tool_line(std::string_view text) {
    std::string line(kToolLinePrefix);
    line += text;
    line += '\n';
    return line;
}

} // namespace screenlift
