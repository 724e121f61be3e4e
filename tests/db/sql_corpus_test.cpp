// Every kind of statement the program runs, executed on a fresh sample survey database:
// each row gives the statements, then a check and the result it must give. A check is an
// SQL query whose first value is compared, "count" (rows of the last SELECT) or
// "field:Name" (that field of the last SELECT's first row).
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/schema.h"
#include "support/survey_fixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct CorpusCase
{
    const char* name;
    std::vector<const char*> statements;
    const char* check;
    const char* expected;
};

const char* const levelled_reset = "UPDATE [D:Readings] SET LevelledBouguer = -99999";
const char* const levelled = "UPDATE [D:Readings] SET LevelledBouguer = Bouguer + LevellingFactor WHERE Bouguer "
                             "<>-99999 and LevellingFactor <> -99999";
const char* const average_into = "SELECT LocationID, AVG(LevelledBouguer) AS AvgBouguer INTO AvgBoug From [D:Readings] "
                                 "Where LevelledBouguer <> -99999 And Use = True GROUP BY LocationID";
const char* const location_without_readings =
    "INSERT INTO [D:Location] (QuadVal_XY, CoordinateSystem, Country, Map) VALUES ('FFFFFFFFFFFF', 2, 1, 1)";

const CorpusCase corpus[] = {
    {"levelled reset", {levelled_reset}, "SELECT Count(*) FROM [D:Readings] WHERE LevelledBouguer = -99999", "6"},
    {"levelled from Bouguer and factor",
     {levelled_reset, levelled},
     "SELECT SUM(LevelledBouguer) FROM [D:Readings] WHERE LevelledBouguer <> -99999",
     "41.1"},
    {"select into a new table",
     {levelled_reset, levelled, average_into},
     "SELECT AvgBouguer FROM AvgBoug WHERE LocationID = 1",
     "12.5"},
    {"select into skips readings out of use",
     {levelled_reset, levelled, average_into},
     "SELECT Count(*) FROM AvgBoug",
     "2"},
    {"delete star then insert select",
     {levelled_reset, levelled, average_into, "DELETE * FROM AvgBoug",
      "INSERT INTO AvgBoug SELECT LocationID, AVG(LevelledBouguer) AS AvgBouguer From [D:Readings] Where "
      "LevelledBouguer <> -99999 And Use = True GROUP BY LocationID"},
     "SELECT AvgBouguer FROM AvgBoug WHERE LocationID = 3",
     "8.05"},
    {"update over an inner join",
     {levelled_reset, levelled, average_into, "UPDATE [D:Location] SET Bouguer = -99999",
      "UPDATE [D:Location] INNER JOIN AvgBoug ON [D:Location].LocationID = AvgBoug.LocationID SET "
      "[D:Location].Bouguer =AvgBoug.AvgBouguer;"},
     "SELECT Bouguer FROM [D:Location] WHERE LocationID = 1",
     "12.5"},
    {"update over a join leaves unmatched rows",
     {levelled_reset, levelled, average_into, "UPDATE [D:Location] SET Bouguer = -99999",
      "UPDATE [D:Location] INNER JOIN AvgBoug ON [D:Location].LocationID = AvgBoug.LocationID SET "
      "[D:Location].Bouguer =AvgBoug.AvgBouguer;"},
     "SELECT Bouguer FROM [D:Location] WHERE LocationID = 2",
     "-99999"},
    {"complete Bouguer chain",
     {"UPDATE [D:Location] SET CompleteBouguer = -99999",
      "UPDATE [D:Location] SET CompleteBouguer = Bouguer WHERE Bouguer <> -99999",
      "UPDATE [D:Location] SET CompleteBouguer = CompleteBouguer + BouguerDensity*(NearZone + FarZone) WHERE Bouguer "
      "<> -99999 AND NearZone <>-99999 AND FarZone <>-99999 "},
     "SELECT CompleteBouguer FROM [D:Location] WHERE LocationID = 1",
     "11.301"},
    {"complete Bouguer stays empty",
     {"UPDATE [D:Location] SET CompleteBouguer = -99999"},
     "SELECT Count(*) FROM [D:Location] WHERE CompleteBouguer = -99999",
     "3"},
    {"flags reset",
     {"UPDATE [D:Readings] SET RepeatOf = 5", "UPDATE [D:Readings] SET RepeatOf = -9999"},
     "SELECT Count(*) FROM [D:Readings] WHERE RepeatOf = -9999",
     "6"},
    {"yes as a value",
     {"UPDATE [D:Readings] SET IsLevelled = No", "UPDATE [D:Readings] SET IsLevelled = YES;"},
     "SELECT Count(*) FROM [D:Readings] WHERE IsLevelled = True",
     "6"},
    {"meter height zero",
     {"UPDATE [D:Readings] SET MeterHeight = 3", "UPDATE [D:Readings] SET MeterHeight = 0;"},
     "SELECT SUM(MeterHeight) FROM [D:Readings]",
     "0"},
    {"delete star with where",
     {"DELETE * FROM [D:Readings] WHERE FileNameID = 1"},
     "SELECT Count(*) FROM [D:Readings]",
     "0"},
    {"delete a work table's rows", {"DELETE * FROM [LookUp:Stations];"}, "SELECT Count(*) FROM [LookUp:Stations]", "0"},
    {"use = No", {"SELECT * FROM [D:Readings] WHERE Use = No"}, "count", "1"},
    {"ordered by key", {"SELECT * FROM [D:Location] ORDER BY Quadval_XY"}, "field:QuadVal_XY", "0A0A0A0B0B0B"},
    {"sub-select with IN",
     {"SELECT * FROM [D:Readings] WHERE MeterID IN (SELECT ID FROM [M:Valid] WHERE SerialNo = 417)"},
     "count",
     "6"},
    {"sub-select with = ANY",
     {"SELECT * FROM [D:Readings] WHERE MeterID = ANY (SELECT ID FROM [M:Valid] WHERE SerialNo = 417)"},
     "count",
     "6"},
    {"count min max",
     {"SELECT Count(StationNumber) AS Num,MIN(StationNumber) AS Min,MAX(StationNumber) AS Max FROM [D:Readings] WHERE "
      "StationNumber>0 AND StationNumBer <> 9999"},
     "field:Max",
     "104"},
    {"count of field stations",
     {"SELECT Count(StationNumber) AS Num,Min(StationNumber) AS Min,MAx(StationNumber) AS Max FROM [D:Readings] WHERE "
      "StationNumber>0 AND StationNumBer <> 9999"},
     "field:num",
     "4"},
    {"group by with having",
     {"SELECT LocationID FROM [D:Readings] WHERE StationNumber>0 GROUP BY LocationID HAVING Count(LocationID)>1 ;"},
     "field:LocationID",
     "1"},
    {"distinctrow over a left join",
     {location_without_readings,
      "SELECT DISTINCTROW [D:Location].LocationID FROM [D:Location] LEFT JOIN [D:Readings] ON "
      "[D:Location].LocationID = [D:Readings].LocationID WHERE ([D:Readings].LocationID Is Null);"},
     "field:LocationID",
     "4"},
    {"min of dates",
     {"SELECT MIN(ReadingTime) AS MIN,Max(ReadingTime) AS MAX FROM [D:Readings]"},
     "field:MIN",
     "2024-03-12 08:00:00"},
    {"inner join with a condition",
     {"SELECT * FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = [D:Location].LocationID WHERE "
      "[D:Readings].StationNumber >0;"},
     "count",
     "5"}, // 9999 is above 0 too
    {"table star over a join",
     {"SELECT [M:Valid].* FROM [M:Valid] INNER JOIN [D:Readings] ON [M:Valid].ID = [D:Readings].MeterID WHERE "
      "[D:Readings].FileNameID = 1"},
     "field:SerialNo",
     "417"},
    {"CDATE in double quotes",
     {"SELECT * FROM [M:Valid] WHERE SerialNo = 417 AND DriftCorrDate = CDATE(\"2024-02-01\")"},
     "count",
     "1"},
    {"CDate in single quotes",
     {"SELECT * FROM [D:Readings] WHERE ReadingTime = CDate('2024-03-12 10:04:00') AND StationNumber = 102"},
     "count",
     "1"},
    {"CDATE of a day-month-year text",
     {"SELECT * FROM [D:Readings] WHERE ReadingTime = CDATE('12-Mar-2024 10:04:00')"},
     "count",
     "1"},
    {"Is Null", {"SELECT * FROM [D:Readings] WHERE LevelledBouguer Is Null"}, "count", "6"},
    {"IS NULL", {"SELECT * FROM [D:Location] WHERE LicenceID IS NULL"}, "count", "1"},
    {"ABS in a criterion", {"SELECT * FROM [D:BaseStations] WHERE ABS(Longitude - 143.85) < 0.001"}, "count", "1"},
    {"select distinct", {"SELECT DISTINCT LevellingFactor FROM [D:Readings] WHERE FileNameID = 1"}, "count", "4"},
    {"max of a key", {"SELECT MAX(ID) AS Num FROM [LookUp:Countries]"}, "field:Num", "2"},
    {"count as", {"SELECT Count(FileNameID) as Num FROM [D:Readings] WHERE FileNameID= 1"}, "field:NUM", "6"},
    {"group by with min",
     {"SELECT StationNumber, Min(ReadingTime) AS RdTime FROM [D:Readings] GROUP BY StationNumber"},
     "count",
     "6"},
    {"distinct over a join",
     {"SELECT DISTINCT [D:Readings].LocationID FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = "
      "[D:Location].LocationID WHERE [D:Location].Country = 1"},
     "count",
     "2"},
    {"text compares without case", {"SELECT * FROM [LookUp:Countries] WHERE Country = 'AUSTRALIA'"}, "count", "1"},
    {"apostrophe in a value", {"SELECT * FROM [LookUp:Operators] WHERE Operator = 'O''Brien'"}, "count", "1"},
    {"field names without case",
     {"SELECT * FROM [D:Readings] WHERE levellingfactor = 2 AND meterID = 1"},
     "count",
     "1"},
};

