// quoravel-cli run as a program on temporary databases: a survey set up, imported,
// recalculated, clipped by a polygon and queried from the terminal gives the same rows as the
// same steps through the core routines; each exit status; questions without their flags.
#include "cli_runner.h"
#include "core/host.h"
#include "core/shell.h"
#include "db/engine/database.h"
#include "db/engine/query.h"
#include "db/open_database.h"
#include "db/session.h"
#include "demo_survey.h"
#include "derived/bouguer.h"
#include "derived/geographic_coordinates.h"
#include "derived/repeats.h"
#include "import/import.h"
#include "output/output_variables.h"
#include "output/query_output.h"
#include "polygons/polygon_store.h"
#include "polygons/polygon_types.h"
#include "query/query_criteria.h"
#include "query/query_run.h"
#include "support/reference_tables.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// A rectangle around stations 201 (E 273741), 202 (E 274241) and 203 (E 274741) of STN1.XYZ;
// 204 lies 341 m east of it.
const char* const block_polygon = "POLY\n>Block\n273500 5796300\n274900 5796300\n274900 5796700\n273500 5796700\n";

using cli_testing::CliRun;
using cli_testing::CliTest;
using cli_testing::read_file;
using cli_testing::stn1;
using cli_testing::system_name;

// Every stored value of the readings and their locations that the import and recalculations
// derive, one line per reading (reading times come from the clock and are left out).
std::string derived_values(db::Database& database)
{
    // Joins each reading to its location and orders by station number, so two databases built by
    // the same steps give the same text whatever their ReadingID or LocationID values.
    db::Query rows(database,
                   "SELECT R.StationNumber, L.Easting, L.Northing, L.Longitude, L.Latitude, L.Elevation, L.QuadVal_XY, "
                   "R.AbsG, R.FreeAir, R.Bouguer, R.LevellingFactor, R.LevelledBouguer, R.RepeatOf, R.DuplicateOf "
                   "FROM [D:Readings] AS R INNER JOIN [D:Location] AS L ON R.LocationID = L.LocationID "
                   "ORDER BY R.StationNumber");
    std::string text;
    while (rows.next()) {
        // There are fourteen selected columns, indexed 0 to 13: tabs separate them and the last
        // ends the line; nulls are written as "null" so a missing derived value shows up in the
        // comparison.
        for (int i = 0; i < 14; ++i)
            text += (rows.is_null(i) ? std::string("null") : rows.value(i).as_text()) + (i < 13 ? "\t" : "\n");
    }
    return text;
}

// Opens the database, runs one statement and returns the first column of its first row as an
// integer, or -1 when the statement yields no row.
long long count_of(const std::string& path, const std::string& sql)
{
    auto database = db::Database::open(path);
    db::Query count(*database, sql);
    long long rows = count.next() ? count.integer(0) : -1;
    // Steps through any further rows so the query runs to its end before the database handle is
    // released.
    while (count.next()) { }
    return rows;
}

// A copy of a database whose readings table has a damaged page behind a sound header.
std::string damaged_copy(const std::string& path, const std::string& copy)
{
    // std::filesystem::copy_file with default options reports an error if `copy` already exists,
    // so each call needs a fresh name.
    std::filesystem::copy_file(path, copy);
    // The readings table's root page number from SQLite's schema table; SQLite numbers pages from
    // 1.
    const long long page = count_of(copy, "SELECT rootpage FROM sqlite_master WHERE name = 'D:Readings'");
    // In the SQLite file format, bytes 16 and 17 of the header hold the page size, most
    // significant byte first.
    const std::string header = read_file(copy).substr(16, 2); // the page size, big-endian
    const long long page_size = (static_cast<unsigned char>(header[0]) << 8) | static_cast<unsigned char>(header[1]);
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    // Page N starts at byte (N - 1) * page_size, e.g. page 3 of 4096-byte pages at byte 8192; the
    // 100-byte file header sits on page 1, so it stays intact when the root page is a later one.
    file.seekp((page - 1) * page_size);
    // Sixty-four bytes of one filler value overwrite the start of the page, where SQLite keeps the
    // b-tree page header, leaving the file's header readable.
    const std::string garbage(64, '\xA5');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    return copy;
}

// The same steps through the core routines, as the window runs them.
class CoreSurvey
{
public:
    // Opens the database with null host and shell objects; EXPECT rather than ASSERT is used
    // because gtest's ASSERT macros need a function returning void.
    explicit CoreSurvey(const std::string& path)
    {
        session.database_name = path;
        EXPECT_EQ(db::open_gravity_database(session, host, shell), 0);
    }
    // Closing here means the core database is released when the object leaves scope, which the
    // first test relies on before reopening the file.
    ~CoreSurvey() { db::close_gravity_database(session); }

