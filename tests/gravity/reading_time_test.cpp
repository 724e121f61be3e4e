// Tests of the loop databases' reading times: the decimal-year Date and the hours of Time, from
// day numbers and back, in leap and common years, at the year's first and last day, after a
// round trip through single precision, and with missing values.
#include "core/missing_values.h"
#include "gravity/reading_time.h"

#include <gtest/gtest.h>

namespace {

constexpr double missing = core::missing_value;

struct Case
{
    const char* name;
    double day_number; // days since 1899-12-30
    double date; // year + whole days since 1 January / days in the year
    double hours;
};

// Day numbers counted from 1899-12-30: 2024-01-01 is 45292, 2023-01-01 is 44927.
const Case cases[] = {
    {"first day of a leap year at midnight", 45292.0, 2024.0, 0.0},
    {"1 February of a leap year, 06:00", 45292.0 + 31.0 + 0.25, 2024.0 + 31.0 / 366.0, 6.0},
    {"last day of a leap year, 23:30", 45292.0 + 365.0 + 23.5 / 24.0, 2024.0 + 365.0 / 366.0, 23.5},
    {"last day of a common year, 18:00", 44927.0 + 364.0 + 0.75, 2023.0 + 364.0 / 365.0, 18.0},
    {"1 March of a common year, 12:00", 44927.0 + 59.0 + 0.5, 2023.0 + 59.0 / 365.0, 12.0},
};

TEST(ReadingTime, DateAndTimeFromDayNumbersAndBack)
{
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(gravity::channel_date(row.day_number), row.date, 1e-12);
        EXPECT_NEAR(gravity::channel_time(row.day_number), row.hours, 1e-9);
        EXPECT_NEAR(gravity::day_number_from_channels(row.date, row.hours), row.day_number, 1e-9);
        // Date and Time channels hold single precision: the day is still found.
        const double stored_date = static_cast<float>(row.date);
        const double stored_hours = static_cast<float>(row.hours);
        EXPECT_NEAR(gravity::day_number_from_channels(stored_date, stored_hours), row.day_number, 1e-6);
    }
}

TEST(ReadingTime, MissingValuesStayMissing)
{
    EXPECT_EQ(gravity::channel_date(missing), missing);
    EXPECT_EQ(gravity::channel_time(missing), missing);
    EXPECT_EQ(gravity::day_number_from_channels(missing, 12.0), missing);
    EXPECT_EQ(gravity::day_number_from_channels(2024.0, missing), missing);
    EXPECT_EQ(gravity::day_number_from_channels(0.5, 12.0), missing); // no year 0
}

} // namespace
