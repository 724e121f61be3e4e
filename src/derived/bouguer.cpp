// The Bouguer chain as set-based statements. Terms of a location are computed once per
// location in C++ and used through functions of the connection in one sequential pass over
// the readings; each step also keeps the next step's field of the same row current, and no
// pass writes a row whose values are already right. An input that is empty or -99999 is
// missing: what depends on it becomes -99999 and the pass goes on; nothing is ever computed
// with the marker.
#include "derived/bouguer.h"

#include "core/status.h"
#include "db/engine/error.h"
#include "db/engine/query.h"
#include "derived/reading_values.h"
#include "gravity/anomalies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace derived {
namespace {

using db::KeptTable;

// A program function of the connection for as long as it lives.
class ScopedFunction
{
public:
    ScopedFunction(db::Database& database, std::string name, int arity, db::Database::NumberFunction function)
        : database_(database), name_(std::move(name)), arity_(arity)
    {
        database_.define_function(name_, arity_, std::move(function));
    }
    ~ScopedFunction() { database_.remove_function(name_, arity_); }
    ScopedFunction(const ScopedFunction&) = delete;
    ScopedFunction& operator=(const ScopedFunction&) = delete;

private:
    db::Database& database_;
    std::string name_;
    int arity_;
};

// Normal gravity and elevation of each location whose latitude and elevation are present,
// computed once per location rather than once per reading, in a table indexed by ID where the
// IDs are dense (as the engine gives them) and a hash map otherwise.
class LocationTerms
{
public:
    struct Terms
    {
        double gravity = std::numeric_limits<double>::quiet_NaN();
        double elevation = 0;
    };

    explicit LocationTerms(db::Database& database)
    {
        std::vector<std::pair<std::int64_t, Terms>> rows;
        db::Query query(database, "SELECT LocationID, Latitude, Elevation FROM [D:Location]");
        std::int64_t largest = 0;
        while (query.next()) {
            const bool usable = !query.is_null(0) && !query.is_null(1) && !query.is_null(2) &&
                query.real(1) != missing && query.real(2) != missing;
            if (!usable)
                continue;
            rows.emplace_back(query.integer(0), Terms {gravity::normal_gravity(query.real(1)), query.real(2)});
            largest = std::max(largest, rows.back().first);
        }
        const bool dense = largest <= 4 * static_cast<std::int64_t>(rows.size()) + 1024;
        if (dense)
            dense_.resize(static_cast<size_t>(largest) + 1);
        for (const auto& [id, terms] : rows) {
            if (dense && id >= 0)
                dense_[static_cast<size_t>(id)] = terms;
            else
                sparse_.emplace(id, terms);
        }
    }
    const Terms* find(const std::optional<double>& location) const
    {
        if (!location)
            return nullptr;
        const auto id = static_cast<std::int64_t>(*location);
        if (id >= 0 && id < static_cast<std::int64_t>(dense_.size()))
            return std::isnan(dense_[static_cast<size_t>(id)].gravity) ? nullptr : &dense_[static_cast<size_t>(id)];
        const auto found = sparse_.find(id);
        return found == sparse_.end() ? nullptr : &found->second;
    }

private:
    std::vector<Terms> dense_;
    std::unordered_map<std::int64_t, Terms> sparse_;
};

// The three values the raw step writes into a reading, from its LocationID, AbsG,
// BouguerDensity, LevellingFactor, StationNumber, whether its values came from a file, and its
// stored FreeAir and Bouguer. The statement asks for each value more than once per row, so the
// last row's values are kept.
class RawValues
{
public:
    static constexpr int arity = 8;

    explicit RawValues(db::Database& database) : locations_(database) { }

