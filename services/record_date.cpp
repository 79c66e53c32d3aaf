/*
 * Turns a moment into the eight-digit day to be recorded. A value from the environment that is not
 * empty goes through epoch_seconds and then utc_date; otherwise the host's local date is returned.
 * The check must come first, since the divisions in utc_date round toward zero and so suit only
 * moments from 0 on.
 */
#include "services/record_date.h"

#include "services/command_error.h"
#include "services/shown_name.h"

#include <algorithm>

namespace screenlift {

std::string utc_date(std::int64_t seconds) {
    // Days to a civil date in the proleptic Gregorian calendar, counted in
    // eras of 400 years from 0000-03-01, so that leap days fall at the end
    // of each year.
    const std::int64_t days = seconds / 86400 + 719468;
    const std::int64_t era = days / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    // The corrections take out the era's leap days before dividing by 365. For 2000-02-29,
    // day_of_era is 146096 and the sum 145999, giving year 399; day_of_year is then 365,
    // month_from_march 11 and day 29.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    const std::int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    std::string text = std::to_string(year * 10000 + month * 100 + day);
    // The inner min keeps the unsigned subtraction from wrapping on a longer text.
    text.insert(0, 8 - std::min<std::size_t>(text.size(), 8), '0');
    return text;
}

std::optional<std::int64_t> epoch_seconds(std::string_view value) {
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    for (const char c : value) {
        seconds = seconds * 10 + (c - '0');
        // Checked after every digit, so that a very long value is turned down before the
        // multiplication can overflow.
        if (seconds > kLastDateSeconds) {
            return std::nullopt;
        }
    }
    return seconds;
}

std::string record_date(Os& os) {
    const std::optional<std::string> value = os.environment_variable("SOURCE_DATE_EPOCH");
    if (!value || value->empty()) {
        return os.local_date();
    }
    const std::optional<std::int64_t> seconds = epoch_seconds(*value);
    if (!seconds) {
        fail_usage("screenlift: SOURCE_DATE_EPOCH: " + shown_name(*value) +
                   " is not a count of seconds since 1970-01-01 00:00:00 UTC (0 to " +
                   std::to_string(kLastDateSeconds) + ")\n");
    }
    return utc_date(*seconds);
}

} // namespace screenlift
