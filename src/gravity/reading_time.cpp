// Decimal-year dates and hours of the loop channel databases, to and from day numbers.
#include "gravity/reading_time.h"

#include "core/dates.h"
#include "core/missing_values.h"

#include <cmath>

namespace gravity {
namespace {

double days_in_year(int year)
{
    return static_cast<double>(core::days_from_civil({year + 1, 1, 1}) - core::days_from_civil({year, 1, 1}));
}

} // namespace

double channel_date(double day_number)
{
    if (!core::is_present(day_number) || !std::isfinite(day_number))
        return core::missing_value;
    const auto date = core::civil_from_days(static_cast<long long>(std::floor(day_number)));
    const double day_of_year =
        static_cast<double>(core::days_from_civil(date) - core::days_from_civil({date.year, 1, 1}));
    return date.year + day_of_year / days_in_year(date.year);
}

double channel_time(double day_number)
{
    if (!core::is_present(day_number) || !std::isfinite(day_number))
        return core::missing_value;
    return (day_number - std::floor(day_number)) * 24.0;
}

double day_number_from_channels(double date, double hours)
{
    if (!core::is_present(date) || !core::is_present(hours) || !std::isfinite(date) || !std::isfinite(hours))
        return core::missing_value;
    // Half a day's share of a leap year keeps the last day of a year (year + 365/366) in its year.
    const double year = std::floor(date + 0.5 / 366.0);
    if (year < 1 || year > 9999)
        return core::missing_value;
    const int whole_year = static_cast<int>(year);
    const double day_of_year = std::round((date - year) * days_in_year(whole_year));
    return static_cast<double>(core::days_from_civil({whole_year, 1, 1})) + day_of_year + hours / 24.0;
}

} // namespace gravity
