#pragma once

// The console text of a run: the episode lines, and the error reports at its
// end read back into their messages, so tests compare every other byte
// exactly without hard-coding where a failure was raised.

#include <string>
#include <string_view>
#include <vector>

namespace screenlift::testing {

// The progress lines of the first `episodes` episodes, as a redirected
// console holds them.
std::string progress_lines(int episodes);

// Four upper-case hexadecimal digits, ':', four more.
bool is_location(std::string_view text);

// A console split at its reports. Each report is CR LF, "<message> in module
// SOURCE   at address SSSS:OOOO", CR LF; the reports follow each other at the
// end of what the run printed.
struct Reports {
    std::string before;                // everything before the first report
    std::vector<std::string> messages; // each well-formed report's message, in order
    std::string after;                 // what follows them: "" for a console that ends in them
};

Reports parse_reports(std::string_view console);

// How many times the report's middle, " in module SOURCE ", occurs at all,
// well-formed or not.
std::size_t count_reports(std::string_view console);

// Whether `console` is `before` and then exactly the reports of `messages`.
bool ends_in_reports(std::string_view console, std::string_view before,
                     const std::vector<std::string>& messages);

inline const std::string kMaskedLocation = "HHHH:HHHH";

// Every well-formed location after " at address " replaced by kMaskedLocation.
std::string mask_locations(std::string text);

// The report of `text` as mask_locations leaves it.
std::string masked_report(const std::string& text);

// CR, LF and ESC shown as \r, \n and \e, for failure messages.
std::string printable(std::string_view text);

// What a run that found none of its inputs says on standard error, for the
// directory as the message names it.
std::string none_found_line(std::string_view directory = "the current directory");

} // namespace screenlift::testing