    void import_stn1()
    {
        struct Columns : import::XyzColumnDialog
        {
            void choose_columns(const std::string&, import::XyzKind, import::XyzMapping& mapping) override
            {
                // Twelve column slots; which field each slot stands for is set by
                // import::XyzMapping.
                mapping.columns = {1, 2, 3, 4, 5, 6, 7, 0, 0, 8, 0, 0};
                mapping.names_line = 1;
                mapping.first_data_line = 2;
                mapping.bouguer_density = 2.67;
                mapping.cancelled = false;
            }
        } columns;
        import::reset_xyz_mapping();
        import::TextImportLog log;
        // Reading times come from the real clock, which is why derived_values leaves them out of
        // the comparison.
        core::SystemClock clock;
        import::ImportContext context {session, tables.connection, host, log, clock};
        const import::ImportSelections selections {1, 1, 1, 1, 1};
        // The folder is the directory holding STN1.XYZ, and only that one file is listed for
        // import.
        ASSERT_EQ(import::import_xyz_data(context, import::XyzKind::xyz_data, selections, 2024,
                                          {fs::path(stn1).parent_path().string(), {"STN1.XYZ"}}, columns),
                  0);
    }
    // Geographic coordinates first, then the four Bouguer recalculations in the listed order, then
    // repeats and duplicates; the stored results are compared with those left by the CLI's
    // "recalc".
    void recalculate()
    {
        // ASSERT inside a void member stops only this function, not the test that called it.
        ASSERT_EQ(derived::recalc_geographic_coordinates(session, tables.connection, host), 0);
        for (auto routine : {derived::recalc_raw_bouguer, derived::recalc_levelled_bouguer,
                             derived::recalc_averaged_bouguer, derived::recalc_complete_bouguer})
            ASSERT_EQ(routine(session, host), 0);
        ASSERT_EQ(derived::recalc_repeats_and_duplicates(session, host), 0);
    }
    // Stores the polygons of the file under the coordinate system kept in the session's tables,
    // then counts the readings inside "Block".
    long long polygon_matches(const std::string& polygon_file)
    {
        EXPECT_EQ(polygons::load_polygon_file(*session.database, tables.connection,
                                              session.tables[db::KeptTable::coord_sys], host, polygon_file, 1),
                  0);
        return run_block_query();
    }
    // The readings inside the stored polygon "Block", without buffer; the run is left in `current`.
    long long run_block_query()
    {
        // Polygons are loaded from the database each run, so a polygon stored by load_polygon_file
        // is seen here.
        polygons::LoadedPolygons loaded;
        EXPECT_EQ(polygons::load_polygons(*session.database, host, loaded), 0);
        query::QueryForm form;
        form.report_on = query::readings_query;
        form.polygons = true;
        // The buffer is given as text, as typed on the query screen; "0" means the plain polygon
        // edge.
        form.buffer_text = "0";
        form.included = {{"Block", 1}};
        query::QueryDefinition definition;
        // Returns the number of matching readings and leaves the run in `current` for
        // write_output.
        return query::run_query(*session.database, loaded, form, definition, current, host);
    }
    // The polygon run's rows with the variables Longitude, Latitide, Free Air and Bouguer.
    void write_output(const std::string& path)
    {
        // Runs the polygon query again so `current` holds exactly the three readings 201, 202 and
        // 203 before writing.
        ASSERT_EQ(run_block_query(), 3);
        output::OutputVariableList list;
        const auto& table = output::variable_table(query::readings_query);
        // Each variable is found by its exact display name; its position in the readings variable
        // table becomes the entry's index.
        for (const char* name : {"Longitude", "Latitide", "Free Air", "Bouguer"}) {
            const auto found = std::find_if(table.begin(), table.end(), [&](const output::OutputVariable& v) {
                return v.display_name == std::string(name);
            });
            // The index is the distance from the table's start, e.g. 0 for the table's first
            // variable.
            list.entries.push_back({static_cast<int>(found - table.begin()), name, 0});
        }
        // Only the status of the write result is checked; the file's content is compared with the
        // CLI's output by the test.
        ASSERT_EQ(output::write_query_output(*session.database, current, list, path, host).status, 0);
    }

    // The session holds the open database and the kept tables that every routine above reads.
    db::Session session;
    // The last query run, shared between run_block_query and write_output.
    query::CurrentQuery current;
    core::NullHost host;
    core::NullShell shell;
    // Reference tables whose connection the import, coordinate and polygon routines take.
    testing_support::ReferenceTables tables;
};

