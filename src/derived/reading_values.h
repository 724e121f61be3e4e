// The rules of the derived values of readings and locations, in one place for every routine
// that writes them (the reduction, the recalculations, the editors) and for the check that
// recomputes them. A value is present when it is neither empty nor -99999; a value computed
// from a missing input is -99999. A reading's free air and Bouguer that a file gave (its
// provenance is "file") are inputs: kept as given while present, computed only where missing.
#pragma once

#include "core/status.h"
#include "db/engine/query.h"

#include <optional>
#include <string>
#include <string_view>

namespace derived {

inline constexpr double missing = core::no_value;

// The density a reading gets when nothing gave it one, in g/cc.
inline constexpr double default_density = 2.6;

// The provenance of a reading whose free air and Bouguer came from a file, and of one whose
// values the program computes.
inline constexpr const char* from_file = "file";
inline constexpr const char* computed = "computed";

constexpr bool present(double value)
{
    return value != missing;
}

inline bool present(const std::optional<double>& value)
{
    return value && *value != missing;
}

inline double value_or_missing(const std::optional<double>& value)
{
    return present(value) ? *value : missing;
}

bool is_file_provenance(std::string_view provenance);

// A field station's reading as an SQL condition on [D:Readings]: base readings (station 9999
// or below 0) carry no anomaly.
inline constexpr const char* field_reading_sql = "(StationNumber > 0 AND StationNumber <> 9999)";

// "The field holds no value" as an SQL condition: empty, -99999 or -1e32.
std::string missing_sql(std::string_view field);

// What a reading's free air, Bouguer and levelled Bouguer are computed from. `normal_gravity`
// and `elevation` are those of its location (missing when it has none).
struct ReadingInputs
{
    bool field_reading = true; // a field station's reading; base readings carry no anomaly
    double absolute_gravity = missing;
    double normal_gravity = missing;
    double elevation = missing;
    double density = missing;
    double levelling_factor = missing;
    bool from_file = false;
    double stored_free_air = missing; // used only when from_file
    double stored_bouguer = missing; // used only when from_file
};

struct ReadingValues
{
    double free_air = missing;
    double bouguer = missing;
    double levelled_bouguer = missing;
};

ReadingValues reading_values(const ReadingInputs& inputs);

// The columns of [D:Readings] AS r a reading's values are computed from, for a SELECT, and those
// columns of a result row read from column `first` on (the location's terms are the caller's).
inline constexpr const char* reading_input_columns =
    "r.StationNumber, r.AbsG, r.BouguerDensity, r.LevellingFactor, r.Provenance = 'file', r.FreeAir, r.Bouguer";
ReadingInputs read_reading_inputs(const db::Query& row, int first);

// The values the program's formulas give, ignoring what a file gave (for the check's notes).
ReadingValues formula_values(ReadingInputs inputs);

// A location's complete Bouguer from its averaged Bouguer and terrain corrections: the averaged
// value plus density times the corrections where all three are present, the averaged value
// alone otherwise.
double complete_bouguer(double averaged, double near_zone, double far_zone, double density);

} // namespace derived
