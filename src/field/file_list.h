// The upload screen's lists: the files held in the field database (the file grid's six
// columns), the readings of one file (the readings grid's seven columns), and the removal of
// incomplete readings before the lists are filled. Texts only; the screen shows them.
#pragma once

#include "db/engine/database.h"
#include "field/field_link.h"

#include <array>
#include <string>
#include <vector>

namespace field {

inline constexpr std::array<const char*, 6> file_grid_headers = {"File Name", "Stations", "Meter ID",
                                                                 "Date Read", "Operator", "Processed"};
inline constexpr std::array<const char*, 7> reading_grid_headers = {"Station", "Time", "XCoord", "YCoord",
                                                                    "Elev",    "Grav", "SD"};

// One row of the file grid, in column order.
using FileRow = std::array<std::string, 6>;
// One row of the readings grid, in column order.
using ReadingRow = std::array<std::string, 7>;

// The readings no upload takes, as an SQL condition on Readings: without XCoord or Reading.
inline constexpr const char* incomplete_reading_sql = "(XCoord IS Null OR Reading IS Null)";
// Deletes the incomplete readings; how many were deleted.
long long purge_incomplete_readings(db::Database& database);
// The report's line about `count` deleted incomplete readings.
std::string incomplete_readings_removed(long long count);

// The files an upload takes: the distinct names of the complete readings, in name order (a null
// name as an empty one). Reads only, so that a refused upload has changed nothing.
std::vector<std::string> upload_file_names(db::Database& database);

// Whether the file's readings, in time order, hold two base readings (station 9999 or 0 and
// below) one after the other: the reduction of such a file asks how to use the block.
bool has_base_block(db::Database& database, const std::string& file_name);

// The distinct file names of the readings, in name order.
std::vector<std::string> field_file_names(db::Database& database);
// The file grid's row of one file: its name, station count, meter serial number, the meter's
// date, the operator and the meter's Updated date. Meter cells stay empty when the file's
// meter is not in the field database's M:Valid, the operator cell when its ID is unknown.
FileRow file_grid_row(db::Database& database, const std::string& file_name);
// The readings grid's rows of one file, in time order.
std::vector<ReadingRow> file_readings(db::Database& database, const std::string& file_name);

// What fill_upload_screen gives the screen: the file rows (their names form the file box).
struct UploadScreenContent
{
    std::vector<FileRow> files;
    long long purged = 0;
};
// Removes incomplete readings (the report says how many, when any) and lists the files.
UploadScreenContent fill_upload_screen(FieldContext& context);

} // namespace field