TEST_F(CliTest, FromAnEmptyDatabaseToAPolygonsStationsAsTheCoreRoutinesGiveThem)
{
    // Both databases start from one set-up survey file, so any later difference comes from the
    // steps taken.
    const std::string cli_db = set_up_survey("cli.mdb");
    const std::string core_db = dir.file("core.mdb");
    fs::copy_file(cli_db, core_db);

    // The CLI import reads STN1.XYZ and must report all five of its stations as new.
    const CliRun imported = cli(import_xyz(cli_db));
    ASSERT_EQ(imported.exit, 0) << imported.err;
    EXPECT_NE(imported.out.find("Number of new readings : 5"), std::string::npos) << imported.out;
    expect_success({"recalc", cli_db});
    std::ofstream(dir.file("block.ply")) << block_polygon;
    expect_success({"polygons", "load", cli_db, dir.file("block.ply"), "--coordsys", system_name});
    // The polygon is named "block" here and "Block" when stored, and still matches three readings,
    // so polygon names are matched regardless of case.
    const CliRun count =
        cli({"query", cli_db, "--table", "readings", "--include", "block", "--buffer", "0", "--count"});
    ASSERT_EQ(count.exit, 0) << count.err;
    EXPECT_EQ(count.out, "3\n"); // 201, 202 and 203 lie inside, 204 and 205 east of it

    const CliRun rows = cli({"query", cli_db, "--table", "readings", "--include", "Block", "--buffer", "0"});
    ASSERT_EQ(rows.exit, 0) << rows.err;
    std::istringstream lines(rows.out);
    std::string line;
    std::getline(lines, line);
    // rfind with position 0 is a prefix test: the header starts with ReadingID, then
    // StationNumber.
    EXPECT_EQ(line.rfind("ReadingID\tStationNumber\t", 0), 0u) << line;
    std::vector<std::string> stations;
    while (std::getline(lines, line))
        stations.push_back(line.substr(line.find('\t') + 1, 3));
    EXPECT_EQ(stations, (std::vector<std::string> {"201", "202", "203"}));

    // The same criteria saved under a name and run again by it.
    expect_success(
        {"query", "save", cli_db, "East block", "--table", "readings", "--include", "Block", "--buffer", "0"});
    // A saved query run by name must give the same count as the criteria typed out.
    const CliRun saved = cli({"query", cli_db, "--saved", "East block", "--count"});
    EXPECT_EQ(saved.exit, 0) << saved.err;
    EXPECT_EQ(saved.out, "3\n");
    const CliRun saved_other_case = cli({"query", cli_db, "--saved", "EAST BLOCK", "--count"});
    EXPECT_EQ(saved_other_case.exit, 0) << saved_other_case.err << "saved-query names ignore case";
    EXPECT_EQ(saved_other_case.out, "3\n");
    // Exit status 2 is a usage error: no database path was given.
    EXPECT_EQ(cli({"query", "--count"}).exit, 2); // no database named

    // The CLI asks for "latitude" while the core list uses the display name "Latitide"; the byte
    // comparison below requires both to pick the same variable.
    const CliRun written = cli({"output", cli_db, "--table", "readings", "--include", "Block", "--buffer", "0",
                                "--variables", "Longitude,latitude,Free Air,Bouguer", "-o", dir.file("cli.csv")});
    ASSERT_EQ(written.exit, 0) << written.err;

    // The braces close the core survey's database before both files are reopened at the end.
    long long core_matches = 0;
    {
        CoreSurvey core(core_db);
        core.import_stn1();
        core.recalculate();
        core_matches = core.polygon_matches(dir.file("block.ply"));
        core.write_output(dir.file("core.csv"));
    }
    // The core run must match the CLI count of three readings in "Block".
    EXPECT_EQ(core_matches, 3);
    const std::string csv = read_file(dir.file("cli.csv"));
    EXPECT_EQ(csv, read_file(dir.file("core.csv")));
    // Four line ends: the header plus stations 201, 202 and 203.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << csv; // the header and 201, 202, 203
    // Checks the header, the CRLF line ends and the first row's station, easting, northing and
    // elevation formatting.
    EXPECT_EQ(csv.rfind("Station,X,Y,Elev,Longitude,Latitide,Free Air,Bouguer\r\n201.0,273741.3,5796489.8,441.50,", 0),
              0u)
        << csv;
    auto cli_database = db::Database::open(cli_db);
    auto core_database = db::Database::open(core_db);
    const std::string values = derived_values(*cli_database);
    // One line for each of the five imported readings, inside the polygon or not.
    EXPECT_EQ(std::count(values.begin(), values.end(), '\n'), 5);
    // Every derived value, repeats and duplicates included, must agree between the two routes.
    EXPECT_EQ(values, derived_values(*core_database));
}