    const std::array<double, 3>& of(const std::optional<double>* arguments)
    {
        if (valid_ && std::equal(arguments, arguments + arity, last_.begin()))
            return values_;
        std::copy(arguments, arguments + arity, last_.begin());
        valid_ = true;
        ReadingInputs inputs;
        if (const auto* terms = locations_.find(arguments[0])) {
            inputs.normal_gravity = terms->gravity;
            inputs.elevation = terms->elevation;
        }
        inputs.absolute_gravity = value_or_missing(arguments[1]);
        inputs.density = value_or_missing(arguments[2]);
        inputs.levelling_factor = value_or_missing(arguments[3]);
        inputs.field_reading = arguments[4] && core::is_field_station_reading(static_cast<int>(*arguments[4]));
        inputs.from_file = arguments[5] && *arguments[5] != 0;
        inputs.stored_free_air = value_or_missing(arguments[6]);
        inputs.stored_bouguer = value_or_missing(arguments[7]);
        const ReadingValues values = reading_values(inputs);
        values_ = {values.free_air, values.bouguer, values.levelled_bouguer};
        return values_;
    }

private:
    LocationTerms locations_;
    std::array<std::optional<double>, arity> last_;
    std::array<double, 3> values_ {};
    bool valid_ = false;
};

// The levelled Bouguer of a Bouguer value, as SQL: a field reading's Bouguer plus its factor;
// base readings carry none.
std::string levelled_sql(const std::string& bouguer)
{
    return "CASE WHEN " + bouguer + " <> -99999 AND LevellingFactor <> -99999 AND " + field_reading_sql + " THEN " +
        bouguer + " + LevellingFactor ELSE -99999 END";
}

// The complete Bouguer of a location from an averaged Bouguer value, as SQL.
std::string complete_sql(const std::string& bouguer)
{
    return "CASE WHEN " + bouguer +
        " <> -99999 THEN (CASE WHEN NearZone <> -99999 AND FarZone <> -99999 AND "
        "BouguerDensity <> -99999 THEN " +
        bouguer + " + BouguerDensity*(NearZone + FarZone) ELSE " + bouguer + " END) ELSE -99999 END";
}

void run_status(db::Database& database, core::Host& host, const char* status, const std::string& sql)
{
    host.set_status(status);
    host.pump();
    database.execute(sql);
}

// One recalculation: hourglass, repaint during long statements, the statements, the error
// message (none when error_prefix is null: that step ends silently), and the kept recordset
// of the rewritten table back at its first row.
template <class Statements>
int run_recalculation(db::Session& session, core::Host& host, KeptTable table, const char* error_prefix,
                      Statements statements)
{
    host.busy(true);
    auto& database = *session.database;
    const db::LongStatementCallback repaint(database, [&host] { host.pump(); });
    int result = 0;
    try {
        statements(database);
        database.flush();
    } catch (const db::Error& error) {
        if (error_prefix != nullptr) {
            host.message(error_prefix + error.description());
            result = -1;
        }
    }
    session.tables.refresh(database, table);
    host.busy(false);
    return result;
}

} // namespace

// Each reading's free air and Bouguer, and its levelled Bouguer with them, so that the levelled
// step that follows finds those readings already current; base readings carry none. Rows whose values are
// already right are not written again.
int recalc_raw_bouguer(db::Session& session, core::Host& host)
{
    return run_recalculation(
        session, host, KeptTable::readings,
        "An error occurred while calculating the Bouguer value: ", [](db::Database& database) {
            RawValues raw(database);
            const char* const names[] = {"reading_free_air", "reading_raw_bouguer", "reading_raw_levelled"};
            std::vector<std::unique_ptr<ScopedFunction>> functions;
            for (size_t value = 0; value < 3; ++value)
                functions.push_back(std::make_unique<ScopedFunction>(
                    database, names[value], RawValues::arity,
                    [&raw, value](const std::optional<double>* arguments) -> std::optional<double> {
                        return raw.of(arguments)[value];
                    }));
            const std::string inputs = "(LocationID, AbsG, BouguerDensity, LevellingFactor, StationNumber, "
                                       "Provenance = '" +
                std::string(from_file) + "', FreeAir, Bouguer)";
            std::string set;
            std::string changed;
            for (const auto& [field, name] : {std::pair {"FreeAir", names[0]}, std::pair {"Bouguer", names[1]},
                                              std::pair {"LevelledBouguer", names[2]}}) {
                set += std::string(set.empty() ? "" : ", ") + field + " = " + name + inputs;
                changed += std::string(changed.empty() ? "" : " OR ") + field + " IS NOT " + name + inputs;
            }
            db::BulkTransaction pass(database);
            // NOT INDEXED: the station-number index would turn the pass into a seek per reading.
            database.execute("UPDATE [D:Readings] NOT INDEXED SET " + set + " WHERE " + changed);
            pass.commit();
        });
}

void recalc_edited_readings(db::Database& database, const std::string& criterion, EditedInputs edited)
{
    if (edited == EditedInputs::anomaly_inputs)
        database.execute(std::string("UPDATE [D:Readings] SET Provenance = '") + computed +
                         "' WHERE ReadingID IN (SELECT r.ReadingID FROM [D:Readings] AS r WHERE " + criterion + ")");
    db::Query rows(database,
                   std::string("SELECT r.ReadingID, ") + reading_input_columns +
                       ", l.Latitude, l.Elevation FROM [D:Readings] AS r LEFT JOIN [D:Location] AS l ON "
                       "l.LocationID = r.LocationID WHERE " +
                       criterion);
    const auto number = [&rows](int column) { return rows.is_null(column) ? missing : rows.real(column); };
    std::vector<std::pair<std::int64_t, ReadingValues>> results;
    while (rows.next()) {
        ReadingInputs inputs = read_reading_inputs(rows, 1);
        if (present(number(8)) && present(number(9))) {
            inputs.normal_gravity = gravity::normal_gravity(number(8));
            inputs.elevation = number(9);
        }
        results.emplace_back(rows.integer(0), reading_values(inputs));
    }
    db::Query write(database,
                    "UPDATE [D:Readings] SET FreeAir = ?1, Bouguer = ?2, LevelledBouguer = ?3 WHERE ReadingID = ?4");
    for (const auto& [id, values] : results) {
        write.bind(1, db::Value(values.free_air));
        write.bind(2, db::Value(values.bouguer));
        write.bind(3, db::Value(values.levelled_bouguer));
        write.bind(4, id);
        write.execute();
    }
}

