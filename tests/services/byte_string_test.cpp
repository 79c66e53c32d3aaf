/*
 * Checks making, cutting and joining byte strings at the edges of what each accepts. A refused
 * call is run inside raised(), which gives back the error number, so every refusal here compares
 * equal to 5.
 */
#include "services/byte_string.h"

#include "tests/services/raised.h"

#include <gtest/gtest.h>

#include <string>

namespace screenlift {
namespace {

using namespace std::string_literals;
using testing::raised;

constexpr int kIllegalFunctionCall = 5;

TEST(ByteString, CharFromCodeTakesEveryByteAndNothingElse) {
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const ByteString one = char_from_code(code);
        ASSERT_EQ(one.size(), 1U);
        EXPECT_EQ(static_cast<unsigned char>(one[0]), code);
    }
    for (const int code : {-1, 256, -32768, 32767}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(raised([&] { char_from_code(code); }), kIllegalFunctionCall);
    }
}

TEST(ByteString, Rightmost) {
    struct Case {
        const char* name;
        ByteString text;
        int count;
        ByteString expected;
    };
    // The s suffix matters in the last case: a plain literal would end at its first zero byte and
    // leave just "a".
    const Case cases[] = {
        {"LastDigit", " 6", 1, "6"},        {"CountIsLength", " 6", 2, " 6"},
        {"CountPastLength", " 6", 5, " 6"}, {"CountZero", " 6", 0, ""},
        {"EmptyText", "", 3, ""},           {"KeepsZeroBytes", "a\0b\0"s, 3, "\0b\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rightmost(c.text, c.count), c.expected);
    }
    EXPECT_EQ(raised([] { rightmost(" 6", -1); }), kIllegalFunctionCall);
    // A negative count is refused even where there is no text to cut.
    EXPECT_EQ(raised([] { rightmost("", -1); }), kIllegalFunctionCall);
}

TEST(ByteString, ConcatenateUpTo32767Bytes) {
    EXPECT_EQ(concatenate("ab\0"s, "\0cd"s), "ab\0\0cd"s);
    EXPECT_EQ(concatenate("", ""), "");
    // 16384 + 16383 gives 32767, the longest result allowed; two halves give 32768, one too many.
    const ByteString half(16384, 'x');
    EXPECT_EQ(concatenate(half, ByteString(16383, 'y')).size(), 32767U);
    EXPECT_EQ(raised([&] { concatenate(half, half); }), kIllegalFunctionCall);
    EXPECT_EQ(raised([] { concatenate(ByteString(32767, 'x'), "y"); }), kIllegalFunctionCall);
    // A full string still takes an empty one, since the length of the result is what is limited.
    EXPECT_EQ(concatenate(ByteString(32767, 'x'), "").size(), 32767U);
}

} // namespace
} // namespace screenlift