TEST_F(CliTest, ExitStatusTellsSuccessRefusalUsageAndFailureApart)
{
    // Exit 0 means success, 2 a usage error and 1 a refusal or failure, as the cases show.
    const std::string db = set_up_survey("survey.mdb");
    // A plain text file under a database name, for an open that fails.
    std::ofstream(dir.file("broken.mdb")) << "this is no database";
    // Header intact but the readings table's root page overwritten, so only a check that reads the
    // table reports it.
    const std::string damaged = damaged_copy(db, dir.file("damaged.mdb"));
    const struct
    {
        std::vector<std::string> arguments;
        int exit;
        const char* in_err;
    } cases[] = {
        {{"lookup", "list", db, "operator"}, 0, ""},
        {{"frobnicate", db}, 2, "subcommand"},
        {{"lookup", "list"}, 2, "DB"},
        {{"lookup", "list", db, "planet"}, 1, "the kinds are: source, country"},
        {{"lookup", "add", db, "operator", "j. nguyen"}, 1, "exists already"},
        {{"coordsys", "add", db, "Nowhere", "--from", "Atlantis / UTM zone 55S"}, 1, "\"Atlantis\" is not in the"},
        {{"new", db}, 1, "exists already"},
        {{"query", db, "--operator", "Nobody", "--count"}, 1, "the operators are: \"J. Nguyen\", \"A. Smith\""},
        {{"info", dir.file("broken.mdb")}, 1, "could not be opened"},
        {{"check", db}, 0, ""},
        {{"check", damaged}, 1, "database disk image is malformed"},
        {{"output", db, "--variables", "Longitude", "-o", db}, 1, "cannot be the open database file"},
        {{"output", db, "--variables", "Height", "-o", dir.file("x.csv")}, 1, "no output variable \"Height\""},
    };
    // Each case gives arguments, the expected exit status and a part of the error output.
    for (const auto& c : cases) {
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exit, c.exit) << c.arguments.front() << " " << c.arguments.back() << ": " << run.err;
        // An empty expected part always matches, since find("") returns 0, so those cases check
        // only the exit status.
        EXPECT_NE(run.err.find(c.in_err), std::string::npos) << run.err;
    }
    // The refused "j. nguyen" leaves two operators, so the existing name was matched regardless of
    // case.
    EXPECT_EQ(count_of(db, "SELECT COUNT(*) FROM [LookUp:Operators]"), 2);
}

TEST_F(CliTest, AReloadQuestionWithoutItsFlagFailsNamingTheFlagAndChangesNothing)
{
    const std::string db = set_up_survey("survey.mdb");
    // The first import of STN1.XYZ succeeds without any reload answer.
    ASSERT_EQ(cli(import_xyz(db)).exit, 0);
    // The lowest ReadingID marks whether the readings are later replaced by new rows.
    const long long first_id = count_of(db, "SELECT MIN(ReadingID) FROM [D:Readings]");

    // Importing the same file again needs a reload answer; with none given the import is refused
    // with exit 1.
    const CliRun asked = cli(import_xyz(db));
    EXPECT_EQ(asked.exit, 1);
    EXPECT_NE(asked.err.find("give it with --reload"), std::string::npos) << asked.err;
    // The refusal left the first readings in place.
    EXPECT_EQ(count_of(db, "SELECT MIN(ReadingID) FROM [D:Readings]"), first_id);

    // "skip" keeps the existing readings, so the lowest ID is unchanged.
    EXPECT_EQ(cli(import_xyz(db, {"--reload", "skip"})).exit, 0);
    EXPECT_EQ(count_of(db, "SELECT MIN(ReadingID) FROM [D:Readings]"), first_id);

    // "replace" writes the five readings anew with higher IDs, leaving the count at five.
    EXPECT_EQ(cli(import_xyz(db, {"--reload", "replace"})).exit, 0);
    EXPECT_EQ(count_of(db, "SELECT COUNT(*) FROM [D:Readings]"), 5);
    EXPECT_GT(count_of(db, "SELECT MIN(ReadingID) FROM [D:Readings]"), first_id); // the readings were replaced
}

