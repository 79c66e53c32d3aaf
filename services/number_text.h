#pragma once

// The text forms of numbers and the integer conversions of the logic.

#include "services/byte_string.h"
#include "services/run_error.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace screenlift {

enum class IntegerWidth { Bits16, Bits32 };

// Decimal text of a single-precision value: a sign character ("-" or a blank),
// then at most seven significant digits in plain form (" 65535", " .5") or in
// exponent form (" 1E+07", " 1.234568E+07"). Whole numbers 0 to 9999999 give
// a blank and their digits.
ByteString number_text(float value);

// The sign character and up to seven digits of a whole number.
constexpr std::size_t kWholeNumberTextBytes = 8;

// number_text of a whole number 0 to 9999999 (negative too), written into
// `out` without building a string; returns its length, or 0 for any other
// value. The console prints every row number through it.
std::size_t whole_number_text(float value, std::span<char, kWholeNumberTextBytes> out);

// Upper-case hexadecimal digits of the 32-bit pattern, no leading zeros;
// negative values give eight digits.
ByteString hex_text(std::int32_t value);

// The nearest integer, ties to even; a result outside the width's range
// raises "Overflow".
std::int32_t round_to_integer(double value, IntegerWidth width, Site site = Site::current());

// Quotient truncated toward zero; a zero divisor raises "Division by zero",
// a quotient beyond 32 bits "Overflow".
std::int32_t integer_divide(std::int32_t dividend, std::int32_t divisor,
                            Site site = Site::current());

} // namespace screenlift
