// The statistics of a survey database: the files grid's facts and the figures of one file or of
// all files, each from grouped or aggregate queries with bound values.
#include "statistics/file_statistics.h"

#include "core/status.h"
#include "db/engine/error.h"
#include "db/engine/query.h"

#include <map>

namespace statistics {

namespace {

std::optional<double> optional_real(const db::Query& query, int column)
{
    if (query.is_null(column))
        return std::nullopt;
    return query.real(column);
}

// Walks every row of a grouped query whose first column is the file ID.
template <typename Action>
void for_each_file(db::Database& database, const char* sql, Action action)
{
    db::Query query(database, sql);
    while (query.next()) {
        if (!query.is_null(0))
            action(static_cast<int>(query.integer(0)), query);
    }
}

// Whole-table groupings read D:Readings from end to end: a sequential scan beats the planner's
// walk of the FileNameID index with a row fetch per reading.
const char* const stations_by_file = "SELECT FileNameID, COUNT(*) FROM [D:Readings] NOT INDEXED GROUP BY FileNameID";
// The meter of each file's first reading whose meter is known (the row with the least ReadingID
// of the group gives the other columns).
const char* const meter_by_file =
    "SELECT [D:Readings].FileNameID, MIN([D:Readings].ReadingID), [M:Valid].SerialNo, [M:Valid].Date, "
    "[M:Valid].Updated FROM [D:Readings] NOT INDEXED INNER JOIN [M:Valid] ON [M:Valid].ID = [D:Readings].MeterID "
    "GROUP BY [D:Readings].FileNameID";
const char* const operator_by_file =
    "SELECT [D:Readings].FileNameID, MIN([D:Readings].ReadingID), [LookUp:Operators].Operator FROM [D:Readings] "
    "NOT INDEXED INNER JOIN [LookUp:Operators] ON [LookUp:Operators].ID = [D:Readings].Operator "
    "GROUP BY [D:Readings].FileNameID";

// The counts and the field-station range of the readings, in one pass.
const char* const reading_figures =
    "SELECT COUNT(*), SUM(CASE WHEN Use = 0 THEN 1 ELSE 0 END), COUNT(DISTINCT LocationID), "
    "SUM(CASE WHEN RepeatOf > -9999 THEN 1 ELSE 0 END), SUM(CASE WHEN DuplicateOf > -9999 THEN 1 ELSE 0 END), "
    "MIN(CASE WHEN StationNumber > 0 AND StationNumber <> 9999 THEN StationNumber END), "
    "MAX(CASE WHEN StationNumber > 0 AND StationNumber <> 9999 THEN StationNumber END) FROM [D:Readings]";

// The projected ranges leave out the missing value and the dummy; the geographic ranges keep to
// positions that can be on the Earth.
#define QUORAVEL_PROJECTED(field) "CASE WHEN " field " > -1E30 AND " field " <> -99999 THEN " field " END"
#define QUORAVEL_GEOGRAPHIC(field)                                                                                     \
    "CASE WHEN Longitude > -360 AND Longitude < 360 AND Latitude > -90 AND Latitude < 90 THEN " field " END"
const char* const location_ranges = "SELECT MIN(" QUORAVEL_PROJECTED("Easting") "), MAX(" QUORAVEL_PROJECTED(
    "Easting") "), "
               "MIN(" QUORAVEL_PROJECTED("Northing") "), MAX(" QUORAVEL_PROJECTED(
                   "Northing") "), "
                               "MIN(" QUORAVEL_GEOGRAPHIC("Longitude") "), MAX(" QUORAVEL_GEOGRAPHIC(
                                   "Longitude") "), "
                                                "MIN(" QUORAVEL_GEOGRAPHIC("Latitude") "), MAX(" QUORAVEL_GEOGRAPHIC(
                                                    "Latitude") ") FROM [D:Location]";
#undef QUORAVEL_PROJECTED
#undef QUORAVEL_GEOGRAPHIC

const char* const of_file_readings = " WHERE FileNameID = ?1";
const char* const of_file_locations =
    " WHERE LocationID IN (SELECT LocationID FROM [D:Readings] WHERE FileNameID = ?1)";

Range range_of(const db::Query& query, int column)
{
    return {optional_real(query, column), optional_real(query, column + 1)};
}

} // namespace

std::vector<FileRow> file_rows(db::Database& database)
{
    std::vector<FileRow> rows;
    std::map<int, std::size_t> position; // row of each file ID
    {
        db::Query files(database, "SELECT ID, FileName FROM [D:SourceFiles] ORDER BY ID");
        while (files.next()) {
            FileRow row;
            row.id = static_cast<int>(files.integer(0));
            row.file_name = files.value(1).as_text();
            position[row.id] = rows.size();
            rows.push_back(std::move(row));
        }
    }
    const auto row_of = [&](int id) -> FileRow* {
        const auto found = position.find(id);
        return found == position.end() ? nullptr : &rows[found->second];
    };
    for_each_file(database, stations_by_file, [&](int id, const db::Query& query) {
        if (FileRow* row = row_of(id))
            row->stations = query.integer(1);
    });
    for_each_file(database, meter_by_file, [&](int id, const db::Query& query) {
        if (FileRow* row = row_of(id)) {
            if (!query.is_null(2))
                row->meter_serial = static_cast<int>(query.integer(2));
            row->meter_date = optional_real(query, 3);
            row->meter_updated = optional_real(query, 4);
        }
    });
    for_each_file(database, operator_by_file, [&](int id, const db::Query& query) {
        if (FileRow* row = row_of(id))
            row->operator_name = query.value(2).as_text();
    });
    return rows;
}

Figures compute_figures(db::Database& database, std::optional<int> file_id)
{
    Figures figures;
    const auto run = [&](const std::string& sql, auto read) {
        db::Query query(database, sql);
        if (file_id)
            query.bind(1, static_cast<std::int64_t>(*file_id));
        if (query.next()) {
            read(query);
            while (query.next()) { }
        }
    };
    run(std::string(reading_figures) + (file_id ? of_file_readings : ""), [&](const db::Query& query) {
        figures.readings = query.integer(0);
        figures.stations = range_of(query, 5);
        if (figures.readings == 0)
            return;
        figures.disabled = query.integer(1);
        figures.locations = query.integer(2);
        figures.repeats = query.integer(3);
        figures.duplicates = query.integer(4);
    });
    if (figures.readings == 0)
        return figures;
    run(std::string(location_ranges) + (file_id ? of_file_locations : ""), [&](const db::Query& query) {
        figures.easting = range_of(query, 0);
        figures.northing = range_of(query, 2);
        figures.longitude = range_of(query, 4);
        figures.latitude = range_of(query, 6);
    });
    return figures;
}

std::optional<int> find_file_id(db::Database& database, const std::string& file_name)
{
    db::Query query(database, "SELECT ID FROM [D:SourceFiles] WHERE FileName = ?1 ORDER BY ID");
    query.bind(1, db::Value(file_name));
    std::optional<int> id;
    if (query.next()) {
        id = static_cast<int>(query.integer(0));
        while (query.next()) { }
    }
    return id;
}

int file_statistics(db::Database& database, const std::string& file_name, core::Host& host, Figures& figures)
{
    figures = {};
    try {
        std::optional<int> file_id;
        if (!file_name.empty()) {
            file_id = find_file_id(database, file_name);
            if (!file_id) {
                host.message("The selected file was not found");
                return core::status::failure;
            }
        }
        figures = compute_figures(database, file_id);
        figures.file_id = file_id;
        return core::status::success;
    } catch (const db::Error& error) {
        figures = {};
        host.message("An error occurred while calculating the database statistics : " + error.description());
        return core::status::failure;
    }
}

} // namespace statistics
