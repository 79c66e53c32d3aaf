/*
 * Pins down four operations through tables of cases: a float to decimal text, a 32-bit integer to
 * hexadecimal, a double to an integer of 16 or 32 bits, and the division of two integers. A row
 * goes from its table through `GetParam` into the comparison, and its name becomes part of the
 * test's name. The two operations that can fail run inside `raised`, whose result is compared with
 * the row's error number, 0 standing for success. Two plain tests add the non-finite floats and a
 * sweep over whole numbers.
 */
#include "services/number_text.h"

#include "tests/services/raised.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace screenlift {
namespace {

using testing::raised;

// `expected` includes the sign's place, a space or a minus, so a missing space fails the case.
struct TextCase {
    const char* name;
    float value;
    const char* expected;
};

class NumberTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTest, GivesTheDecimalText) {
    EXPECT_EQ(number_text(GetParam().value), GetParam().expected);
}

// Seven significant digits are kept, so 12345678 turns to exponent form as 1.234568E+07. Small
// values stay plain while seven decimal places hold them: 1.2e-6 is .0000012, but 1.25e-6 would
// need eight places and becomes 1.25E-06. A tie in the eighth digit rounds up, not to even:
// 1234566.5 gives 1234567. Names must be unique and free of spaces and punctuation, because they
// go into the test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextTest,
    ::testing::Values(
        TextCase{"Zero", 0.0F, " 0"}, TextCase{"NegativeZero", -0.0F, " 0"},
        TextCase{"One", 1.0F, " 1"}, TextCase{"Six", 6.0F, " 6"}, TextCase{"MinusOne", -1.0F, "-1"},
        TextCase{"Hundred", 100.0F, " 100"}, TextCase{"Max16Bit", 65535.0F, " 65535"},
        TextCase{"SevenDigits", 1234567.0F, " 1234567"},
        TextCase{"LargestPlain", 9999999.0F, " 9999999"},
        TextCase{"TenMillion", 10000000.0F, " 1E+07"},
        TextCase{"EightDigitsRounded", 12345678.0F, " 1.234568E+07"},
        TextCase{"EightDigitsTrailingZero", 12345670.0F, " 1.234567E+07"},
        TextCase{"TwoTo24", 16777216.0F, " 1.677722E+07"},
        // 9999999.5 is not a float; it is stored as 10000000.
        TextCase{"StoredAsTenMillion", 9999999.5F, " 1E+07"},
        TextCase{"EighthDigitFiveRoundsUp", 1234566.5F, " 1234567"},
        TextCase{"HalfAboveEvenRoundsUp", 8388607.5F, " 8388608"},
        TextCase{"Fraction", 65536.5F, " 65536.5"},
        TextCase{"NegativeFraction", -123456.7F, "-123456.7"},
        TextCase{"SevenDigitsCut", 999999.9375F, " 999999.9"}, TextCase{"Half", 0.5F, " .5"},
        TextCase{"MinusQuarter", -0.25F, "-.25"}, TextCase{"TwoThirds", 2.0F / 3.0F, " .6666667"},
        TextCase{"Pi", 3.14159265F, " 3.141593"},
        TextCase{"JustBelowOne", 0.99999994F, " .9999999"},
        // The stored values lie a little below the decimal ones; the carry
        // brings them back.
        TextCase{"CarryToShorter", 0.13F, " .13"},
        TextCase{"CarryInsidePlainForm", 1.2e-6F, " .0000012"},
        TextCase{"CarryToNextPowerSmall", 1e-8F, " 1E-08"},
        TextCase{"CarryToNextPowerLarge", 1e11F, " 1E+11"},
        TextCase{"SmallestPlain", 1e-7F, " .0000001"},
        TextCase{"TooManyPlacesForPlain", 1.5e-7F, " 1.5E-07"},
        TextCase{"NegativeExponentForm", -1.5e-7F, "-1.5E-07"},
        TextCase{"ThreeDigitsTooSmall", 1.25e-6F, " 1.25E-06"},
        TextCase{"LargestFloat", std::numeric_limits<float>::max(), " 3.402823E+38"},
        TextCase{"MinusLargestFloat", -std::numeric_limits<float>::max(), "-3.402823E+38"},
        TextCase{"SmallestNormal", std::numeric_limits<float>::min(), " 1.175494E-38"},
        TextCase{"SmallestSubnormal", std::numeric_limits<float>::denorm_min(), " 1.401298E-45"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sign keeps its place here too: infinity has a space or a minus in front, as numbers do.
TEST(NumberText, NonFiniteValuesGivePlainText) {
    EXPECT_EQ(number_text(std::numeric_limits<float>::infinity()), " INF");
    EXPECT_EQ(number_text(-std::numeric_limits<float>::infinity()), "-INF");
    EXPECT_EQ(number_text(std::numeric_limits<float>::quiet_NaN()), " NAN");
}

// Multiples of 997 end in 0, 7, 4, 1 and so on through all ten digits, so each last digit is met.
// The values stay below 2 to the 24th, where the cast to float is exact.
TEST(NumberText, WholeNumbersEndInTheirLastDigit) {
    // File names take the last character of the text as the digit.
    for (int value = 0; value <= 9999999; value += 997) {
        SCOPED_TRACE(value);
        EXPECT_EQ(number_text(static_cast<float>(value)), " " + std::to_string(value));
    }
}

// `value` is signed, and a negative one is expected as its 32-bit two's complement.
struct HexCase {
    const char* name;
    std::int32_t value;
    const char* expected;
};

class HexTextTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexTextTest, GivesTheUpperCaseDigits) {
    EXPECT_EQ(hex_text(GetParam().value), GetParam().expected);
}

// No zeros are put in front: 5488 is 4096 + 5 * 256 + 7 * 16, so the text is 1570. Minus one gives
// eight digits, not the four of a 16-bit value.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexTextTest,
    ::testing::Values(HexCase{"Zero", 0, "0"}, HexCase{"Ten", 10, "A"}, HexCase{"Byte", 255, "FF"},
                      HexCase{"Power", 4096, "1000"}, HexCase{"Mixed", 5488, "1570"},
                      HexCase{"MinusOne", -1, "FFFFFFFF"},
                      HexCase{"Max", std::numeric_limits<std::int32_t>::max(), "7FFFFFFF"},
                      HexCase{"Min", std::numeric_limits<std::int32_t>::min(), "80000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// `value` is a double because the 32-bit edges need it: 2147483647.5 has no exact float.
struct RoundCase {
    const char* name;
    double value;
    IntegerWidth width;
    std::int32_t expected; // ignored when `error` is set
    int error;
};

class RoundToIntegerTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToIntegerTest, RoundsHalfToEvenWithinTheWidth) {
    const RoundCase& c = GetParam();
    // Stays 0 when the call raises, since the assignment is then not reached; that is why the
    // value is compared only for rows without an error.
    std::int32_t got = 0;
    EXPECT_EQ(raised([&] { got = round_to_integer(c.value, c.width); }), c.error);
    if (c.error == 0) {
        EXPECT_EQ(got, c.expected);
    }
}

constexpr auto k16 = IntegerWidth::Bits16;
constexpr auto k32 = IntegerWidth::Bits32;
// The error number expected when a result does not fit its width; the division table uses it too.
constexpr int kOverflow = 6;

// The range is judged after rounding, with ties going to the even neighbour. 32767.5 goes to 32768
// and overflows 16 bits, while -32768.5 goes to -32768 and fits; -32768.6 goes to -32769 and does
// not. Infinities and NaN have no integer to round to and count as overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundToIntegerTest,
    ::testing::Values(
        RoundCase{"Exact", 7.0, k16, 7, 0}, RoundCase{"BelowHalf", 2.4999, k16, 2, 0},
        RoundCase{"AboveHalf", 2.5001, k16, 3, 0}, RoundCase{"HalfToEvenDown16", 2.5, k16, 2, 0},
        RoundCase{"HalfToEvenUp16", 3.5, k16, 4, 0},
        RoundCase{"NegativeHalfToEvenDown16", -2.5, k16, -2, 0},
        RoundCase{"NegativeHalfToEvenUp16", -3.5, k16, -4, 0},
        RoundCase{"HalfToZero", 0.5, k16, 0, 0}, RoundCase{"MinusHalfToZero", -0.5, k16, 0, 0},
        RoundCase{"HalfToEvenDown32", 2.5, k32, 2, 0}, RoundCase{"HalfToEvenUp32", 3.5, k32, 4, 0},
        RoundCase{"NegativeHalfToEvenDown32", -2.5, k32, -2, 0},
        RoundCase{"NegativeHalfToEvenUp32", -3.5, k32, -4, 0},
        RoundCase{"LargeTie32", 1000001.5, k32, 1000002, 0},
        RoundCase{"Max16", 32767.0, k16, 32767, 0},
        RoundCase{"JustBelowMax16", 32767.4, k16, 32767, 0},
        RoundCase{"HalfAboveMax16", 32767.5, k16, 0, kOverflow},
        RoundCase{"PastMax16", 32768.0, k16, 0, kOverflow},
        RoundCase{"Min16", -32768.0, k16, -32768, 0},
        RoundCase{"HalfBelowMin16", -32768.5, k16, -32768, 0},
        RoundCase{"PastMin16", -32768.6, k16, 0, kOverflow},
        RoundCase{"PastMax16Fits32", 32768.0, k32, 32768, 0},
        RoundCase{"Max32", 2147483647.0, k32, 2147483647, 0},
        RoundCase{"HalfAboveMax32", 2147483647.5, k32, 0, kOverflow},
        RoundCase{"PastMax32", 2147483648.0, k32, 0, kOverflow},
        RoundCase{"Min32", -2147483648.0, k32, std::numeric_limits<std::int32_t>::min(), 0},
        RoundCase{"HalfBelowMin32", -2147483648.5, k32, std::numeric_limits<std::int32_t>::min(),
                  0},
        RoundCase{"PastMin32", -2147483649.0, k32, 0, kOverflow},
        RoundCase{"Huge", 1e30, k32, 0, kOverflow},
        RoundCase{"Infinity", std::numeric_limits<double>::infinity(), k32, 0, kOverflow},
        RoundCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), k16, 0, kOverflow},
        RoundCase{"NotANumber32", std::nan(""), k32, 0, kOverflow},
        RoundCase{"NotANumber16", std::nan(""), k16, 0, kOverflow}),
    [](const auto& info) { return std::string(info.param.name); });

