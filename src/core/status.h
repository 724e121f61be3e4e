// Status codes, sentinels and units shared by every routine of the program.
// Routines report success or failure with these codes; exceptions never cross a subsystem.
#pragma once

namespace core {

// Results of the program's routines. Opening a database adds its own negative codes.
namespace status {
inline constexpr int success = 0;
inline constexpr int failure = -1; // failed after a message has been shown
inline constexpr int stopped = -2; // stopped by the user's choice
// Partly done: the main work was committed, a later part of it (a follow-up recalculation,
// one of several files) failed after its message; what is stale has been named.
inline constexpr int partly_done = -3;
} // namespace status

// "No value" in numeric result fields (gravity, anomalies, corrections).
inline constexpr double no_value = -99999.0;
// `RepeatOf` and `DuplicateOf` when the reading is not flagged; greater values are flags.
inline constexpr int not_flagged = -9999;
// The dummy value of channel data, also stored for coordinates that cannot be computed.
inline constexpr double dummy_value = -1e32;
// Station number of a base-station reading (negative numbers are base readings too).
inline constexpr int base_station_number = 9999;

constexpr bool is_no_value(double value)
{
    return value == no_value;
}
constexpr bool is_flagged(int flag)
{
    return flag > not_flagged;
}
constexpr bool is_base_station_reading(int station)
{
    return station == base_station_number || station < 0;
}
constexpr bool is_field_station_reading(int station)
{
    return station > 0 && station != base_station_number;
}

// One minute as a fraction of a day, for date arithmetic on day numbers.
inline constexpr double minute_in_days = 1.0 / 1440.0;

} // namespace core
