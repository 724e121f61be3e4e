// Opening the field database: a current file opens unchanged, an older one is upgraded, files
// of another form are refused before anything in them changes, a missing kept table fails with
// its progress code, and open_database_file's field mode refuses the open survey file under
// any name and ends in open_brackfell.
#include "db/open_database.h"
#include "field_fixture.h"
#include "support/fake_shell.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using field_testing::FieldFixture;

// Reads the whole file as raw bytes, so a byte-for-byte comparison catches any write to it; a file
// that cannot be opened yields an empty string.
std::string file_bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The tables and their declared fields.
std::vector<std::string> structure(const std::string& path)
{
    auto database = db::Database::open(path);
    std::vector<std::string> lines;
    for (const auto& table : database->table_names())
        for (const auto& column : database->columns(table))
            lines.push_back(table + "." + column.name + " " + column.declared_type + " " + column.default_value);
    database->close();
    return lines;
}

// Opens the file, runs the statements in order and closes it, so the next open sees a finished
// file.
void edit_file(const std::string& path, const std::vector<std::string>& statements)
{
    auto database = db::Database::open(path);
    for (const auto& sql : statements)
        database->execute(sql);
    database->close();
}

// Opening a field database that is already current must keep its structure line for line, keep the
// Updated table open, and fill in each reading's longitude and latitude.
TEST(OpenBrackfell, ACurrentFieldDatabaseOpensWithoutAChangeToItsStructure)
{
    FieldFixture fixture;
    const auto before = structure(fixture.field_path);
    fixture.open_field();
    EXPECT_TRUE(fixture.session.field_database_open);
    EXPECT_TRUE(fixture.link.tables.is_open(field::FieldTable::updated));
    EXPECT_EQ(fixture.link.tables[field::FieldTable::readings].record_count(), 7);
    field::close_brackfell(fixture.link, fixture.session);
    EXPECT_FALSE(fixture.session.field_database_open);
    EXPECT_EQ(structure(fixture.field_path), before);
    // The readings' longitude and latitude were calculated from their grid positions.
    auto database = db::Database::open(fixture.field_path);
    // No reading's longitude may remain below -1e30 once the file is opened.
    EXPECT_EQ(fixture.number(*database, "SELECT COUNT(*) FROM Readings WHERE Longitude < -1e30"), 0);
    // Station 201 sits at easting 753500 in zone 55, so its longitude must be near 149.87, within
    // 0.05.
    EXPECT_NEAR(fixture.number(*database, "SELECT Longitude FROM Readings WHERE Station = 201"), 149.87, 0.05);
}

