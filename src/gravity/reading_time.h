// Reading times as the loop channel databases hold them: a "Date" channel with the decimal
// year (year + whole days since 1 January / days in that year) and a "Time" channel with the
// hours of the day. Owns the conversions between that pair and the program's day numbers
// (days since 1899-12-30 with the time as the fraction), so tide and drift see full dates.
#pragma once

namespace gravity {

// The decimal year of a day number's date: 2024-02-01 is 2024 + 31/366. Missing in, missing out.
double channel_date(double day_number);
// The hours of a day number's time of day, from 0 up to 24. Missing in, missing out.
double channel_time(double day_number);
// The day number of a "Date" and "Time" pair; the date's day within the year is rounded to
// the nearest whole day, so a value stored in single precision still finds its day. Missing
// when either is missing or the date is not a year from 1 to 9999.
double day_number_from_channels(double date, double hours);

} // namespace gravity
