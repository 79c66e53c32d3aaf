#pragma once

// The date a file records when it is written (a SAUCE record's): today in
// local time, or, when SOURCE_DATE_EPOCH is set (the reproducible-builds
// convention), the day of that moment in UTC, so that the same export can
// be made again byte for byte.

#include "platform/os.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace screenlift {

// The largest moment whose date has four year digits: 9999-12-31 23:59:59 UTC.
constexpr std::int64_t kLastDateSeconds = 253402300799;

// The date, CCYYMMDD, of `seconds` since 1970-01-01 00:00:00 UTC (0 to
// kLastDateSeconds), in UTC.
std::string utc_date(std::int64_t seconds);

// The seconds a SOURCE_DATE_EPOCH value gives: decimal digits only, at most
// kLastDateSeconds; nothing for anything else.
std::optional<std::int64_t> epoch_seconds(std::string_view value);

// The date to record, from `os`. SOURCE_DATE_EPOCH set and empty counts as
// unset, as a shell's `SOURCE_DATE_EPOCH= command` means; a value that is
// no such number ends the command as wrong use, with one line, since an
// export that silently took today's date could not be made again.
std::string record_date(Os& os);

} // namespace screenlift
