// The Earth tide and the drift over the channels of a loop database: the tide of each point from
// its Date and Time channels, and the drift over a loop that crosses midnight and the year's end;
// outputs not locked for writing are refused.
#include "channels/channel_database.h"
#include "core/missing_values.h"
#include "core/processing_error.h"
#include "gravity/earth_tide.h"
#include "reduction/loop_channels.h"
#include "support/temp_dir.h"
#include "support/value_columns.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr double missing = core::missing_value;
constexpr double tolerance = 0.001; // mGal

void expect_values(const std::vector<double>& actual, const std::vector<double>& expected)
{
    testing_support::expect_column_near(actual, expected, tolerance);
}

TEST(EarthTide, OverTheDateAndTimeChannelsOfALine)
{
    testing_support::TempDir dir;
    auto database = channels::ChannelDatabase::create(dir.path() / "loop.gdb");
    const channels::LineId line = database.create_line("GravData", 200);
    const auto put = [&](const char* name, channels::ChannelType type, const std::vector<double>& values) {
        const channels::ChannelId channel = database.create_channel(name, type);
        channels::lock_channel_write(database, channel);
        database.put_channel(line, channel, values);
        return channel;
    };
    // 2023-12-31 23:45 and 2024-01-01 00:15 local time (day numbers 45291 and 45292), then a
    // point without latitude, one without a date and one beyond the Date channel's end.
    const channels::ChannelId latitude =
        put("Latitude", channels::double_type, {-33.87, -33.88, missing, -33.90, -33.91});
    const channels::ChannelId longitude =
        put("Longitude", channels::double_type, {151.21, 151.22, 151.23, 151.24, 151.25});
    const channels::ChannelId date =
        put("Date", channels::float_type, {2023.0 + 364.0 / 365.0, 2024.0, 2024.0, missing});
    const channels::ChannelId time = put("Time", channels::float_type, {23.75, 0.25, 0.5, 1.0, 1.5});
    const channels::ChannelId tide = put("Tide", channels::double_type, {0, 0, 0, 0, 0});
    reduction::gravity_tide(database, line, latitude, longitude, date, time, 10.0, tide);

    const std::vector<double> result = database.get_channel(line, tide);
    ASSERT_EQ(result.size(), 5u);
    EXPECT_NEAR(result[0], gravity::earth_tide(-33.87, 151.21, 0.0, 45291.0 + (23.75 - 10.0) / 24.0), 1e-9);
    EXPECT_NEAR(result[1], gravity::earth_tide(-33.88, 151.22, 0.0, 45292.0 + (0.25 - 10.0) / 24.0), 1e-9);
    EXPECT_EQ(result[2], missing);
    EXPECT_EQ(result[3], missing);
    EXPECT_EQ(result[4], missing);

    database.unlock(tide);
    EXPECT_THROW(reduction::gravity_tide(database, line, latitude, longitude, date, time, 10.0, tide),
                 core::ProcessingError);
}

// The loop database's form: Date as decimal year, Time in hours, the readings in "_Gscale",
// the base gravity in "Gravity", which receives the observed gravity.
TEST(Drift, OverChannelsAcrossMidnightAndTheYearsEnd)
{
    testing_support::TempDir dir;
    auto database = channels::ChannelDatabase::create(dir.path() / "loop.gdb");
    const channels::LineId line = database.create_line("GravData", 200);
    const auto channel = [&](const char* name, channels::ChannelType type, const std::vector<double>& values) {
        const channels::ChannelId id = database.create_channel(name, type);
        channels::lock_channel_write(database, id);
        database.put_channel(line, id, values);
        return id;
    };
    // 2023-12-31 22:00 to 2024-01-01 02:30; 0.06 mGal/h drift from the first reading.
    const std::vector<double> hours_since_start {0.0, 1.0, 2.25, 3.5, 4.5};
    const std::vector<double> gravity {979812.345, 979806.500, 979799.250, 979803.125, 979812.345};
    std::vector<double> readings;
    for (std::size_t i = 0; i < gravity.size(); ++i)
        readings.push_back(gravity[i] - 976500.0 + 0.06 * hours_since_start[i]);
    const double last_day_2023 = 2023.0 + 364.0 / 365.0;
    const channels::ChannelId date =
        channel("Date", channels::float_type, {last_day_2023, last_day_2023, 2024.0, 2024.0, 2024.0});
    const channels::ChannelId time = channel("Time", channels::float_type, {22.0, 23.0, 0.25, 1.5, 2.5});
    const channels::ChannelId scaled = channel("_Gscale", channels::double_type, readings);
    const channels::ChannelId observed =
        channel("Gravity", channels::double_type, {979812.345, missing, missing, missing, 979812.345});
    const channels::ChannelId closure = channel("Closure", channels::double_type, {0, 0, 0, 0, 0});

    reduction::gravity_drift(database, line, date, time, scaled, observed, closure);
    expect_values(database.get_channel(line, observed), gravity);
    expect_values(database.get_channel(line, closure), {0.0, missing, missing, missing, 0.06 * 4.5});

    database.unlock(closure);
    EXPECT_THROW(reduction::gravity_drift(database, line, date, time, scaled, observed, closure),
                 core::ProcessingError);
    expect_values(database.get_channel(line, observed), gravity); // untouched by the refused call
}

} // namespace
