// A host's errno values are told in the GNU C library's words on every
// system, so that a message carries the same bytes on Windows as on Linux.

#include "platform/error_texts.h"
#include "platform/host_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace screenlift {
namespace {

#ifndef _WIN32
// The table Windows takes its words from says what strerror says here.
TEST(ErrorTexts, AreTheCLibrarysWords) {
    for (const auto& [error, text] : error_texts()) {
        EXPECT_STREQ(std::strerror(error), text) << "errno " << error;
    }
}
#endif

TEST(ErrorTexts, HostTextIsTheTablesAndAnUnknownValueIsNamedByNumber) {
    for (const auto& [error, text] : error_texts()) {
        EXPECT_EQ(host_error_text(error), text) << "errno " << error;
    }
    EXPECT_EQ(text_of_error(4095), "Unknown error 4095");
}

} // namespace
} // namespace screenlift
