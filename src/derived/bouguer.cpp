// The Bouguer chain as set-based statements. The raw step is one UPDATE over the readings
// joined to their locations instead of a find per reading. An input that is empty or -99999
// is missing: what depends on it becomes -99999 and the pass goes on; nothing is ever
// computed with the marker.
#include "derived/bouguer.h"

#include "db/engine/error.h"
#include "db/engine/query.h"

#include <cmath>
#include <string>

namespace derived {
namespace {

using db::KeptTable;

// The normal-gravity expression of a latitude column, as SQL.
std::string normal_gravity_sql(const std::string& latitude)
{
    const std::string s2 = "(sin(" + latitude + " / 57.29578) * sin(" + latitude + " / 57.29578))";
    return "(978031.846 * (1 + 0.005278895 * " + s2 + " + 0.000023462 * " + s2 + " * " + s2 + "))";
}

void run_status(db::Database& database, core::Host& host, const char* status, const char* sql)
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

double normal_gravity(double latitude_degrees)
{
    const double s = std::sin(latitude_degrees / degrees_per_radian);
    return equatorial_gravity * (1 + gravity_sin2 * s * s + gravity_sin4 * s * s * s * s);
}

int recalc_raw_bouguer(db::Session& session, core::Host& host)
{
    return run_recalculation(
        session, host, KeptTable::readings,
        "An error occurred while calculating the Bouguer value: ", [](db::Database& database) {
            // NULL <> -99999 is NULL, so an empty input fails these tests like a missing one.
            const std::string inputs = "[D:Readings].AbsG <> -99999 AND l.Latitude <> -99999 AND l.Elevation <> -99999";
            const std::string free_air =
                "([D:Readings].AbsG - " + normal_gravity_sql("l.Latitude") + " + 0.308596 * l.Elevation)";
            db::BulkTransaction pass(database);
            database.execute("UPDATE [D:Readings] SET FreeAir = CASE WHEN " + inputs + " THEN " + free_air +
                             " ELSE -99999 END, Bouguer = CASE WHEN " + inputs +
                             " AND [D:Readings].BouguerDensity <> -99999 THEN " + free_air +
                             " - 0.0419088 * [D:Readings].BouguerDensity * l.Elevation ELSE -99999 END FROM "
                             "[D:Location] AS l WHERE l.LocationID = [D:Readings].LocationID AND "
                             "[D:Readings].StationNumber > 0");
            database.execute("UPDATE [D:Readings] SET FreeAir = -99999, Bouguer = -99999 WHERE StationNumber > 0 AND "
                             "NOT EXISTS (SELECT 1 FROM [D:Location] AS l WHERE l.LocationID = "
                             "[D:Readings].LocationID)");
            pass.commit();
        });
}

int recalc_levelled_bouguer(db::Session& session, core::Host& host)
{
    const int result = run_recalculation(
        session, host, KeptTable::readings,
        "An error occurred while calculating the levelled Bouguer: ", [&host](db::Database& database) {
            // The reset and the calculation in one pass: each row ends as "reset to -99999, then
            // Bouguer + LevellingFactor where both have a value" leaves it.
            host.set_status("Reset the levelled Bouguer to null");
            run_status(database, host, "Calculate the levelled Bouguer",
                       "UPDATE [D:Readings] SET LevelledBouguer = CASE WHEN Bouguer <> -99999 AND LevellingFactor <> "
                       "-99999 THEN Bouguer + LevellingFactor ELSE -99999 END");
        });
    host.set_status("Ready");
    return result;
}

int recalc_averaged_bouguer(db::Session& session, core::Host& host)
{
    run_recalculation(session, host, KeptTable::location, nullptr, [&host](db::Database& database) {
        run_status(database, host, "Reset averaged Bouguer values to null", "UPDATE [D:Location] SET Bouguer = -99999");
        host.set_status("Delete the averaged Bouguer table");
        const bool exists = database.has_table("AvgBoug");
        host.set_status("Calculate the averaged Bouguer");
        host.pump();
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
        run_status(database, host, "Copy the averaged Bouguer into the Locations table",
                   "UPDATE [D:Location] INNER JOIN AvgBoug ON [D:Location].LocationID = AvgBoug.LocationID SET "
                   "[D:Location].Bouguer =AvgBoug.AvgBouguer;");
    });
    host.set_status("Ready");
    return 0;
}

int recalc_complete_bouguer(db::Session& session, core::Host& host)
{
    const int result = run_recalculation(
        session, host, KeptTable::location,
        "An error occurred while calculating the complete Bouguer: ", [&host](db::Database& database) {
            // Reset, copy and terrain term in one pass, with the result of the three steps.
            host.set_status("Reset the complete Bouguer values to null");
            host.set_status("Calculate the complete Bouguer");
            run_status(database, host, "Add the terrain corrections",
                       "UPDATE [D:Location] SET CompleteBouguer = CASE WHEN Bouguer <> -99999 THEN (CASE WHEN "
                       "NearZone <>-99999 AND FarZone <>-99999 AND BouguerDensity <> -99999 THEN Bouguer + "
                       "BouguerDensity*(NearZone + FarZone) ELSE Bouguer END) ELSE -99999 END");
        });
    host.set_status("Ready");
    return result;
}

} // namespace derived
