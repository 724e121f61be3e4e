// Derived values stay true whatever ran last, tried on copies of the demo survey through
// quoravel-cli as a user would: reduce and recalc agree to the last digit at each reading's own
// density, values a file gave survive every recalculation, missing inputs give -99999 with a
// message that names them and never a number, and `check --derived` finds nothing after each
// step (and names what a planted stale value breaks).
#include "cli_runner.h"
#include "core/number_format.h"
#include "db/engine/database.h"
#include "db/engine/query.h"
#include "demo_import_files.h"
#include "demo_survey.h"
#include "support/reference_tables.h"

#include <cmath>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace {

using cli_testing::CliRun;
using cli_testing::number_of;
using testing::HasSubstr;

void execute(const std::string& path, const std::string& sql)
{
    db::Database::open(path)->execute_native(sql);
}

// Every stored derived value of the readings and locations, by table and ID.
std::map<std::pair<int, long long>, std::vector<double>> derived_values(const std::string& path)
{
    std::map<std::pair<int, long long>, std::vector<double>> values;
    auto database = db::Database::open_for_reading(path);
    const char* const sql[] = {
        "SELECT ReadingID, AbsG, TideC, FreeAir, Bouguer, LevelledBouguer FROM [D:Readings]",
        "SELECT LocationID, Longitude, Latitude, Bouguer, CompleteBouguer, 0 FROM [D:Location]",
    };
    for (int table = 0; table < 2; ++table) {
        db::Query rows(*database, sql[table]);
        while (rows.next()) {
            std::vector<double>& row = values[{table, rows.integer(0)}];
            for (int column = 1; column < 6; ++column)
                row.push_back(rows.is_null(column) ? std::nan("") : rows.real(column));
        }
    }
    return values;
}

class DerivedValuesTest : public cli_testing::CliTest
{
protected:
    std::string demo(const std::string& name)
    {
        const std::string path = dir.file(name);
        testing_support::ReferenceTables tables;
        build_demo_survey(path, tables.connection);
        add_demo_import_files(path, dir.path().string());
        return path;
    }

    // The oracle: the check finds nothing.
    void expect_consistent(const std::string& path, const std::string& after)
    {
        const CliRun check = cli({"check", "--derived", path});
        EXPECT_EQ(check.exit, 0) << "after " << after << ":\n" << check.out << check.err;
        EXPECT_THAT(check.out, HasSubstr("Every derived value agrees with its inputs.")) << "after " << after;
    }

    CliRun run(const std::vector<std::string>& arguments) { return cli(arguments); }