std::unique_ptr<db::Recordset> run(db::Database& database, const std::string& sql)
{
    const bool query = sql.rfind("SELECT", 0) == 0 && sql.find(" INTO ") == std::string::npos;
    if (!query) {
        database.execute(sql);
        return nullptr;
    }
    return database.open_recordset(sql, db::RecordsetType::snapshot);
}

std::string checked_value(db::Database& database, db::Recordset* last, const std::string& check)
{
    if (check == "count")
        return std::to_string(last->record_count());
    if (check.rfind("field:", 0) == 0)
        return last->value(check.substr(6)).as_text();
    return database.open_recordset(check, db::RecordsetType::snapshot)->value(0).as_text();
}

TEST(SqlCorpus, EveryStatementGivesItsResult)
{
    for (const auto& row : corpus) {
        SCOPED_TRACE(row.name);
        testing_support::SurveyFixture fixture;
        std::unique_ptr<db::Recordset> last;
        try {
            for (const char* sql : row.statements)
                if (auto result = run(fixture.database(), sql))
                    last = std::move(result);
            EXPECT_EQ(checked_value(fixture.database(), last.get(), row.check), row.expected);
        } catch (const db::Error& error) {
            ADD_FAILURE() << error.description() << "\n  in: " << error.sql();
        }
    }
}

