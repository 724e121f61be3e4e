// The import of column-oriented text files: XYZ files (gravity stations that become locations
// and readings) and gravity-correction files (terrain corrections, variable densities and
// levelling factors for stations already stored). The column mapping dialog is shown for every
// file; each file is imported in a transaction of its own, so an error or a reload that fails
// half-way leaves that file's stored readings as they were and earlier files imported.
#pragma once

#include "import/reduced_data.h"
#include "import/xyz_mapping.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace import {

// The import kinds of the import screen that this import serves.
enum class XyzKind
{
    xyz_data = 0,
    gravity_corrections = 2,
};

// The mapping dialog as the import sees it: shown modally for a file, it edits the mapping
// (which the next file is offered again) and sets its cancelled flag.
class XyzColumnDialog
{
public:
    virtual ~XyzColumnDialog() = default;
    virtual void choose_columns(const std::string& path, XyzKind kind, XyzMapping& mapping) = 0;
};

// Imports the files with the program-wide mapping (xyz_mapping()). `survey_year` (1901 to
// 9999) dates the readings of XYZ files; the selections are used by XYZ files only. 0 when
// every file was imported or skipped, -2 when the user chose Cancel at a reload question (the
// files before it stay imported), -1 after an error before any file was imported (shown and
// logged), -3 (partly done) after an error once files were imported (the file being read is
// rolled back, earlier files stay, with their derived values recalculated), when lines were
// refused (the log lists them) or when a recalculation after the import failed (the stale
// values are named).
int import_xyz_data(ImportContext& context, XyzKind kind, const ImportSelections& selections, int survey_year,
                    const ImportFiles& files, XyzColumnDialog& dialog);

namespace xyz {

// The names of the variables in errors ("Error reading data for Free air from the line: ..."),
// indexed by XyzVariable.
inline constexpr const char* item_names[xyz_variable_count] = {
    "Station",  "X",         "Y",        "Elevation",        "Abs Gravity",      "Bouguer",
    "Free air", "Near Zone", "Far Zone", "Levelling factor", "Variable Density", "Variable Bouguer"};

// Files of this many bytes or fewer hold no data.
inline constexpr unsigned long long empty_file_bytes = 31;
// The step between the synthetic times of the readings of one file, in seconds.
inline constexpr int reading_time_step_seconds = 600;

// The current values of the twelve variables, indexed by XyzVariable.
using Values = std::array<double, xyz_variable_count>;

// The values of the variables that are not mapped, set when a file's data lines begin.
Values start_values(const XyzMapping& mapping);

// Whether a line (trimmed) is passed over: empty, or beginning with "!" or "\".
bool is_skipped_line(std::string_view trimmed_line);

// What one data line gave.
struct LineRead
{
    // Fields that are not numbers, stored as missing values.
    int not_numbers = 0;
    // Mapped fields the line does not have (it ends before them, or the field is empty), stored
    // as missing values: a value is never taken from another line.
    int absent = 0;
    // The first of the station, easting and northing that is mapped but has no number on the
    // line: such a line cannot be placed and is not used.
    std::optional<XyzVariable> refused_for;
};

// Reads the fields 1 to the highest mapped column of a trimmed data line into the mapped
// variables, starting from the start values; a column mapped twice goes to the first variable
// in XyzVariable order. A field that is not a number is a missing value (-99999); the station
// number takes the nearest whole number and must fit 32 bits (ImportError otherwise). `item`
// names the variable being read.
LineRead read_data_line(std::string_view trimmed_line, const XyzMapping& mapping, Values& values, std::string& item);

// The step between the synthetic times of a file's readings: ten minutes, or less when the
// file's `data_lines` readings would otherwise run past the end of the survey year, in whole
// seconds. 0 when they do not fit into the year even a second apart.
int reading_step_seconds(double survey_date, double opened, long long data_lines);

// The synthetic time of the n-th reading (from 1) created from a file opened at `opened`: the
// survey date with the time of day of the opening, plus n steps of `step_seconds`.
double reading_time(double survey_date, double opened, long long n, int step_seconds = reading_time_step_seconds);

} // namespace xyz
} // namespace import
