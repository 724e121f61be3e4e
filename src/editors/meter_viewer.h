// The meter definitions viewer without widgets: the serial numbers of the validated meter
// configurations, and for one serial number the count of readings taken with any of its
// configurations and the configurations by date as the grid's texts. Writes nothing.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"

#include <array>
#include <string>
#include <vector>

namespace editors {

inline constexpr int meter_column_count = 8;
// The grid's headers and the columns' widths relative to column 0.
inline constexpr std::array<const char*, meter_column_count> meter_headers = {
    "Record", "Date", "DriftConst", "Drift Date", "GCal1", "TempCo", "TiltXS", "TiltYS"};
inline constexpr std::array<double, meter_column_count> meter_column_widths = {1.0, 1.3, 1.0, 1.3, 1.0, 1.0, 1.0, 1.0};

struct MeterView
{
    int serial_number = 0;
    long long readings = 0;
    std::string readings_text; // the count as the box shows it ("0")
    std::vector<std::array<std::string, meter_column_count>> rows; // ordered by Date
};

// The distinct serial numbers, ascending. 0, or -1 after the message.
int meter_serial_numbers(db::Database& database, core::Host& host, std::vector<int>& serial_numbers);

// The reading count and the configurations of one serial number. 0, or -1 after the message.
int load_meter(db::Database& database, core::Host& host, int serial_number, MeterView& view);

} // namespace editors
