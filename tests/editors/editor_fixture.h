// A survey database opened as the program holds it (kept recordsets, name lists), the
// reference tables, a scripted user and the reduction context the editors run with; and a data
// file of one base-field-base loop that the reduction can reduce.
#pragma once

#include "core/dates.h"
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/session.h"
#include "geodesy/projection.h"
#include "reduction/reduction.h"
#include "support/fake_host.h"
#include "support/reference_tables.h"
#include "support/survey_fixture.h"

#include <string>
#include <vector>

namespace editors_testing {

struct EditorSurvey
{
    EditorSurvey()
    {
        // The base station's grid coordinates are made to agree with its longitude and latitude.
        double easting = 143.85;
        double northing = -37.56;
        geodesy::Conversion to_grid(geodesy::CoordinateSystem(tables.connection, {"", "GDA94"}),
                                    geodesy::CoordinateSystem(tables.connection, {"GDA94 / UTM zone 55S"}));
        to_grid.convert(easting, northing);
        fixture.database().execute("UPDATE [D:BaseStations] SET Easting = " + std::to_string(easting) +
                                   ", Northing = " + std::to_string(northing) + " WHERE ID = 1");
        fixture.database().close();
        session.database = db::Database::open(fixture.path());
        session.database_open = true;
        refresh();
    }

    db::Database& database() { return *session.database; }

    void refresh()
    {
        session.database->flush();
        session.tables.open_all(*session.database, session.open_status);
        db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
    }

    // A second base station at the first one's place, `gravity_offset` mGal away; its ID.
    int add_base_station(const std::string& name, double gravity_offset)
    {
        database().execute("INSERT INTO [D:BaseStations] (BSName, CoordinateSystem, Easting, Northing, Longitude, "
                           "Latitude, Elevation, AbsoluteGravity) SELECT '" +
                           name +
                           "', CoordinateSystem, Easting, Northing, Longitude, Latitude, Elevation, "
                           "AbsoluteGravity + " +
                           std::to_string(gravity_offset) + " FROM [D:BaseStations] WHERE ID = 1");
        refresh();
        return static_cast<int>(number("SELECT MAX(ID) FROM [D:BaseStations]"));
    }

    // A file of one loop: base, three field stations at locations 1 to 3, base; its ID.
    int add_loop_file(const std::string& name, int base_station = 1)
    {
        database().execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('" + name + "')");
        const int file = static_cast<int>(number("SELECT MAX(ID) FROM [D:SourceFiles]"));
        const double start = core::make_day_number({2024, 3, 12}, {9, 0, 0, 0});
        db::Query insert(database(),
                         "INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber, ReadingTime, "
                         "MeterID, BaseStation, Grav, ETC, MeterHeight, Use, Source, Operator, "
                         "LevellingFactor, BouguerDensity) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, 0, 0, "
                         "True, 1, 1, 0, 2.67)");
        const struct
        {
            int location, station;
            double minutes, grav;
        } visits[] = {{1, 9999, 0, 1234.5},
                      {1, 301, 20, 1227.25},
                      {2, 302, 45, 1243.75},
                      {3, 303, 70, 1222.0},
                      {1, 9999, 100, 1234.6}};
        for (const auto& visit : visits) {
            insert.bind(1, std::int64_t {visit.location});
            insert.bind(2, std::int64_t {file});
            insert.bind(3, std::int64_t {visit.station});
            insert.bind(4, db::Value::date(core::normalise_to_milliseconds(start + visit.minutes / 1440.0)));
            insert.bind(5, std::int64_t {base_station});
            insert.bind(6, db::Value(visit.grav));
            insert.execute();
        }
        refresh();
        return file;
    }

    double number(const std::string& sql)
    {
        return session.database->open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_double();
    }

    // A field of the file's field readings, in station order.
    std::vector<double> field_values(int file, const std::string& field)
    {
        std::vector<double> values;
        auto rows = session.database->open_recordset(
            "SELECT " + field + " FROM [D:Readings] WHERE FileNameID = " + std::to_string(file) +
                " AND StationNumber > 0 AND StationNumber <> 9999 "
                "ORDER BY StationNumber",
            db::RecordsetType::snapshot);
        for (; !rows->eof(); rows->move_next())
            values.push_back(rows->value(0).as_double());
        return values;
    }

    // How often the host's status named a reduction of the file.
    long count_reductions(const std::string& name) const
    {
        long count = 0;
        for (const auto& status : host.statuses)
            count += status == "Reducing " + name;
        return count;
    }

    testing_support::SurveyFixture fixture;
    testing_support::ReferenceTables tables;
    db::Session session;
    testing_support::FakeHost host;
    reduction::ReductionContext context {session, tables.connection, host, fixture.folder().path(), 1};
};

} // namespace editors_testing
