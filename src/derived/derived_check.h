// The check of derived values: recomputes every derived field of a survey database from its
// stored inputs with the rules the writers use, without writing, and lists the fields whose
// stored values differ. Covered: each reading's free air, Bouguer and levelled Bouguer; each
// location's averaged and complete Bouguer; the longitude, latitude and key of each location
// and the longitude and latitude of each base station from their grid coordinates.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "geodesy/connection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace derived {

struct DifferingRow
{
    std::int64_t id = 0;
    std::string stored;
    std::string expected;
};

// One field whose stored values differ from their recomputation.
struct FieldDifference
{
    std::string table; // "[D:Readings]"
    std::string field; // "Bouguer"
    long long count = 0;
    std::vector<DifferingRow> first; // up to first_rows_listed
};

struct DerivedCheck
{
    std::vector<FieldDifference> stale; // values that are not what their inputs give
    // Values a file gave that differ from the program's formula by more than
    // file_value_tolerance: the file's source may use another formula, so they are kept.
    std::vector<FieldDifference> notes;
    long long readings = 0;
    long long locations = 0;
    long long base_stations = 0;
    std::vector<std::string> skipped; // what could not be checked, and why

    bool consistent() const { return stale.empty(); }
};

inline constexpr std::size_t first_rows_listed = 10;
// mGal: anomalies agree to far better than a microgal when computed by the same rule.
inline constexpr double anomaly_tolerance = 1e-6;
// Degrees: a tenth of a millimetre.
inline constexpr double angle_tolerance = 1e-9;
// mGal: a file's value further than this from the program's formula is listed as a note.
inline constexpr double file_value_tolerance = 0.001;

// Throws db::Error when the database cannot be read.
DerivedCheck check_derived_values(db::Database& database, geodesy::Connection& connection, core::Host& host);

// The report a user reads: counts, then each differing field with its first rows.
std::string describe(const DerivedCheck& check);

} // namespace derived
