// The statistics of a survey database: one row of facts per data file (readings, meter, operator)
// and the figures of one file or of all files (counts, station range, projected and geographic
// ranges). Every figure comes from aggregate queries over all files at once; nothing here knows
// of widgets, and the only state is what the caller passes in.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"

#include <optional>
#include <string>
#include <vector>

namespace statistics {

// One data file's facts, as the files grid shows them.
struct FileRow
{
    int id = 0;
    std::string file_name;
    long long stations = 0; // every reading of the file, base readings included
    std::optional<int> meter_serial; // of the first reading whose meter is known
    std::optional<double> meter_date; // day numbers
    std::optional<double> meter_updated;
    std::string operator_name; // of the first reading with an operator; empty when unknown
};

// Every row of D:SourceFiles in ID order with its facts, from three grouped queries over
// D:Readings. Throws db::Error.
std::vector<FileRow> file_rows(db::Database& database);

// A minimum and maximum; empty when no row had a value.
struct Range
{
    std::optional<double> minimum;
    std::optional<double> maximum;
    bool empty() const { return !minimum || !maximum; }
    double span() const { return *maximum - *minimum; }
    double centre() const { return (*maximum + *minimum) / 2; }
};

// The figures of one file, or of the whole database.
struct Figures
{
    std::optional<int> file_id; // the file they are of; nothing for all files
    long long readings = 0;
    long long disabled = 0; // Use = No
    long long locations = 0; // distinct locations of those readings
    long long repeats = 0;
    long long duplicates = 0;
    Range stations; // field stations only (above 0, not 9999)
    Range easting; // missing values (-99999, the dummy) left out
    Range northing;
    Range longitude; // -360 < longitude < 360 and -90 < latitude < 90 only
    Range latitude;
};

// The figures of the data file with that ID, or of all files for nothing. With no readings only
// the station range is filled (and stays empty). For all files the projected and geographic
// ranges run over every location, also those without readings. Throws db::Error.
Figures compute_figures(db::Database& database, std::optional<int> file_id);

// The ID of a data file by its name (compared without regard to case), or nothing. Throws
// db::Error.
std::optional<int> find_file_id(db::Database& database, const std::string& file_name);

// The figures of a file by name, an empty name meaning all files: status 0 with the figures
// filled, -1 after "The selected file was not found" or an engine error message.
int file_statistics(db::Database& database, const std::string& file_name, core::Host& host, Figures& figures);

} // namespace statistics