std::string raw_bouguer_summary(db::Database& database)
{
    const auto count = [&database](const std::string& sql) {
        db::Query query(database, sql);
        return query.next() ? query.integer(0) : 0;
    };
    const auto kept = count(std::string("SELECT COUNT(*) FROM [D:Readings] WHERE Provenance = '") + from_file +
                            "' AND (FreeAir <> -99999 OR Bouguer <> -99999)");
    const auto without =
        count(std::string("SELECT COUNT(*) FROM [D:Readings] WHERE ") + field_reading_sql + " AND Bouguer = -99999");
    std::string text = raw_bouguer_done;
    if (kept > 0)
        text += "; " + std::to_string(kept) + " readings kept the free air or Bouguer their file gave";
    if (without > 0)
        text += "; " + std::to_string(without) +
            " field readings have no Bouguer: an absolute gravity, a position, an elevation or a density is missing";
    return text;
}

int recalc_levelled_bouguer(db::Session& session, core::Host& host)
{
    const int result = run_recalculation(
        session, host, KeptTable::readings,
        "An error occurred while calculating the levelled Bouguer: ", [&host](db::Database& database) {
            // The reset and the calculation in one pass: each row ends as "reset to -99999, then
            // Bouguer + LevellingFactor where both have a value" leaves it; rows already right
            // are not written again.
            host.set_status("Reset the levelled Bouguer to null");
            const std::string levelled = levelled_sql("Bouguer");
            run_status(database, host, "Calculate the levelled Bouguer",
                       "UPDATE [D:Readings] SET LevelledBouguer = " + levelled + " WHERE LevelledBouguer IS NOT " +
                           levelled);
        });
    host.set_status("Ready");
    return result;
}

// Averages the levelled Bouguer of each location's readings in use into AvgBoug, then sets
// each location's averaged Bouguer, and its complete Bouguer with it, in one pass over the
// locations.
int recalc_averaged_bouguer(db::Session& session, core::Host& host)
{
    const int result = run_recalculation(
        session, host, KeptTable::location,
        "An error occurred while calculating the averaged Bouguer: ", [&host](db::Database& database) {
            host.set_status("Reset averaged Bouguer values to null");
            host.pump();
            host.set_status("Delete the averaged Bouguer table");
            const bool exists = database.has_table("AvgBoug");
            host.set_status("Calculate the averaged Bouguer");
            host.pump();
            db::BulkTransaction pass(database);
            // NOT INDEXED: grouping through the LocationID index visits the readings at random,
            // several times slower than one scan and a sort.
            if (exists) {
                database.execute("DELETE * FROM AvgBoug");
                database.execute("INSERT INTO AvgBoug SELECT LocationID, AVG(LevelledBouguer) AS AvgBouguer From "
                                 "[D:Readings] NOT INDEXED Where LevelledBouguer <> -99999 And Use = True GROUP BY "
                                 "LocationID");
            } else {
                database.execute("SELECT LocationID, AVG(LevelledBouguer) AS AvgBouguer INTO AvgBoug From [D:Readings] "
                                 "NOT INDEXED Where LevelledBouguer <> -99999 And Use = True GROUP BY LocationID");
            }
            std::unordered_map<std::int64_t, double> averages;
            db::Query rows(database, "SELECT LocationID, AvgBouguer FROM AvgBoug");
            while (rows.next())
                if (!rows.is_null(0) && !rows.is_null(1))
                    averages.emplace(rows.integer(0), rows.real(1));
            const ScopedFunction average_function(database, "location_averaged_bouguer", 1,
                                                  [&](const std::optional<double>* arguments) -> std::optional<double> {
                                                      if (!arguments[0])
                                                          return missing;
                                                      const auto found =
                                                          averages.find(static_cast<std::int64_t>(*arguments[0]));
                                                      return found == averages.end() ? missing : found->second;
                                                  });
            const std::string averaged = "location_averaged_bouguer(LocationID)";
            const std::string complete = complete_sql(averaged);
            run_status(database, host, "Copy the averaged Bouguer into the Locations table",
                       "UPDATE [D:Location] SET Bouguer = " + averaged + ", CompleteBouguer = " + complete +
                           " WHERE Bouguer IS NOT " + averaged + " OR CompleteBouguer IS NOT " + complete);
            pass.commit();
        });
    host.set_status("Ready");
    return result;
}

int recalc_complete_bouguer(db::Session& session, core::Host& host)
{
    const int result = run_recalculation(
        session, host, KeptTable::location,
        "An error occurred while calculating the complete Bouguer: ", [&host](db::Database& database) {
            // Reset, copy and terrain term in one pass, with the result of the three steps; rows
            // already right are not written again.
            host.set_status("Reset the complete Bouguer values to null");
            host.set_status("Calculate the complete Bouguer");
            const std::string complete = complete_sql("Bouguer");
            run_status(database, host, "Add the terrain corrections",
                       "UPDATE [D:Location] SET CompleteBouguer = " + complete + " WHERE CompleteBouguer IS NOT " +
                           complete);
        });
    host.set_status("Ready");
    return result;
}

} // namespace derived
