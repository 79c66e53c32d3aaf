#include "services/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace screenlift {
namespace {

constexpr int kSignificantDigits = 7;

} // namespace

std::size_t whole_number_text(float value, std::span<char, kWholeNumberTextBytes> out) {
    const float magnitude = std::fabs(value);
    if (!(magnitude < 1.0e7F && magnitude == std::floor(magnitude))) {
        return 0;
    }
    out[0] = value < 0 ? '-' : ' '; // negative zero is " 0"
    const char* end =
        std::to_chars(out.data() + 1, out.data() + out.size(), static_cast<long>(magnitude)).ptr;
    return static_cast<std::size_t>(end - out.data());
}

ByteString number_text(float value) {
    // Whole numbers up to seven digits are their digits; the exact expansion
    // below would give the same, at a hundred times the cost, for every row
    // number printed.
    std::array<char, kWholeNumberTextBytes> whole{};
    if (const std::size_t length = whole_number_text(value, whole); length != 0) {
        return ByteString(whole.data(), length);
    }
    const std::string sign = std::signbit(value) ? "-" : " ";
    if (!std::isfinite(value)) {
        // The logic never forms such a value; give a plain text, not garbage.
        return sign + (std::isnan(value) ? "NAN" : "INF");
    }
    // Every float has a finite decimal expansion of at most 112 significant
    // digits; printing 121 gives it exactly, so the eighth digit can decide the
    // rounding as a person would do it (5 and up rounds up, also on a tie).
    char exact[160];
    std::snprintf(exact, sizeof exact, "%.120e", std::fabs(static_cast<double>(value)));
    std::string digits;
    const char* cursor = exact;
    for (; *cursor != 'e'; ++cursor) {
        if (*cursor >= '0' && *cursor <= '9') {
            digits.push_back(*cursor);
        }
    }
    int exponent = std::atoi(cursor + 1); // value = d.ddd... x 10^exponent

    std::string kept = digits.substr(0, kSignificantDigits);
    if (digits[kSignificantDigits] >= '5') {
        int i = kSignificantDigits - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
            kept[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
            kept.pop_back();
            ++exponent;
        } else {
            ++kept[static_cast<std::size_t>(i)];
        }
    }
    while (kept.size() > 1 && kept.back() == '0') {
        kept.pop_back();
    }
    // The magnitude is now D x 10^e with D the n digits kept.
    const int n = static_cast<int>(kept.size());
    const int e = exponent - (n - 1);

    std::string form;
    if (e >= -7 && n + e <= 7) {
        if (n + e <= 0) {
            const int zeros = -(n + e);
            form = ".";
            form.append(static_cast<std::size_t>(zeros), '0');
            form += kept;
        } else if (e >= 0) {
            form = kept;
            form.append(static_cast<std::size_t>(e), '0');
        } else {
            const int whole_digits = n + e;
            const auto whole = static_cast<std::size_t>(whole_digits);
            form = kept.substr(0, whole);
            form += '.';
            form += kept.substr(whole);
        }
    } else {
        form = kept.substr(0, 1);
        if (n > 1) {
            form += '.';
            form += kept.substr(1);
        }
        const int shown = n + e - 1;
        form += shown < 0 ? "E-" : "E+";
        const std::string exponent_digits = std::to_string(std::abs(shown));
        if (exponent_digits.size() < 2) {
            form += '0';
        }
        form += exponent_digits;
    }
    std::string text = sign;
    text += form;
    return text;
}

ByteString hex_text(std::int32_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    auto pattern = static_cast<std::uint32_t>(value);
    ByteString out;
    do {
        out.insert(out.begin(), kDigits[pattern & 0xFU]);
        pattern >>= 4U;
    } while (pattern != 0);
    return out;
}

std::int32_t round_to_integer(double value, IntegerWidth width, Site site) {
    // nearbyint rounds to nearest with ties to even in the default mode.
    const double rounded = std::nearbyint(value);
    const double low = width == IntegerWidth::Bits16 ? -32768.0 : -2147483648.0;
    const double high = width == IntegerWidth::Bits16 ? 32767.0 : 2147483647.0;
    if (!(rounded >= low && rounded <= high)) {
        raise_error(ErrorCode::Overflow, site);
    }
    return static_cast<std::int32_t>(rounded);
}

std::int32_t integer_divide(std::int32_t dividend, std::int32_t divisor, Site site) {
    if (divisor == 0) {
        raise_error(ErrorCode::DivisionByZero, site);
    }
    if (dividend == std::numeric_limits<std::int32_t>::min() && divisor == -1) {
        raise_error(ErrorCode::Overflow, site);
    }
    return dividend / divisor;
}

} // namespace screenlift
