// The column imports from the terminal: a short line never borrows values, corrections without a
// position need the data file they apply to, and a correction lands only where its line stands.
#include "cli_runner.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using cli_testing::CliRun;
using cli_testing::CliTest;
using cli_testing::number_of;

TEST_F(CliTest, AShortXyzLineKeepsItsOwnValuesAndAnUnplaceableLineIsRefused)
{
    const std::string db = set_up_survey("survey.mdb");
    // A header line, then one line with all five values, one with three and one with two.
    std::ofstream(dir.file("short.xyz")) << "STATION EASTING NORTHING ELEV BOUG\n7101 745000.0 5841000.0 400.0 -10.0\n"
                                            "7102 745500.0 5841000.0\n7103 746000.0\n";
    std::vector<std::string> arguments = import_xyz(db);
    // In the list import_xyz builds, index 2 is the data file and index 16 is the value of
    // --columns.
    arguments[2] = dir.file("short.xyz");
    arguments[16] = "station=1,easting=2,northing=3,elevation=4,bouguer=5";
    const CliRun run = cli(arguments);
    // Exit status 4 means the run was done in part.
    EXPECT_EQ(run.exit, 4) << "done in part: " << run.err;
    EXPECT_NE(run.out.find("Line 4 refused: it gives no northing"), std::string::npos) << run.out;
    // Only 7101 and 7102 are stored; 7103 is left out.
    EXPECT_EQ(number_of(db, "SELECT COUNT(*) FROM [D:Readings]"), 2);
    // 7102 has no elevation of its own and gets -99999, not the 400.0 of the line before it.
    EXPECT_EQ(number_of(db,
                        "SELECT L.Elevation FROM [D:Location] AS L INNER JOIN [D:Readings] AS R ON "
                        "R.LocationID = L.LocationID WHERE R.StationNumber = 7102"),
              -99999);
    EXPECT_EQ(number_of(db, "SELECT Bouguer FROM [D:Readings] WHERE StationNumber = 7102"), -99999);
    // Both stored rows carry the 2.67 given with --density.
    EXPECT_EQ(number_of(db, "SELECT COUNT(*) FROM [D:Readings] WHERE BouguerDensity = 2.67"), 2) << "as typed";
    // The derived check must still pass on what was stored, -99999 values included.
    EXPECT_EQ(cli({"check", "--derived", db}).exit, 0);
}

TEST_F(CliTest, LevellingFactorsWithoutAPositionNeedTheirDataFile)
{
    const std::string db = set_up_survey("survey.mdb");
    ASSERT_EQ(cli(import_xyz(db)).exit, 0);
    // A station and a levelling factor on each line, with no coordinates to place a reading by.
    std::ofstream(dir.file("factors.txt")) << "STATION LEVELLING_FACTOR\n201 0.25\n202 -0.5\n";
    const std::vector<std::string> arguments = {"import-corrections", db, dir.file("factors.txt"), "--columns",
                                                "station=1,levelling=2"};
    const CliRun refused = cli(arguments);
    // Refused with status 1 before anything is written, so no reading has the 0.25 factor.
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("name the data file they apply to with --file NAME"), std::string::npos) << refused.err;
    EXPECT_EQ(number_of(db, "SELECT COUNT(*) FROM [D:Readings] WHERE LevellingFactor = 0.25"), 0);

    std::vector<std::string> named = arguments;
    // The data file is named in lower case and still selects the readings imported from STN1.XYZ.
    named.insert(named.end(), {"--file", "stn1.xyz"});
    const CliRun run = cli(named);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(number_of(db, "SELECT LevellingFactor FROM [D:Readings] WHERE StationNumber = 201"), 0.25);
    EXPECT_EQ(number_of(db, "SELECT LevellingFactor FROM [D:Readings] WHERE StationNumber = 202"), -0.5);
    // Station 201: file Bouguer 12.40 plus the new factor.
    EXPECT_NEAR(number_of(db, "SELECT LevelledBouguer FROM [D:Readings] WHERE StationNumber = 201"), 12.65, 1e-9);
    // The levelled values recomputed from the new factors must pass the derived check.
    EXPECT_EQ(cli({"check", "--derived", db}).exit, 0);
}

// A file imported before stops the run at its question; without --reload that is known before
// anything is written, so the files before it are not imported either.
TEST_F(CliTest, AReducedImportWithoutItsReloadAnswerWritesNothing)
{
    const std::string db = set_up_survey("survey.mdb");
    // A meter and a base station are added beside the names set_up_survey adds.
    expect_success({"meter", "add", db, "--serial", "417", "--date", "2024-02-01", "--gmt-diff", "10"});
    expect_success({"basestation", "add", db, "Ballarat Base", "--gravity", "979912.34", "--easting", "273741.297",
                    "--northing", "5796489.777", "--elevation", "430", "--coordsys", cli_testing::system_name});
    // A preprocessor definition holding the fixture folder's path.
    const std::string fixtures = QUORAVEL_IMPORT_FIXTURES;
    // Builds the command with each file under the fixture folder and the same options after them,
    // so only the file list differs between runs.
    const auto import_reduced = [&](std::vector<std::string> files) {
        std::vector<std::string> arguments = {"import-reduced", db};
        for (const std::string& file : files)
            arguments.push_back(fixtures + "/" + file);
        arguments.insert(arguments.end(),
                         {"--coordsys", cli_testing::system_name, "--source", "Regional", "--country", "Australia",
                          "--map-sheet", "Ballarat", "--operator", "J. Nguyen"});
        return cli(arguments);
    };
    const CliRun first = import_reduced({"LINE12.DAT"});
    ASSERT_EQ(first.exit, 0) << first.err;
    // Taken after the first import, as the count the refused run must leave unchanged.
    const double readings = number_of(db, "SELECT COUNT(*) FROM [D:Readings]");
    // LINE13.dat is new and comes first; LINE12.DAT repeats the first run.
    const CliRun refused = import_reduced({"LINE13.dat", "LINE12.DAT"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("These files were imported before: LINE12.DAT."), std::string::npos) << refused.err;
    EXPECT_EQ(number_of(db, "SELECT COUNT(*) FROM [D:Readings]"), readings) << "LINE13.dat is not imported either";
    // Source files are recorded without their extension, so this is the row LINE13.dat would have
    // made.
    EXPECT_EQ(number_of(db, "SELECT COUNT(*) FROM [D:SourceFiles] WHERE FileName = 'LINE13'"), 0);
}

} // namespace