TEST_F(CliTest, AMappingFileServesLikeTheColumnListAndABadColumnIsRefused)
{
    const std::string db = set_up_survey("survey.mdb");
    // A '#' line, then the same names line, first data line, density and columns the flags give,
    // one "key = value" per line.
    std::ofstream(dir.file("stn1.map")) << "# STN1\nnames-line = 1\nfirst-line = 2\nbouguer-density = 2.67\n"
                                           "station = 1\neasting = 2\nnorthing = 3\nelevation = 4\ngravity = 5\n";
    std::vector<std::string> with_file = import_xyz(db);
    // Drops the last four arguments of the standard import, the --columns and --density flags with
    // their values.
    with_file.erase(with_file.end() - 4, with_file.end()); // no --columns, no --density
    with_file.insert(with_file.end(), {"--mapping", dir.file("stn1.map")});
    const CliRun imported = cli(with_file);
    EXPECT_EQ(imported.exit, 0) << imported.err;
    EXPECT_EQ(count_of(db, "SELECT COUNT(*) FROM [D:Readings]"), 5);

    // The replace answer is appended so this import is not refused for reloading before the
    // columns are checked.
    std::vector<std::string> beyond = import_xyz(db, {"--reload", "replace"});
    // Element 16 is replaced with a column list whose gravity column, 12, lies past the columns of
    // STN1.XYZ.
    beyond[16] = "station=1,easting=2,northing=3,elevation=4,gravity=12";
    const CliRun refused = cli(beyond);
    EXPECT_EQ(refused.exit, 1);
    // The message names the file, the column and the field.
    EXPECT_NE(refused.err.find("STN1.XYZ: Column 12 of gravity is beyond the columns"), std::string::npos)
        << refused.err;
}

TEST_F(CliTest, TheFieldDatabaseIsUploadedOnlyWithTheDeleteAnswerGivenAndDownloadedAgain)
{
    const std::string db = dir.file("Demo.mdb");
    const std::string field_db = dir.file("DemoField.mdb");
    {
        testing_support::ReferenceTables tables;
        build_demo_survey(db, tables.connection);
        build_demo_field_database(field_db, tables.connection);
    }
    const long long readings = count_of(db, "SELECT COUNT(*) FROM [D:Readings]");
    const long long field_readings = count_of(field_db, "SELECT COUNT(*) FROM Readings");
    // A field database with no readings would not test the upload.
    ASSERT_GT(field_readings, 0);

    // Without --delete-field the upload is refused and the survey gains no readings.
    const CliRun unanswered = cli({"upload", db, field_db});
    EXPECT_EQ(unanswered.exit, 1);
    EXPECT_NE(unanswered.err.find("--delete-field yes|no"), std::string::npos) << unanswered.err;
    EXPECT_EQ(count_of(db, "SELECT COUNT(*) FROM [D:Readings]"), readings);

    // With "no" every field reading reaches the survey and the field database keeps its own.
    const CliRun uploaded = cli({"upload", db, field_db, "--delete-field", "no"});
    ASSERT_EQ(uploaded.exit, 0) << uploaded.err;
    EXPECT_EQ(count_of(db, "SELECT COUNT(*) FROM [D:Readings]"), readings + field_readings);
    EXPECT_EQ(count_of(field_db, "SELECT COUNT(*) FROM Readings"), field_readings);
    // The upload reduced each file: its field readings carry anomalies.
    EXPECT_EQ(count_of(db,
                       "SELECT COUNT(*) FROM [D:Readings] INNER JOIN [D:SourceFiles] ON [D:Readings].FileNameID "
                       "= [D:SourceFiles].ID WHERE FileName = 'DEMO04' AND FreeAir IS NULL"),
              0);

    // Download is refused while the field database still holds readings.
    const CliRun kept = cli({"download", db, field_db});
    EXPECT_EQ(kept.exit, 1);
    EXPECT_NE(kept.err.find("--discard-field-readings"), std::string::npos) << kept.err;
    EXPECT_EQ(count_of(field_db, "SELECT COUNT(*) FROM Readings"), field_readings);

    // --discard-field-readings empties the field readings, and the base stations are copied over
    // in equal number.
    const CliRun downloaded = cli({"download", db, field_db, "--discard-field-readings"});
    EXPECT_EQ(downloaded.exit, 0) << downloaded.err;
    EXPECT_EQ(count_of(field_db, "SELECT COUNT(*) FROM Readings"), 0);
    EXPECT_EQ(count_of(field_db, "SELECT COUNT(*) FROM [D:BaseStations]"),
              count_of(db, "SELECT COUNT(*) FROM [D:BaseStations]"));
}

// The demo survey and field databases under the given names in the test's folder.
void build_demo_pair(const std::string& db, const std::string& field_db)
{
    // The reference tables live only while the two files are built.
    testing_support::ReferenceTables tables;
    build_demo_survey(db, tables.connection);
    build_demo_field_database(field_db, tables.connection);
}

// Runs each statement in turn on one connection, then closes it so the CLI opens the file afresh.
void execute_on(const std::string& path, const std::vector<std::string>& statements)
{
    auto database = db::Database::open(path);
    for (const std::string& sql : statements)
        database->execute(sql);
    database->close();
}

