// The import of reduced-data files: text dumps of surveyed lines that an earlier reduction
// has processed. All files of one run are imported inside one transaction: either the run is
// committed (then the Bouguer chain is recalculated and the name lists reloaded), or after an
// error nothing of it remains. Bad files are reported and skipped; the user answers Yes, No or
// Cancel for a file imported before.
#pragma once

#include "core/clock.h"
#include "core/host.h"
#include "db/session.h"
#include "geodesy/connection.h"
#include "import/import_log.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace import {

// What every import works with: the open survey database, the projection library, the user,
// the import log of the screen and the clock that gives "today".
struct ImportContext
{
    db::Session& session;
    geodesy::Connection& connection;
    core::Host& host;
    ImportLog& log;
    const core::Clock& clock;
};

// The record IDs chosen on the import screen that the imported rows carry.
struct ImportSelections
{
    int source = 0;
    int country = 0;
    int map = 0;
    int coordinate_system = 0;
    int operator_id = 0;
    // Gravity corrections: the D:SourceFiles ID of the data file whose readings a file corrects;
    // 0 when each line's reading is found by its position alone.
    int corrected_file = 0;
};

// The files chosen: a folder and file names in it, in list order.
struct ImportFiles
{
    std::string folder;
    std::vector<std::string> names;
};

// Imports the files. 0 when the run was committed, -2 when the user chose Cancel at a reload
// question (the files before it were committed), -1 when the run ended in an error and was
// rolled back (after the message) or every file was refused, -3 (partly done) when some files
// were refused or a recalculation after the import failed (the stale values are named).
int import_reduced_data(ImportContext& context, const ImportSelections& selections, const ImportFiles& files);

// The pieces of a reduced-data file, for the import and its tests.
namespace reduced {

// The column header that data lines follow ("Stn", 11 blanks, "X", 11 blanks, "Y").
inline constexpr std::string_view column_header = "Stn           X           Y";
// Files of this many bytes or fewer hold no data.
inline constexpr unsigned long long empty_file_bytes = 31;
// Density of new rows, and the base-station match window in mGal (differences below it match).
inline constexpr double bouguer_density = 2.6;
inline constexpr double base_gravity_window = 0.05;

// The columns of a data line, in order, by the names the error message uses.
inline constexpr const char* column_names[] = {"Station",   "X",     "Y",    "Time",    "Reading", "In_Ht",
                                               "Elevation", "TideC", "AbsG", "FreeAir", "Bouguer"};
inline constexpr int column_count = 11;

// Line 1: label-colon-value pairs; the 2nd, 3rd and 5th values are the grid number, line
// number and meter serial number (nothing when a value is not a number).
struct Header
{
    int grid_number = -1;
    int line_number = -1;
    std::optional<int> meter_serial;
};
Header parse_header_line(std::string_view line);

// The "dt=" line: the survey date (written year/month/day; ImportError when it is no valid
// date) and the base-station gravity after "gb=" (nothing when absent or not a number).
struct DateLine
{
    double survey_date = 0.0;
    std::optional<double> base_gravity;
};
DateLine parse_date_line(std::string_view line);

// One data line (trimmed). Station, X, Y and Time must be numbers (ImportError otherwise);
// the other fields that are not numbers are missing values (-99999), counted in `missing`.
struct DataLine
{
    int station = 0;
    double x = 0.0;
    double y = 0.0;
    double time_of_day = 0.0; // fraction of a day
    double reading = 0.0;
    double instrument_height = 0.0;
    double elevation = 0.0;
    double tide_c = 0.0;
    double abs_g = 0.0;
    double free_air = 0.0;
    double bouguer = 0.0;
    int missing = 0;
};
// `item` is set to the name of the column being read, so that an error can name it; a line
// that ends before a column fails with an ImportError while `item` names that column.
DataLine parse_data_line(std::string_view line, std::string& item);

// Whether a line after the column header is passed over (empty, a repeated page header).
bool is_skipped_line(std::string_view trimmed_line);

// The number at the start of a field ("12.5" of "12.5mGal"); nothing when the field does not
// begin with a number.
std::optional<double> numeric_prefix(std::string_view field);

// The stored name of a data file: the file name without its last "." and what follows,
// trimmed ("LINE12.DAT" is stored as "LINE12").
std::string stored_file_name(std::string_view file_name);

} // namespace reduced
} // namespace import
