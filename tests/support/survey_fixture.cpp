// Sample survey database for the database tests.
#include "support/survey_fixture.h"

#include "db/schema.h"

namespace testing_support {
namespace {

// Statements in the program's own dialect; they also exercise the translator.
const char* const sample_rows[] = {
    "INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType, P1, P2, P5, P6, P7) VALUES "
    "('UTM zone 55S', 'Transverse Mercator', 0, 147, 0.9996, 500000, 10000000)",
    "INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType) VALUES ('Geographic', 'Geographic')",
    "INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) VALUES "
    "('GDA94 / MGA zone 55', 'GDA94', '<unknown>', 'UTM zone 55S')",
    "INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, ProjectionName) VALUES "
    "('GDA94 geographic', 'GDA94', '<unknown>', 'Geographic')",
    "INSERT INTO [LookUp:Countries] (Country) VALUES ('Australia')",
    "INSERT INTO [LookUp:Countries] (Country) VALUES ('New Zealand')",
    "INSERT INTO [LookUp:Maps] (MapName, MapNo, MapInfoID) VALUES ('Ballarat', 'SJ54-08', 11)",
    "INSERT INTO [LookUp:Licences] (LName, Details, MapInfoID) VALUES ('EL 5432', 'P-17', 3)",
    "INSERT INTO [LookUp:Operators] (Operator) VALUES ('O''Brien')",
    "INSERT INTO [LookUp:Sources] (Source) VALUES ('Field survey')",
    "INSERT INTO [D:SourceFiles] (FileName, UploadDate) VALUES ('LOOP01.DAT', CDATE('2024-03-12'))",
    "INSERT INTO [M:Valid] (SerialNo, Date, DriftCorrDate, GMTDiff, GCal1) VALUES "
    "(417, CDATE('2024-01-05'), CDATE('2024-02-01'), 10, 1.00012)",
    "INSERT INTO [D:BaseStations] (BSName, CoordinateSystem, Easting, Northing, Longitude, Latitude, Elevation, "
    "AbsoluteGravity) VALUES ('Ballarat Base', 1, 753000, 5831000, 143.85, -37.56, 430, 979912.34)",
    "INSERT INTO [D:Location] (QuadVal_X, QuadVal_Y, QuadVal_XY, Easting, Northing, Longitude, Latitude, Elevation, "
    "CoordinateSystem, Country, Map, LicenceID, Bouguer, BouguerDensity, NearZone, FarZone, CompleteBouguer) VALUES "
    "('25CD65', '08779A', '25CD6508779A', 753100, 5831100, 143.851, -37.559, 431, 1, 1, 1, 1, 10.5, 2.67, 0.1, 0.2, 0)",
    "INSERT INTO [D:Location] (QuadVal_X, QuadVal_Y, QuadVal_XY, Easting, Northing, Longitude, Latitude, Elevation, "
    "CoordinateSystem, Country, Map, LicenceID, Bouguer, BouguerDensity, NearZone, FarZone, CompleteBouguer) VALUES "
    "('111111', '222222', '111111222222', 753200, 5831200, 143.852, -37.558, 432, 1, 1, 1, NULL, -99999, 2.67, "
    "-99999, 0, 0)",
    "INSERT INTO [D:Location] (QuadVal_X, QuadVal_Y, QuadVal_XY, Easting, Northing, Longitude, Latitude, Elevation, "
    "CoordinateSystem, Country, Map, LicenceID, Bouguer, BouguerDensity, NearZone, FarZone, CompleteBouguer) VALUES "
    "('0A0A0A', '0B0B0B', '0A0A0A0B0B0B', 753300, 5831300, 143.853, -37.557, 433, 1, 2, 1, 1, 5, 2.67, 0, 0, 0)",
};

// Six readings: location 1 has a base reading and two field readings (four minutes
// apart), location 2 one reading out of use, location 3 two readings.
const char* const sample_readings[] = {
    "(1, 9999, '2024-03-12 08:00:00', 1000.0, 10.0, 2.0, 1, 1)",
    "(1, 101, '2024-03-12 10:00:00', 1001.5, 12.5, 0.5, 1, -9999)",
    "(1, 102, '2024-03-12 10:04:00', 1001.6, 12.6, -99999, 1, -9999)",
    "(2, 103, '2024-03-12 10:30:00', 1002.0, -99999, 0, 0, -9999)",
    "(3, 104, '2024-03-12 11:00:00', 1003.0, 8.0, 0, 1, -9999)",
    "(3, -1, '2024-03-12 12:00:00', 1003.1, 8.1, 0, 1, -9999)",
};

} // namespace

SurveyFixture::SurveyFixture(bool with_rows) : path_(folder_.file("survey.mdb"))
{
    database_ = db::Database::create(path_);
    db::schema::create_survey_database(*database_);
    if (!with_rows)
        return;
    db::BulkScope bulk(*database_);
    for (const char* sql : sample_rows)
        database_->execute(sql);
    for (const char* values : sample_readings) {
        std::string row(values);
        const auto date_start = row.find('\'');
        const auto date_end = row.find('\'', date_start + 1);
        row = row.substr(0, date_start) + "CDATE(" + row.substr(date_start, date_end - date_start + 1) + ")" +
            row.substr(date_end + 1);
        database_->execute("INSERT INTO [D:Readings] (LocationID, StationNumber, ReadingTime, Reading, Bouguer, "
                           "LevellingFactor, Use, RepeatOf, FileNameID, MeterID, Operator, Source, BaseStation, "
                           "LineNumber, GridNumber, BouguerDensity) VALUES " +
                           row.substr(0, row.size() - 1) + ", 1, 1, 1, 1, 1, 5, 2, 2.67)");
    }
    database_->flush();
}

void SurveyFixture::reopen()
{
    database_->close();
    database_ = db::Database::open(path_);
}

} // namespace testing_support