// A second base reading a minute after the first makes a block, whose reduction asks how to use
// it: without --base-method the upload is refused before it writes anything.
TEST_F(CliTest, AnUploadWhoseReductionWouldAskIsRefusedBeforeItWrites)
{
    const std::string db = dir.file("Demo.mdb");
    const std::string field_db = dir.file("DemoField.mdb");
    build_demo_pair(db, field_db);
    // Base readings are those at station 9999 or at station 0 or below.
    const long long bases = count_of(field_db, "SELECT COUNT(*) FROM Readings WHERE Station = 9999 OR Station <= 0");
    const std::string fields = "FileName, Station, LineNumber, GridNumber, Date, XCoord, YCoord, Elev, CoordSystem, "
                               "BaseStation, Country, Map, Licence, Source, Operator, MeterID, Grav, SD, Error, "
                               "Tiltx, Tilty, Temp, ETC, Dur, Rej, TiltCorrected, Reading, TideC, AbsG, FreeAir, "
                               "Bouguer, Use";
    // Copies every base reading at the earliest base time, all listed fields alike, with its Time
    // moved on.
    execute_on(field_db,
               {"INSERT INTO Readings (" + fields + ", Time) SELECT " + fields +
                ", Time + 1 / 1440 FROM Readings WHERE (Station = 9999 OR Station <= 0) AND Time = (SELECT "
                "MIN(Time) FROM Readings WHERE Station = 9999 OR Station <= 0)"});
    // At least one base reading was added.
    ASSERT_GT(count_of(field_db, "SELECT COUNT(*) FROM Readings WHERE Station = 9999 OR Station <= 0"), bases);
    const long long readings = count_of(db, "SELECT COUNT(*) FROM [D:Readings]");

    // The refusal names the --base-method flag and the survey's reading count is unchanged.
    const CliRun refused = cli({"upload", db, field_db, "--delete-field", "no"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("give the answer with --base-method 1|2"), std::string::npos) << refused.err;
    EXPECT_EQ(count_of(db, "SELECT COUNT(*) FROM [D:Readings]"), readings);

    // With method 2 given, the upload goes through and adds readings.
    const CliRun uploaded = cli({"upload", db, field_db, "--delete-field", "no", "--base-method", "2"});
    EXPECT_EQ(uploaded.exit, 0) << uploaded.err;
    EXPECT_GT(count_of(db, "SELECT COUNT(*) FROM [D:Readings]"), readings);
}

TEST_F(CliTest, UploadThatEmptiesTheFieldDatabaseSetsItsAccessFlagsFromItsOwnFlags)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> flags;
        long long editable, new_meters;
    };
    // The demo field database starts editable and closed to new meters.
    const Case cases[] = {
        {"given", {"--allow-edits", "no", "--allow-new-meters", "yes"}, 0, 1},
        {"left out: yes, as for download", {}, 1, 1},
    };
    // Numbered file names give each case its own pair of databases.
    int number = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string db = dir.file("Demo" + std::to_string(++number) + ".mdb");
        const std::string field_db = dir.file("DemoField" + std::to_string(number) + ".mdb");
        build_demo_pair(db, field_db);
        const long long readings = count_of(db, "SELECT COUNT(*) FROM [D:Readings]");
        const long long field_readings = count_of(field_db, "SELECT COUNT(*) FROM Readings");
        // Deleting the field readings is the upload that empties the field database.
        std::vector<std::string> arguments = {"upload", db, field_db, "--delete-field", "yes"};
        arguments.insert(arguments.end(), row.flags.begin(), row.flags.end());
        const CliRun uploaded = cli(arguments);
        ASSERT_EQ(uploaded.exit, 0) << uploaded.err;
        EXPECT_EQ(count_of(db, "SELECT COUNT(*) FROM [D:Readings]"), readings + field_readings);
        EXPECT_EQ(count_of(field_db, "SELECT COUNT(*) FROM Readings"), 0);
        // The access table keeps a single row; count_of reads its two flags as integers below.
        EXPECT_EQ(count_of(field_db, "SELECT COUNT(*) FROM [Lookup:AccessLevel]"), 1);
        // With no flags given, both flags come out 1; given flags set 0 and 1.
        EXPECT_EQ(count_of(field_db, "SELECT AccessLevel FROM [Lookup:AccessLevel]"), row.editable);
        EXPECT_EQ(count_of(field_db, "SELECT AllowNewMeter FROM [Lookup:AccessLevel]"), row.new_meters);
    }
}

