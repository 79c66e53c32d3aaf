#pragma once

// The words for the errno values a host reports, as the GNU C library says
// them, so that a message carries the same bytes on every system. Windows
// takes its texts from here; on Linux a test holds the table to strerror.

#include <span>
#include <string>

namespace screenlift {

struct ErrorText {
    int error;
    const char* text;
};

// Every errno value that the hosts report or that the tool names.
std::span<const ErrorText> error_texts();

// The text of `error` from the table, or "Unknown error N" as the GNU C
// library says it for a value it has no words for.
std::string text_of_error(int error);

} // namespace screenlift