// Statements the field-logger database receives.
TEST(SqlCorpus, FieldDatabaseStatements)
{
    testing_support::TempDir folder;
    auto database = db::Database::create(folder.file("field.mdb"));
    db::schema::create_field_database(*database);
    database->execute("INSERT INTO [M:Valid] (SerialNo) VALUES (417)");
    database->execute("INSERT INTO Readings (FileName, Station, XCoord, Reading, MeterID, CoordSystem) VALUES "
                      "('A.DAT', 1, 100, 1000, 1, 2)");
    database->execute("INSERT INTO Readings (FileName, Station, XCoord, Reading, MeterID, CoordSystem) VALUES "
                      "('B.DAT', 2, NULL, 1000, 1, 1)");
    database->execute("UPDATE Readings SET IsLevelled = YES;");
    database->execute("DELETE * FROM Readings WHERE XCoord IS Null OR Reading IS Null");
    EXPECT_EQ(database->rows_affected(), 1);
    auto joined = database->open_recordset("SELECT * FROM Readings INNER JOIN [M:Valid] ON Readings.MeterID = "
                                           "[M:Valid].MeterID WHERE Readings.FileName='A.DAT'");
    ASSERT_EQ(joined->record_count(), 1);
    EXPECT_EQ(joined->value("SerialNo").as_int(), 417);
    EXPECT_TRUE(joined->value("IsLevelled").as_bool());
    auto names = database->open_recordset("SELECT DISTINCT CoordSystem FROM Readings ORDER BY CoordSystem");
    EXPECT_EQ(names->record_count(), 1);
    EXPECT_EQ(names->value("CoordSystem").as_int(), 2);
}

} // namespace