// An upload refused at validation leaves the field database whole: its incomplete readings are
// removed only by an upload that commits, and the report printed says so.
TEST_F(CliTest, ARefusedUploadRemovesNothingFromTheFieldDatabase)
{
    const std::string db = dir.file("Demo.mdb");
    const std::string field_db = dir.file("DemoField.mdb");
    build_demo_pair(db, field_db);
    // Picks the lowest-rowid non-base reading of the named file.
    const std::string field_station = "SELECT MIN(rowid) FROM Readings WHERE Station > 0 AND FileName = ";
    // One DEMO04 reading loses its reading and one DEMO05 reading its X coordinate; the added
    // [M:Valid] row for serial 555 makes the validation refuse.
    execute_on(field_db,
               {"UPDATE Readings SET Reading = Null WHERE rowid = (" + field_station + "'DEMO04')",
                "UPDATE Readings SET XCoord = Null WHERE rowid = (" + field_station + "'DEMO05')",
                "INSERT INTO [M:Valid] (SerialNo, DriftCorrDate) VALUES (555, CDATE('2024-02-01'))"});
    const long long readings = count_of(db, "SELECT COUNT(*) FROM [D:Readings]");
    const long long field_readings = count_of(field_db, "SELECT COUNT(*) FROM Readings");
    const std::string incomplete = "SELECT COUNT(*) FROM Readings WHERE XCoord IS NULL OR Reading IS NULL";

    // The refusal asks for --accept-undefined-meters and leaves both databases unchanged, the two
    // incomplete readings included.
    const CliRun refused = cli({"upload", db, field_db, "--delete-field", "no"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("--accept-undefined-meters"), std::string::npos) << refused.err;
    EXPECT_EQ(count_of(field_db, "SELECT COUNT(*) FROM Readings"), field_readings);
    EXPECT_EQ(count_of(field_db, incomplete), 2);
    EXPECT_EQ(count_of(db, "SELECT COUNT(*) FROM [D:Readings]"), readings);

    // With the meter accepted, the upload commits and removes the two incomplete readings.
    const CliRun uploaded = cli({"upload", db, field_db, "--delete-field", "no", "--accept-undefined-meters"});
    ASSERT_EQ(uploaded.exit, 0) << uploaded.err;
    EXPECT_NE(uploaded.out.find("2 incomplete readings (without an X coordinate or a reading) were removed from the "
                                "Brackfell database"),
              std::string::npos)
        << uploaded.out;
    EXPECT_EQ(count_of(field_db, incomplete), 0);
    // The field database loses only those two readings.
    EXPECT_EQ(count_of(field_db, "SELECT COUNT(*) FROM Readings"), field_readings - 2);
    // The survey gains every field reading except the two removed.
    EXPECT_EQ(count_of(db, "SELECT COUNT(*) FROM [D:Readings]"), readings + field_readings - 2);
}

TEST_F(CliTest, ANewProjectionDefinedByItsParametersPlacesABaseStationOnItsPublishedPosition)
{
    const std::string db = set_up_survey("survey.mdb");
    // A projection given by its method and eight parameters rather than copied from a known
    // system.
    const CliRun added = cli({"coordsys", "add", db, "My grid", "--datum", "gda94", "--projection", "MyTM", "--method",
                              "Transverse Mercator", "--parameters", "0,147,0,0,0.9996,500000,10000000,0"});
    ASSERT_EQ(added.exit, 0) << added.err;
    // Flinders Peak, GDA technical manual: MGA zone 55 E 273741.297 N 5796489.777 is
    // 37 57 03.72030 S, 144 25 29.52440 E.
    expect_success({"basestation", "add", db, "Flinders Peak", "--gravity", "979958.12", "--easting", "273741.297",
                    "--northing", "5796489.777", "--elevation", "351.2", "--coordsys", "my grid"});
    // Reads back the geographic position stored for the new base station.
    auto database = db::Database::open(db);
    db::Query station(*database, "SELECT Longitude, Latitude FROM [D:BaseStations] WHERE BSName = 'Flinders Peak'");
    ASSERT_TRUE(station.next());
    // 1e-8 degrees is about 1.1 mm of latitude, so the published position must be met to the
    // millimetre.
    EXPECT_NEAR(station.real(0), 144.0 + 25.0 / 60 + 29.52440 / 3600, 1e-8);
    EXPECT_NEAR(station.real(1), -(37.0 + 57.0 / 60 + 3.72030 / 3600), 1e-8);
    // Drains the query before the database goes out of scope.
    while (station.next()) { }

    const CliRun list = cli({"coordsys", "list", db});
    // The list shows the new system with datum GDA94 and a starred projection name.
    EXPECT_NE(list.out.find("My grid\tGDA94\t<unknown>\t*MyTM"), std::string::npos) << list.out;
    // The same name in capitals is refused, so base station names are matched regardless of case.
    const CliRun twice = cli({"basestation", "add", db, "FLINDERS PEAK", "--gravity", "1", "--easting", "1",
                              "--northing", "1", "--elevation", "1", "--coordsys", "my grid"});
    EXPECT_EQ(twice.exit, 1);
    EXPECT_NE(twice.err.find("The specified new base station name already exists"), std::string::npos);
}

TEST_F(CliTest, MeterConfigurationsAreAddedOncePerDriftDateAndListed)
{
    const std::string db = set_up_survey("survey.mdb");
    expect_success({"meter", "add", db, "--serial", "1234", "--date", "2024-03-01", "--gmt-diff", "10", "--gcal1",
                    "1.00031", "--drift-const", "0.25"});
    // A second configuration for the same serial and drift date is refused.
    const CliRun again = cli({"meter", "add", db, "--serial", "1234", "--date", "2024-03-01", "--gmt-diff", "10"});
    EXPECT_EQ(again.exit, 1);
    // The 31st of February is refused.
    EXPECT_EQ(cli({"meter", "add", db, "--serial", "1234", "--date", "31-02-2024", "--gmt-diff", "10"}).exit, 1);
    const CliRun list = cli({"meter", "list", db});
    // A single configuration listed, its drift correction date equal to its date.
    EXPECT_EQ(list.out,
              "SerialNo\tDate\tDriftCorrDate\tGMTDiff\tGCal1\tDriftConst\n"
              "1234\t2024-03-01\t2024-03-01\t10\t1.00031\t0.25\n");
}

TEST_F(CliTest, AnXyzImportAddsTheDummyBaseStationItNeeds)
{
    // A database created empty by the CLI, with no base stations.
    const std::string db = dir.file("bare.mdb");
    expect_success({"new", db});
    // The lookup entries and coordinate system the import of STN1.XYZ refers to.
    for (const auto& [kind, name] : std::vector<std::pair<std::string, std::string>> {
             {"operator", "J. Nguyen"}, {"source", "Regional"}, {"country", "Australia"}, {"map-sheet", "Ballarat"}})
        expect_success({"lookup", "add", db, kind, name});
    expect_success({"coordsys", "add", db, system_name, "--from", "GDA94 / UTM zone 55S"});
    const CliRun imported = cli(import_xyz(db));
    EXPECT_EQ(imported.exit, 0) << imported.err;
    // The import notes the dummy base station on the error stream while still succeeding.
    EXPECT_NE(imported.err.find("Added the dummy base station \"Unknown\""), std::string::npos) << imported.err;
    // All five readings are tied to the dummy station.
    EXPECT_EQ(count_of(db,
                       "SELECT COUNT(*) FROM [D:Readings] INNER JOIN [D:BaseStations] ON [D:Readings].BaseStation "
                       "= [D:BaseStations].ID WHERE BSName = 'Unknown'"),
              5);

    // The five stations of STN1.XYZ, 201 to 205, 500 m apart eastwards from E 273741.297.
    const CliRun info = cli({"info", db, "--json"});
    ASSERT_EQ(info.exit, 0) << info.err;
    // The largest easting is 273741.297 + 4 × 500 = 275741.297; all stations share one northing.
    for (const char* part :
         {"\"D:Readings\":5", "\"readings\":5,\"locations\":5", "\"stations\":{\"min\":201,\"max\":205}",
          "\"easting\":{\"min\":273741.297,\"max\":275741.297}",
          "\"northing\":{\"min\":5796489.777,\"max\":5796489.777}", "{\"name\":\"STN1.XYZ\",\"readings\":5"})
        EXPECT_NE(info.out.find(part), std::string::npos) << part << " in " << info.out;
}

// --geo-window takes decimal degrees (with or without a hemisphere letter) and the degrees,
// minutes and seconds the query screen takes. Station 201 stands on Flinders Peak, 144.424868 E
// 37.951033 S (GDA technical manual); 202 to 205 follow 500 m apart eastwards, about 0.0057
// degrees each, so 144.439 falls between 203 and 204.
TEST_F(CliTest, AGeographicWindowTakesDecimalDegreesAndDegreesMinutesSeconds)
{
    const std::string db = set_up_survey("survey.mdb");
    // Longitudes and latitudes exist only after "recalc" has derived them.
    ASSERT_EQ(cli(import_xyz(db)).exit, 0);
    expect_success({"recalc", db});
    const struct
    {
        const char* name;
        const char* window;
        int exit;
        const char* out;
    } cases[] = {
        {"decimal degrees", "144.4,144.439,-38,-37.9", 0, "3\n"},
        {"decimal degrees with hemisphere letters", "144.4E,144.439e,38S,37.9S", 0, "3\n"},
        {"degrees, minutes and seconds", "144 24 0E,144 26 20.4E,38 0 0S,37 54 0S", 0, "3\n"},
        {"every station", "144.4,144.5,-38,-37.9", 0, "5\n"},
        {"no angle", "east,144.5,-38,-37.9", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each window is given as four comma-separated angles: two longitudes, then two latitudes.
        const CliRun run = cli({"query", db, "--geo-window", c.window, "--count"});
        EXPECT_EQ(run.exit, c.exit) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

} // namespace