struct DivideCase {
    const char* name;
    std::int32_t dividend;
    std::int32_t divisor;
    std::int32_t expected; // ignored when `error` is set
    int error;
};

class IntegerDivideTest : public ::testing::TestWithParam<DivideCase> {};

// The fraction is dropped, not rounded down: 7 by -2 is -3.5 and gives -3, where a floor would
// give -4.
TEST_P(IntegerDivideTest, TruncatesTowardZero) {
    const DivideCase& c = GetParam();
    std::int32_t got = 0;
    EXPECT_EQ(raised([&] { got = integer_divide(c.dividend, c.divisor); }), c.error);
    if (c.error == 0) {
        EXPECT_EQ(got, c.expected);
    }
}

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

// A zero divisor raises 11 even when the dividend is 0 too. The least value divided by -1 would be
// 2147483648, one past the largest. C++ leaves both divisions undefined, so they must be caught
// before dividing.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerDivideTest,
                         ::testing::Values(DivideCase{"HighByte", 300, 256, 1, 0},
                                           DivideCase{"NegativeHighByte", -300, 256, -1, 0},
                                           DivideCase{"NegativeDivisor", 7, -2, -3, 0},
                                           DivideCase{"NegativeDividend", -7, 2, -3, 0},
                                           DivideCase{"BothNegative", -7, -2, 3, 0},
                                           DivideCase{"SmallerThanDivisor", 255, 256, 0, 0},
                                           DivideCase{"LargestBmpSize", 65535, 256, 255, 0},
                                           DivideCase{"MinByOne", kMin32, 1, kMin32, 0},
                                           DivideCase{"ZeroDivisor", 5, 0, 0, 11},
                                           DivideCase{"ZeroByZero", 0, 0, 0, 11},
                                           // The one quotient that does not fit 32 bits.
                                           DivideCase{"MinByMinusOne", kMin32, -1, 0, kOverflow}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace screenlift