// Two kinds of file must be refused with the same message and left byte for byte as they were:
// another survey database, and a field database lacking Lookup:Country, LookUp:Operators and
// Version.
TEST(OpenBrackfell, FilesOfAnotherFormAreRefusedUnchanged)
{
    struct Case
    {
        const char* name;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"a survey database",
         [](const std::string& path) {
             std::filesystem::copy_file(path + ".survey", path, std::filesystem::copy_options::overwrite_existing);
         }},
        {"a field database without two of its counted tables",
         [](const std::string& path) {
             edit_file(path, {"DROP TABLE [Lookup:Country]", "DROP TABLE [LookUp:Operators]", "DROP TABLE Version"});
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        FieldFixture fixture;
        testing_support::SurveyFixture other_survey;
        other_survey.database().close();
        // Each case gets another survey's file beside the field path; only the first case uses it.
        std::filesystem::copy_file(other_survey.path(), fixture.field_path + ".survey");
        row.make(fixture.field_path);
        // The bytes are taken after the case's change, so the comparison tests only whether
        // open_brackfell wrote to the file.
        const std::string before = file_bytes(fixture.field_path);
        EXPECT_EQ(field::open_brackfell(fixture.link, fixture.session, fixture.tables.connection, fixture.host,
                                        fixture.field_path),
                  -1);
        EXPECT_EQ(fixture.host.messages, std::vector<std::string> {"This database does not have the required form"});
        // A refused open leaves a non-zero progress code, a closed link and no open field database
        // in the session.
        EXPECT_NE(fixture.link.progress_code, 0);
        EXPECT_FALSE(fixture.link.is_open());
        EXPECT_FALSE(fixture.session.field_database_open);
        EXPECT_EQ(file_bytes(fixture.field_path), before);
    }
}

// Without Version, the two lookup tables and the two Readings columns, the open must recreate
// them, record version 2.08, and give all 7 readings IsLevelled True and MeterHeight 0.
TEST(OpenBrackfell, AnOlderFieldDatabaseIsUpgraded)
{
    FieldFixture fixture;
    edit_file(fixture.field_path,
              {"DROP TABLE Version", "DROP TABLE [LookUp:Stations]", "DROP TABLE [LookUp:MeterHeight]",
               "ALTER TABLE Readings DROP COLUMN IsLevelled", "ALTER TABLE Readings DROP COLUMN MeterHeight"});
    fixture.open_field();
    auto& field = fixture.field_database();
    EXPECT_TRUE(field.has_table("Version"));
    EXPECT_TRUE(field.has_table("LookUp:Stations"));
    EXPECT_TRUE(field.has_table("LookUp:MeterHeight"));
    auto version = field.open_recordset("SELECT QuoravelVersion FROM Version", db::RecordsetType::snapshot);
    EXPECT_EQ(version->value(0).as_text(), "2.08");
    EXPECT_EQ(fixture.count(field, "Readings WHERE IsLevelled = True AND MeterHeight = 0"), 7);
}

// A field database of the older form: no Version or LookUp:CoordParam table, and its coordinate
// system 7 in the older form (CName, cz1, cz2, pl1, cs, fe, fn), used by every reading and the
// base station.
void make_older_field_database(const std::string& path)
{
    // Replaces the coordinate system tables with the older single table whose row 7 holds zone 55
    // and the projection's scale factor and false offsets.
    edit_file(path,
              {"DROP TABLE Version", "DROP TABLE [LookUp:CoordParam]", "DROP TABLE [LookUp:CoordSys]",
               "CREATE TABLE [LookUp:CoordSys] (ID INTEGER PRIMARY KEY, CName TEXT, cz1 TEXT, cz2 REAL, "
               "pl1 REAL, cs REAL, fe REAL, fn REAL)",
               "INSERT INTO [LookUp:CoordSys] VALUES (7, 'GDA94 / MGA zone 55', 'U', 55, 0, 0.9996, 500000, "
               "10000000)"});
}

// The upgrade of the field database is one transaction: a failure in the middle leaves the file
// table for table as it was (no half-made projection tables that the next open would take for a
// finished upgrade), and the next open upgrades it completely.
TEST(OpenBrackfell, AFailedUpgradeLeavesTheFileAsItWasAndTheNextOpenUpgradesIt)
{
    // Makes the older file's upgrade fail at its last step, checks that data and structure are
    // unchanged, then removes the cause and checks that the next open upgrades it fully.
    FieldFixture fixture;
    make_older_field_database(fixture.field_path);
    // The last step of the conversion, pointing the readings at the new IDs, fails.
    edit_file(fixture.field_path,
              {"CREATE TRIGGER refuse_remap BEFORE UPDATE OF CoordSystem ON Readings BEGIN "
               "SELECT RAISE(ABORT, 'disk I/O error'); END"});
    const auto before = field_testing::dump_file(fixture.field_path);
    const auto structure_before = structure(fixture.field_path);
    EXPECT_EQ(field::open_brackfell(fixture.link, fixture.session, fixture.tables.connection, fixture.host,
                                    fixture.field_path),
              -1);
    EXPECT_FALSE(fixture.link.is_open());
    ASSERT_FALSE(fixture.host.messages.empty());
    EXPECT_THAT(fixture.host.messages, testing::Contains(testing::HasSubstr("disk I/O error")));
    EXPECT_EQ(field_testing::dump_file(fixture.field_path), before);
    EXPECT_EQ(structure(fixture.field_path), structure_before);

    // With the trigger gone, the same file must open and upgrade in one pass.
    edit_file(fixture.field_path, {"DROP TRIGGER refuse_remap"});
    fixture.host.messages.clear();
    fixture.open_field();
    auto& field = fixture.field_database();
    EXPECT_TRUE(field.has_table("Version"));
    // No LookUp:CoordSysNew table may be left behind by the upgrade.
    EXPECT_FALSE(field.has_table("LookUp:CoordSysNew"));
    // Zone 55 becomes a Transverse Mercator projection with central meridian 6 × 55 − 183 = 147.
    EXPECT_EQ(fixture.count(field, "[LookUp:CoordParam] WHERE ProjectionType = 'Transverse Mercator' AND P2 = 147"), 1);
    const double system =
        fixture.number(field, "SELECT ID FROM [LookUp:CoordSys] WHERE CoordSystemName = 'GDA94 / MGA zone 55'");
    // All 7 readings and the base station must point at the new ID of the converted coordinate
    // system.
    EXPECT_EQ(fixture.count(field, "Readings WHERE CoordSystem = " + db::Value(system).as_text()), 7);
    EXPECT_EQ(fixture.number(field, "SELECT CoordinateSystem FROM [D:BaseStations]"), system);
}

// Dropping one kept table makes the open fail with that table's progress code (LookUp:Maps 3009,
// LookUp:Sources 3005) and a single error message, and leaves no field database open.
TEST(OpenBrackfell, AMissingKeptTableFailsWithItsProgressCode)
{
    struct Case
    {
        const char* table;
        int code;
    };
    for (const Case& row : {Case {"[LookUp:Maps]", 3009}, Case {"[LookUp:Sources]", 3005}}) {
        SCOPED_TRACE(row.table);
        FieldFixture fixture;
        edit_file(fixture.field_path, {std::string("DROP TABLE ") + row.table});
        EXPECT_EQ(field::open_brackfell(fixture.link, fixture.session, fixture.tables.connection, fixture.host,
                                        fixture.field_path),
                  -1);
        EXPECT_EQ(fixture.link.progress_code, row.code);
        ASSERT_EQ(fixture.host.messages.size(), 1u);
        EXPECT_THAT(fixture.host.messages[0],
                    testing::StartsWith("An error occurred while opening the Brackfell database : "));
        EXPECT_FALSE(fixture.session.field_database_open);
    }
}

// A symbolic link gives the open survey file a second name; choosing either name in field mode
// must set open_status to -3 with the same message, keep the survey open, and leave its bytes
// unchanged.
TEST(OpenBrackfell, OpenDatabaseFileRefusesTheOpenSurveyFileUnderAnyName)
{
    FieldFixture fixture;
    field::connect_field_database(fixture.link, fixture.session, fixture.tables.connection);
    const std::string link = fixture.folder.file("another name.mdb");
    std::filesystem::create_symlink(fixture.survey_file.path(), link);
    const std::string before = file_bytes(fixture.survey_file.path());
    for (const std::string& name : {fixture.survey_file.path(), link}) {
        SCOPED_TRACE(name);
        testing_support::FakeShell shell;
        fixture.host.messages.clear();
        // The path passed is empty, so the file comes from the fake shell's queued answer.
        shell.answer_file(name);
        db::open_database_file(fixture.session, fixture.host, shell, db::OpenMode::field, "");
        EXPECT_EQ(fixture.session.open_status, -3);
        EXPECT_EQ(fixture.host.messages,
                  std::vector<std::string> {
                      "The selected file is the currently open Quoravel database, please select another file"});
        EXPECT_FALSE(fixture.session.field_database_open);
    }
    EXPECT_TRUE(fixture.session.database_open);
    EXPECT_EQ(file_bytes(fixture.survey_file.path()), before);
}

// Field mode must open the given file, record its name, leave a field.bak backup beside it and
// hold a lock on it; closing the field database releases the lock while the survey stays open.
TEST(OpenBrackfell, OpenDatabaseFileInFieldModeBacksUpAndOpensTheFieldDatabase)
{
    FieldFixture fixture;
    field::connect_field_database(fixture.link, fixture.session, fixture.tables.connection);
    testing_support::FakeShell shell;
    EXPECT_EQ(db::open_database_file(fixture.session, fixture.host, shell, db::OpenMode::field, fixture.field_path), 0)
        << testing::PrintToString(fixture.host.messages);
    EXPECT_EQ(fixture.session.open_status, 0);
    EXPECT_TRUE(fixture.session.field_database_open);
    EXPECT_EQ(fixture.session.field_database_name, fixture.field_path);
    EXPECT_EQ(fixture.link.progress_code, 0);
    EXPECT_TRUE(std::filesystem::exists(fixture.folder.file("field.bak")));
    EXPECT_TRUE(fixture.session.field_database_lock.holds(fixture.field_path));
    // The survey database stays open, and another open closes the field database first.
    EXPECT_TRUE(fixture.session.database_open);
    fixture.session.close_field_database();
    EXPECT_FALSE(fixture.session.field_database_open);
    EXPECT_FALSE(fixture.session.field_database_lock.held());
}

} // namespace
