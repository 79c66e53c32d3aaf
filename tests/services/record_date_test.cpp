// The date a written file records: today, or SOURCE_DATE_EPOCH's day in UTC,
// and a value that is no count of seconds refused.

#include "services/record_date.h"

#include "platform/memory/memory_os.h"
#include "services/command_error.h"

#include <gtest/gtest.h>

#include <string>

namespace screenlift {
namespace {

TEST(RecordDate, UtcDateOfEverySortOfDay) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "19700101"},          {86399, "19700101"},      // the last second of a day
        {86400, "19700102"},      {951782400, "20000229"},  // a leap day of a year divisible by 400
        {951868799, "20000229"},  {4107542400, "21000301"}, // 2100 has no leap day
        {1704067199, "20231231"}, {1798761600, "20270101"}, {kLastDateSeconds, "99991231"},
    };
    for (const auto& [seconds, date] : cases) {
        EXPECT_EQ(utc_date(seconds), date) << seconds;
    }
}

TEST(RecordDate, OnlyDecimalSecondsAreTaken) {
    EXPECT_EQ(epoch_seconds("0"), 0);
    EXPECT_EQ(epoch_seconds("0001704067199"), 1704067199);
    EXPECT_EQ(epoch_seconds("253402300799"), kLastDateSeconds);
    for (const char* refused : {"", "-1", "+1", " 1", "1 ", "1.5", "1e9", "0x10", "253402300800",
                                "99999999999999999999999"}) {
        EXPECT_EQ(epoch_seconds(refused), std::nullopt) << refused;
    }
}

TEST(RecordDate, FromTheEnvironmentOrToday) {
    MemoryOs os;
    os.date = "20261226";
    EXPECT_EQ(record_date(os), "20261226");
    os.environment["SOURCE_DATE_EPOCH"] = "";
    EXPECT_EQ(record_date(os), "20261226");
    os.environment["SOURCE_DATE_EPOCH"] = "951782400";
    EXPECT_EQ(record_date(os), "20000229");
    os.environment["SOURCE_DATE_EPOCH"] = "yesterday\x1b[2J";
    try {
        record_date(os);
        ADD_FAILURE() << "taken";
    } catch (const CommandError& error) {
        EXPECT_EQ(command_exit_status(error), 2);
        EXPECT_EQ(command_report(error),
                  "screenlift: SOURCE_DATE_EPOCH: yesterday\\033[2J is not a count of seconds "
                  "since 1970-01-01 00:00:00 UTC (0 to 253402300799)\n");
    }
}

} // namespace
} // namespace screenlift