    std::vector<std::string> import_grid(const std::string& path, std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {"import-xyz",
                                              path,
                                              dir.file(demo_xyz_file_name),
                                              "--coordsys",
                                              "GDA94 / MGA zone 54",
                                              "--source",
                                              "Demo field survey",
                                              "--country",
                                              "Australia",
                                              "--map-sheet",
                                              "Ballarat",
                                              "--operator",
                                              "J. Nguyen",
                                              "--year",
                                              "2024",
                                              "--columns",
                                              "station=1,easting=2,northing=3,elevation=4,bouguer=5",
                                              "--names-line",
                                              "1",
                                              "--first-line",
                                              "3",
                                              "--density",
                                              "2.67"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
};

// The reduction and "Raw Bouguer" use one density, the reading's: the demo reduced and then
// recalculated holds the same values bit for bit, and each Bouguer is the field the readings
// were built from (at the demo's density 2.67, not a fixed 2.6).
TEST_F(DerivedValuesTest, TheDemoReducedAndThenRecalculatedHoldsTheSameValues)
{
    const std::string path = demo("Demo.mdb");
    expect_consistent(path, "building the demo");
    ASSERT_EQ(run({"reduce", path}).exit, 0);
    expect_consistent(path, "reduce");
    const auto reduced = derived_values(path);
    ASSERT_EQ(run({"recalc", path}).exit, 0);
    expect_consistent(path, "recalc");
    const auto recalculated = derived_values(path);
    ASSERT_EQ(reduced.size(), recalculated.size());
    long long differing = 0;
    for (const auto& [key, row] : reduced)
        for (size_t i = 0; i < row.size(); ++i) {
            const double after = recalculated.at(key)[i];
            differing += row[i] == after || (std::isnan(row[i]) && std::isnan(after)) ? 0 : 1;
        }
    EXPECT_EQ(differing, 0);

    auto database = db::Database::open_for_reading(path);
    db::Query readings(*database,
                       "SELECT l.Easting, l.Northing, r.Bouguer FROM [D:Readings] AS r INNER JOIN [D:Location] AS l ON "
                       "l.LocationID = r.LocationID WHERE r.StationNumber > 0 AND r.StationNumber <> 9999");
    double worst = 0;
    int count = 0;
    while (readings.next()) {
        worst = std::max(worst, std::abs(readings.real(2) - demo_anomaly(readings.real(0), readings.real(1))));
        ++count;
    }
    EXPECT_EQ(count, 288);
    EXPECT_LT(worst, 0.001) << "mGal";
    // Base readings carry no anomaly, in one missing form whichever ran last.
    db::Query bases(*database,
                    "SELECT COUNT(*) FROM [D:Readings] WHERE (StationNumber = 9999 OR StationNumber < 0) "
                    "AND (FreeAir = -99999 AND Bouguer = -99999 AND LevelledBouguer = -99999)");
    ASSERT_TRUE(bases.next());
    EXPECT_EQ(bases.integer(0), 27);
}

// A base-station gravity edit moves every anomaly of its files by the edit, no more.
TEST_F(DerivedValuesTest, ABaseGravityEditMovesTheAnomaliesByTheEdit)
{
    const std::string path = demo("Demo.mdb");
    ASSERT_EQ(run({"reduce", path}).exit, 0);
    const double before = number_of(path, "SELECT Bouguer FROM [D:Readings] WHERE ReadingID = 2");
    const double location_before =
        number_of(path,
                  "SELECT l.CompleteBouguer FROM [D:Location] AS l INNER JOIN [D:Readings] AS r ON r.LocationID = "
                  "l.LocationID WHERE r.ReadingID = 2");
    execute(path, "UPDATE [D:BaseStations] SET AbsoluteGravity = AbsoluteGravity + 0.8");
    ASSERT_EQ(run({"reduce", path}).exit, 0);
    EXPECT_NEAR(number_of(path, "SELECT Bouguer FROM [D:Readings] WHERE ReadingID = 2") - before, 0.8, 1e-9);
    EXPECT_NEAR(number_of(path,
                          "SELECT l.CompleteBouguer FROM [D:Location] AS l INNER JOIN [D:Readings] AS r ON "
                          "r.LocationID = l.LocationID WHERE r.ReadingID = 2") -
                    location_before,
                0.8, 1e-9);
    expect_consistent(path, "the second reduce");
}

// An XYZ file's Bouguer without free air or gravity is an input: no recalculation replaces it.
TEST_F(DerivedValuesTest, RecalculationKeepsTheAnomaliesAFileGave)
{
    const std::string path = demo("Demo.mdb");
    const CliRun imported = run(import_grid(path));
    ASSERT_EQ(imported.exit, 0) << imported.err;
    expect_consistent(path, "import-xyz");
    ASSERT_EQ(run({"recalc", "--bouguer", path}).exit, 0);
    expect_consistent(path, "recalc --bouguer");
    // The grid's centre, station 5221: -18 + 0.0004 * 15000 + 9 = -3 mGal by hand.
    EXPECT_EQ(number_of(path, "SELECT Bouguer FROM [D:Readings] WHERE StationNumber = 5221"), -3.0);
    EXPECT_EQ(number_of(path,
                        "SELECT COUNT(*) FROM [D:Readings] WHERE StationNumber BETWEEN 5001 AND 5441 AND "
                        "Bouguer = -99999"),
              0);
    EXPECT_EQ(number_of(path,
                        "SELECT COUNT(*) FROM [D:Readings] WHERE StationNumber BETWEEN 5001 AND 5441 AND "
                        "Provenance = 'file'"),
              441);
    // The location averages the file's value.
    EXPECT_EQ(number_of(path,
                        "SELECT l.Bouguer FROM [D:Location] AS l INNER JOIN [D:Readings] AS r ON r.LocationID "
                        "= l.LocationID WHERE r.StationNumber = 5221"),
              -3.0);
}

// A reloaded file's corrected elevation reaches the location only it uses; a location another
// file's readings share keeps its value, and the log names it.
TEST_F(DerivedValuesTest, AReloadCorrectsTheLocationsOnlyItsFileUses)
{
    const std::string path = demo("Demo.mdb");
    ASSERT_EQ(run(import_grid(path)).exit, 0);
    const std::string grid = dir.file(demo_xyz_file_name);
    std::string text = cli_testing::read_file(grid);
    const auto corrected = [&](const std::string& station, const std::string& elevation) {
        const auto at = text.find("\n" + station + " ");
        const auto start = text.find(' ', text.find(' ', text.find(' ', at + 1) + 1) + 1) + 1;
        text.replace(start, text.find(' ', start) - start, elevation);
    };
    corrected("5221", "480.00");
    std::ofstream(grid, std::ios::binary) << text;
    const CliRun reloaded = run(import_grid(path, {"--reload", "replace"}));
    ASSERT_EQ(reloaded.exit, 0) << reloaded.err;
    const std::string elevation_of = "SELECT l.Elevation FROM [D:Location] AS l INNER JOIN [D:Readings] AS r ON "
                                     "r.LocationID = l.LocationID WHERE r.StationNumber = ";
    EXPECT_EQ(number_of(path, elevation_of + "5221"), 480.0);
    expect_consistent(path, "the reload");

    // A second file at the same places: the locations are shared from now on.
    const std::string copy = dir.file("Copy.xyz");
    corrected("5222", "500.00");
    std::ofstream(copy, std::ios::binary) << text;
    std::vector<std::string> second = import_grid(path);
    second[2] = copy;
    const CliRun shared = run(second);
    ASSERT_EQ(shared.exit, 0) << shared.err;
    EXPECT_THAT(shared.out, HasSubstr("Station 5222 : its location"));
    EXPECT_THAT(shared.out, HasSubstr("is shared with another file and keeps its elevation"));
    EXPECT_NE(number_of(path,
                        elevation_of +
                            "5222 AND r.FileNameID = (SELECT ID FROM [D:SourceFiles] WHERE "
                            "FileName = 'Copy.xyz')"),
              500.0);
    expect_consistent(path, "a second file at the same places");
}

// Inputs that are missing (empty, -99999) give -99999 to what depends on them, with a message
// that names them; the rest is still computed. Each row: what is planted, what the reduction
// says, and which readings end as -99999.
TEST_F(DerivedValuesTest, MissingInputsAreNamedAndNeverComputedWith)
{
    const struct
    {
        const char* name;
        const char* planted;
        const char* message;
        const char* missing_readings; // the field readings that get AbsG -99999
        long long expected_missing;
        bool others_reduced; // the other readings of the survey are reduced
    } cases[] = {
        // The demo's one meter reads every file.
        {"empty GMT difference", "UPDATE [M:Valid] SET GMTDiff = NULL", "the meter 417 has no GMT difference",
         "StationNumber <> 9999", 288, false},
        {"GMT difference -99999", "UPDATE [M:Valid] SET GMTDiff = -99999", "the meter 417 has no GMT difference",
         "StationNumber <> 9999", 288, false},
        {"meter height -99999", "UPDATE [D:Readings] SET MeterHeight = -99999 WHERE ReadingID = 3",
         "reading 3 (station", "ReadingID = 3", 1, true},
        {"field reading without a time", "UPDATE [D:Readings] SET ReadingTime = NULL WHERE ReadingID = 3",
         "reading 3 (station", "ReadingID = 3", 1, true},
    };
    for (const auto& planted : cases) {
        SCOPED_TRACE(planted.name);
        const std::string path = demo(std::string("Demo ") + planted.name + ".mdb");
        execute(path, planted.planted);
        const CliRun reduced = run({"reduce", path, "--keep-going"});
        EXPECT_THAT(reduced.out + reduced.err, HasSubstr(planted.message));
        EXPECT_EQ(number_of(path,
                            std::string("SELECT COUNT(*) FROM [D:Readings] WHERE AbsG = -99999 AND Bouguer = "
                                        "-99999 AND ") +
                                planted.missing_readings),
                  planted.expected_missing);
        EXPECT_EQ(number_of(path,
                            "SELECT COUNT(*) FROM [D:Readings] WHERE StationNumber <> 9999 AND Bouguer <> "
                            "-99999"),
                  planted.others_reduced ? 288 - planted.expected_missing : 0);
        expect_consistent(path, std::string("reduce with ") + planted.name);
        ASSERT_EQ(run({"recalc", path}).exit, 0);
        expect_consistent(path, std::string("recalc with ") + planted.name);
    }
}

// A location without a usable easting keeps its position and key through the geographic
// recalculation, and its readings keep theirs.
TEST_F(DerivedValuesTest, TheGeographicRecalculationNeverProjectsAMissingGridPosition)
{
    const std::string path = demo("Demo.mdb");
    ASSERT_EQ(run({"reduce", path}).exit, 0);
    const std::string location_of_3 = "(SELECT LocationID FROM [D:Readings] WHERE ReadingID = 3)";
    const std::string location_of_4 = "(SELECT LocationID FROM [D:Readings] WHERE ReadingID = 4)";
    const auto position = [&](const std::string& location) {
        return std::tuple {number_of(path, "SELECT Longitude FROM [D:Location] WHERE LocationID = " + location),
                           number_of(path, "SELECT Latitude FROM [D:Location] WHERE LocationID = " + location),
                           number_of(path, "SELECT FreeAir FROM [D:Readings] WHERE LocationID = " + location)};
    };
    const auto before_3 = position(location_of_3);
    const auto before_4 = position(location_of_4);
    execute(path, "UPDATE [D:Location] SET Easting = NULL WHERE LocationID = " + location_of_3);
    execute(path, "UPDATE [D:Location] SET Easting = -99999 WHERE LocationID = " + location_of_4);
    execute(path, "UPDATE [D:BaseStations] SET Northing = NULL WHERE ID = 1");
    const double base_longitude = number_of(path, "SELECT Longitude FROM [D:BaseStations] WHERE ID = 1");
    const CliRun recalculated = run({"recalc", path});
    EXPECT_EQ(recalculated.exit, 0) << recalculated.err;
    EXPECT_THAT(recalculated.out + recalculated.err,
                HasSubstr("2 rows of [D:Location] without a usable easting and northing kept their longitude"));
    EXPECT_EQ(position(location_of_3), before_3);
    EXPECT_EQ(position(location_of_4), before_4);
    EXPECT_EQ(number_of(path, "SELECT Longitude FROM [D:BaseStations] WHERE ID = 1"), base_longitude);
    expect_consistent(path, "recalc without grid positions");
    // The base station keeps a usable position: its files still reduce.
    EXPECT_EQ(run({"reduce", path}).exit, 0);
}

// The check names what is stale: the field, the count, and the first rows with stored and
// expected values; the exit status says it.
TEST_F(DerivedValuesTest, TheCheckNamesAStaleValue)
{
    const std::string path = demo("Demo.mdb");
    ASSERT_EQ(run({"reduce", path}).exit, 0);
    const double bouguer = number_of(path, "SELECT Bouguer FROM [D:Readings] WHERE ReadingID = 2");
    execute(path, "UPDATE [D:Readings] SET BouguerDensity = 2.2 WHERE ReadingID = 2");
    const CliRun check = cli({"check", "--derived", path});
    EXPECT_EQ(check.exit, 1);
    EXPECT_THAT(check.out, HasSubstr("[D:Readings].Bouguer: 1 values differ"));
    EXPECT_THAT(check.out, HasSubstr("ID 2: stored " + core::general_number(bouguer) + ", expected "));
    EXPECT_THAT(check.out, HasSubstr("[D:Readings].LevelledBouguer: 1 values differ"));
    EXPECT_THAT(check.err, HasSubstr("holds derived values that differ"));
    ASSERT_EQ(run({"recalc", "--bouguer", path}).exit, 0);
    expect_consistent(path, "recalc --bouguer");
}

} // namespace
