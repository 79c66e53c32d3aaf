/*
 * Builds the texts a run is expected to print and takes printed consoles apart again.
 * parse_reports finds the first report and peels off one after another while they are well formed;
 * ends_in_reports compares the pieces with what a test expects. mask_locations and masked_report
 * serve the other way of comparing, with the addresses blanked out on both sides. All of them
 * depend on the same report wording, so a change to it must be made in each.
 */
#include "tests/support/report_text.h"

namespace screenlift::testing {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMiddle = " in module SOURCE   at address ";
constexpr std::size_t kLocationBytes = 9;

bool is_hex_digit(char c) {
    // Lower-case digits are refused on purpose, which isxdigit would accept.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

std::string progress_lines(int episodes) {
    std::string out;
    for (int episode = 1; episode <= episodes; ++episode) {
        out += "Looking for episode " + std::to_string(episode) + " data...\r\n";
    }
    return out;
}

bool is_location(std::string_view text) {
    // The length is tested first, so text[4] is never read from a shorter text.
    if (text.size() != kLocationBytes || text[4] != ':') {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != 4 && !is_hex_digit(text[i])) {
            return false;
        }
    }
    return true;
}

Reports parse_reports(std::string_view console) {
    Reports out;
    // The first middle leads back to the line end in front of its message. In
    // "data...\r\n\r\nFailed in module ..." that is the second CR LF, so `before` keeps the first.
    const std::size_t middle = console.find(kMiddle);
    // A report starts with the line end before its message line.
    const std::size_t line =
        middle == std::string_view::npos ? std::string_view::npos : console.rfind(kLineEnd, middle);
    // Without a middle, or without a line end ahead of it, the whole console is `before` and the
    // other parts stay empty.
    if (line == std::string_view::npos) {
        out.before = std::string(console);
        return out;
    }
    out.before = std::string(console.substr(0, line));
    std::string_view rest = console.substr(line);
    for (;;) {
        if (!rest.starts_with(kLineEnd)) {
            break;
        }
        const std::size_t at = rest.find(kMiddle);
        // The search skips the leading CR LF to find the one closing the message line. It must
        // come right after the nine location bytes, so a message can't span lines.
        const std::size_t end = rest.find(kLineEnd, kLineEnd.size());
        if (at == std::string_view::npos || end == std::string_view::npos ||
            end != at + kMiddle.size() + kLocationBytes ||
            !is_location(rest.substr(at + kMiddle.size(), kLocationBytes)) ||
            at == kLineEnd.size()) {
            break;
        }
        out.messages.emplace_back(rest.substr(kLineEnd.size(), at - kLineEnd.size()));
        // Takes the closing CR LF too, so the next report must bring its own leading one. What
        // stops the loop stays whole in `after`.
        rest.remove_prefix(end + kLineEnd.size());
    }
    out.after = std::string(rest);
    return out;
}

std::size_t count_reports(std::string_view console) {
    // Shorter than kMiddle, so a report with a damaged address part is still counted; comparing
    // the count with the parsed messages reveals it.
    constexpr std::string_view kModule = " in module SOURCE ";
    std::size_t count = 0;
    for (std::size_t at = console.find(kModule); at != std::string_view::npos;
         at = console.find(kModule, at + 1)) {
        ++count;
    }
    return count;
}

bool ends_in_reports(std::string_view console, std::string_view before,
                     const std::vector<std::string>& messages) {
    const Reports reports = parse_reports(console);
    return reports.before == before && reports.messages == messages && reports.after.empty();
}

std::string mask_locations(std::string text) {
    constexpr std::string_view kAddress = " at address ";
    for (std::size_t at = text.find(kAddress); at != std::string::npos;
         at = text.find(kAddress, at + 1)) {
        const std::size_t start = at + kAddress.size();
        // Near the end of the text substr gives fewer than nine characters, which is_location
        // refuses.
        if (is_location(std::string_view(text).substr(start, kLocationBytes))) {
            // The mask is as long as a location, so nothing after it moves. As H is no hexadecimal
            // digit, masking twice changes nothing more.
            text.replace(start, kLocationBytes, kMaskedLocation);
        }
    }
    return text;
}

// Compare this with masked text directly: parse_reports does not accept the mask as a location.
std::string masked_report(const std::string& text) {
    return "\r\n" + text + " in module SOURCE   at address " + kMaskedLocation + "\r\n";
}

std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\x1b') {
            out += "\\e";
        } else {
            out += c;
        }
    }
    return out;
}

std::string none_found_line(std::string_view directory) {
    // Ends in a bare LF, unlike the console lines, which end in CR LF.
    return "screenlift: found none of the game's files in " + std::string(directory) +
           " (KEEN1.EXE to KEEN6.EXE, eMSC000n.BIN); is this the game's directory?\n";
}

} // namespace screenlift::testing
