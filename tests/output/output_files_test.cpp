// The text output and the channel-database output of the sample survey against hand-written
// golden files, the variable list file byte for byte, and the refusals that keep files safe.
#include "channels/channel_database.h"
#include "db/engine/query.h"
#include "output/gdb_output.h"
#include "output/query_output.h"
#include "output_fixture.h"
#include "polygons/polygon_store.h"
#include "query/query_run.h"
#include "support/fake_host.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

using output::OutputVariableList;
using output_testing::first_difference;
using output_testing::golden_path;
using output_testing::OutputSurvey;
using output_testing::read_file;
using testing_support::FakeHost;

// Builds a list with one entry per given index, in the given order; each entry's name is empty and
// its third member (the one the list-file test sets as spare) is zero.
OutputVariableList variables(std::initializer_list<int> indexes)
{
    OutputVariableList list;
    for (int index : indexes)
        list.entries.push_back({index, "", 0});
    return list;
}

// The names are sorted so the listing can be compared with a literal vector whatever order the
// directory iteration gives. The tests use it to show that no temporary, partial or refused file
// was left in the folder.
std::vector<std::string> folder_listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TextOutput, MatchesTheGoldenFiles)
{
    // A kind of 1 selects a readings query and 0 a locations query, through OutputSurvey::current.
    // The rows field is the row count the writer must report.
    const struct
    {
        const char* golden;
        int kind;
        std::initializer_list<int> indexes;
        // The sample survey gives 6 readings and, with the location the fixture adds, 4 locations.
        long long rows;
    } cases[] = {
        // Grid Number, Latitide, Reading, Bouguer (the location's), Levelling Factor, Error (empty)
        {"readings.csv", 1, {0, 3, 4, 9, 10, 13}, 6},
        // Station Number ("*" for the location without readings), Longitude, Bouguer, Near Zone,
        // Terrain Corrected
        {"locations.csv", 0, {0, 1, 3, 4, 6}, 4},
    };
    // Each case gets a fresh survey and host, so the message list and the folder listing hold only
    // what this case produced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        OutputSurvey survey;
        FakeHost host;
        const std::string path = survey.fixture.folder().file("out.txt");
        const auto result = output::write_query_output(survey.database(), OutputSurvey::current(c.kind),
                                                       variables(c.indexes), path, host);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.rows, c.rows);
        EXPECT_EQ(host.messages, std::vector<std::string> {"Output completed"});
        // first_difference returns an empty text only when both files are byte for byte the same.
        // Otherwise it returns the first differing line, which the failure message then shows.
        EXPECT_EQ(first_difference(read_file(golden_path(c.golden)), read_file(path)), "");
        // Only the output and the database may be in the folder, so the writer leaves nothing else
        // beside its file.
        EXPECT_EQ(folder_listing(survey.fixture.folder().path()), (std::vector<std::string> {"out.txt", "survey.mdb"}));
    }
}

TEST(TextOutput, RowCountEqualsTheMatchesOfAPolygonRun)
{
    OutputSurvey survey;
    FakeHost host;
    // "Home" holds location 1 (three readings), "East" locations 2 and 3 (three readings).
    const auto store = [&](const std::string& name, const std::vector<polygons::Corner>& corners) {
        polygons::CurrentPolygon polygon;
        polygon.corners = corners;
        polygon.geo_corners = corners;
        polygons::store_polygon(survey.database(), polygon, name, 2);
    };
    store("Home", {{143.8505, -37.5595}, {143.8515, -37.5595}, {143.8515, -37.5585}, {143.8505, -37.5585}});
    store("East", {{143.8515, -37.5585}, {143.8535, -37.5585}, {143.8535, -37.5565}, {143.8515, -37.5565}});
    // The polygons are read back from the database after storing, so the run uses the polygons as
    // stored.
    polygons::LoadedPolygons loaded;
    ASSERT_EQ(polygons::load_polygons(survey.database(), host, loaded), 0);
    // The form asks for a polygon run limited to the polygon "East", with a buffer of zero.
    query::QueryForm form;
    form.report_on = 1;
    form.polygons = true;
    form.buffer_text = "0";
    form.included = {{"East", 2}};
    query::QueryDefinition definition;
    query::CurrentQuery current;
    // The 3 matches are the three readings of locations 2 and 3, the ones that "East" holds.
    const long long matches = query::run_query(survey.database(), loaded, form, definition, current, host);
    ASSERT_EQ(matches, 3);

    const std::string path = survey.fixture.folder().file("inside.csv");
    // The writer counts its own rows rather than taking the run's count, so agreeing with the
    // run's matches is the real check.
    const auto result = output::write_query_output(survey.database(), current, variables({4}), path, host);
    EXPECT_EQ(result.rows, matches);
    const std::string text = read_file(path);
    // One line comes before the rows and each row ends in a line end, so the file has 1 + 3 = 4
    // line ends.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + matches);
    // 753100 is the X of location 1's readings (see the channel-database test). With one decimal
    // it would appear as this text, so its absence shows no row of location 1 was written.
    EXPECT_EQ(text.find("753100.0"), std::string::npos) << "location 1 lies outside";
}

TEST(TextOutput, RefusalsLeaveNoFileBehind)
{
    OutputSurvey survey;
    const auto readings = OutputSurvey::current(1);
    const std::string folder = survey.fixture.folder().path();
    {
        SCOPED_TRACE("the open database's own file");
        FakeHost host;
        // The target path is the open database file itself. It must be refused with -1 before
        // anything opens it for writing.
        const auto result =
            output::write_query_output(survey.database(), readings, variables({4}), survey.fixture.path(), host);
        EXPECT_EQ(result.status, -1);
        EXPECT_EQ(host.messages, std::vector<std::string> {"The output file cannot be the open database file"});
        // After reopening, the six readings are still there, which shows the database file was not
        // written over.
        survey.fixture.reopen();
        EXPECT_EQ(db::count_rows(survey.database(), "[D:Readings]"), 6);
    }
    {
        SCOPED_TRACE("a missing folder");
        FakeHost host;
        // The folder in the path does not exist. The message joins a fixed prefix with the
        // system's reason text.
        const auto result = output::write_query_output(survey.database(), readings, variables({4}),
                                                       folder + "/no such folder/out.csv", host);
        EXPECT_EQ(result.status, -1);
        ASSERT_EQ(host.messages.size(), 1U);
        EXPECT_THAT(host.messages[0], testing::StartsWith("An error occurred while writing the output file: "));
        EXPECT_THAT(host.messages[0], testing::HasSubstr("No such file or directory"));
    }
    {
        SCOPED_TRACE("an existing file the user keeps");
        FakeHost host;
        const std::string kept = survey.fixture.folder().file("kept.csv");
        // A file already sits under the name, and the host answers no to the overwrite question.
        // The result is -2, not the -1 of an error, and the file keeps its content.
        std::ofstream(kept) << "mine";
        host.answer_yes_no(false);
        const auto result = output::write_query_output(survey.database(), readings, variables({4}), kept, host);
        EXPECT_EQ(result.status, -2);
        EXPECT_EQ(read_file(kept), "mine");
        EXPECT_EQ(host.events.front(),
                  "yes_no: The specified file already exists, overwrite? [Output Gravity Data] -> no");
    }
    {
        SCOPED_TRACE("an empty selection writes nothing and says nothing");
        FakeHost host;
        // No station number in the survey exceeds 100000, so the selection is empty. The result is
        // 0 rows with no message, and the folder check at the end shows no none.csv was made.
        const auto none = OutputSurvey::current(1, " WHERE [D:Readings].StationNumber > 100000");
        const auto result = output::write_query_output(survey.database(), none, variables({4}),
                                                       survey.fixture.folder().file("none.csv"), host);
        EXPECT_EQ(result.rows, 0);
        EXPECT_TRUE(host.messages.empty());
    }
    {
        SCOPED_TRACE("an engine failure in the middle of the selection");
        FakeHost host;
        // An unknown field makes the engine fail while selecting. The message starts with the same
        // prefix as a write failure; rfind with position 0 is a prefix test.
        auto broken = OutputSurvey::current(1, " WHERE [D:Readings].NoSuchField = 1");
        const auto result = output::write_query_output(survey.database(), broken, variables({4}),
                                                       survey.fixture.folder().file("broken.csv"), host);
        EXPECT_EQ(result.status, -1);
        ASSERT_EQ(host.messages.size(), 1U);
        EXPECT_EQ(host.messages[0].rfind("An error occurred while writing the output file: ", 0), 0U);
    }
    // Of all five cases, only the user's kept.csv remains beside the database. Neither the empty
    // selection nor the engine failure created its file.
    EXPECT_EQ(folder_listing(folder), (std::vector<std::string> {"kept.csv", "survey.mdb"}));
}

// A list whose variables all lie outside the query's table (a readings list used on locations)
// would write positions alone: it is refused with the reason, before a question or a file.
TEST(TextOutput, AnOutputOfNoneOfTheChosenVariablesIsRefused)
{
    OutputSurvey survey;
    // Read for a locations query (kind 0), the grid blanks indexes 12 and 15, because they lie
    // beyond that query's table.
    OutputVariableList blanked = variables({12, 15});
    output::setup_variable_grid(blanked, 0);
    const struct
    {
        const char* name;
        const char* file;
        OutputVariableList list;
    } cases[] = {
        {"text, entries blanked by the variable grid", "out.csv", blanked},
        {"channel database, indexes beyond the table", "out.gdb", variables({12, 15})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        const auto result = output::write_query_output(survey.database(), OutputSurvey::current(0), c.list,
                                                       survey.fixture.folder().file(c.file), host);
        EXPECT_EQ(result.status, -1);
        EXPECT_EQ(host.messages,
                  std::vector<std::string> {"None of the chosen variables is a variable of a "
                                            "locations query; nothing was written"});
    }
    // The refusal comes before any file is made, for both file kinds.
    EXPECT_EQ(folder_listing(survey.fixture.folder().path()), std::vector<std::string> {"survey.mdb"});
}

// A file-size limit stands in for a full disk: the write fails part-way, the message gives the
// system's reason, no file is left under the name and the file that was there stays.
TEST(TextOutput, AWriteFailurePartWayLeavesTheOldFile)
{
    OutputSurvey survey;
    FakeHost host;
    const std::string path = survey.fixture.folder().file("previous.csv");
    std::ofstream(path) << "previous output";
    host.answer_yes_no(true);
    // The current limits are saved so they can be restored right after the call.
    rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with "File too large" instead of
    // ending the test process.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // A 100-byte limit is smaller than the output of six readings with two variables, so the write
    // fails part-way.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result =
        output::write_query_output(survey.database(), OutputSurvey::current(1), variables({4, 9}), path, host);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(host.messages,
              std::vector<std::string> {"An error occurred while writing the output file: File too large"});
    // The old text is still in place and no other file is in the folder, so the failed write
    // neither cut short the target nor left a partial file.
    EXPECT_EQ(read_file(path), "previous output");
    EXPECT_EQ(folder_listing(survey.fixture.folder().path()),
              (std::vector<std::string> {"previous.csv", "survey.mdb"}));
}

TEST(VariableList, FileIsWrittenAndReadBackByteForByte)
{
    testing_support::TempDir folder;
    FakeHost host;
    OutputVariableList list = variables({9, 8, 19});
    // A nonzero spare on the last entry checks that the third member is written and read back too.
    list.entries[2].spare = 7;
    const std::string path = folder.file("list.var");
    ASSERT_EQ(output::write_variable_list(path, list, host), 0);
    // The golden file fixes the exact bytes of the list-file format.
    EXPECT_EQ(read_file(path), read_file(golden_path("readings.var")));

    OutputVariableList read;
    // Read for a readings query (kind 1), each entry takes the name of its index in the readings
    // table: 9 becomes Bouguer and 8 becomes Free Air.
    ASSERT_EQ(output::read_variable_list(path, read, 1, host), 0);
    ASSERT_EQ(read.count(), 3);
    EXPECT_EQ(read.entries[0].name, "Bouguer");
    EXPECT_EQ(read.entries[1].name, "Free Air");
    EXPECT_EQ(read.entries[2].spare, 7);
    // Read for a locations query: 9 and 19 lie beyond its table and are blanked, 8 takes its name.
    ASSERT_EQ(output::read_variable_list(path, read, 0, host), 0);
    // A blanked entry carries index -1 and an empty name.
    EXPECT_EQ(read.entries[0].index, -1);
    EXPECT_EQ(read.entries[1].name, "Variable Density Bouguer");
    EXPECT_EQ(read.entries[2].name, "");
}

TEST(VariableList, ParsingAcceptsSeparatorsAndRefusesBadFiles)
{
    // The text format is a count followed by that many index and spare pairs. The separators may
    // be blanks, tabs, commas or line ends, and runs of them count as one.
    const struct
    {
        const char* name;
        const char* text;
        bool accepted;
        int count;
    } cases[] = {
        {"blanks, tabs, commas, line ends", "2\n3\t0, 5,,1\r\n", true, 2},
        {"empty list", " 0 \r\n", true, 0},
        {"more than sixteen", "17 1 0", false, 0},
        {"fewer pairs than announced", "3 1 0 2 0", false, 0},
        {"not numeric", "2 1 0 x 0", false, 0},
        {"index out of range", "1 20 0", false, 0},
        {"negative index", "1 -1 0", false, 0},
        {"empty file", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser returns an empty optional for any refused text, and a list otherwise.
        const auto list = output::parse_variable_list(c.text);
        ASSERT_EQ(list.has_value(), c.accepted);
        if (list) {
            EXPECT_EQ(list->count(), c.count);
        }
    }
    testing_support::TempDir folder;
    FakeHost host;
    OutputVariableList list = variables({4});
    // A malformed file and a missing file give -1 with two different messages, in the order the
    // calls were made.
    std::ofstream(folder.file("bad.var")) << "2 1 0 x 0";
    EXPECT_EQ(output::read_variable_list(folder.file("bad.var"), list, 1, host), -1);
    EXPECT_EQ(output::read_variable_list(folder.file("none.var"), list, 1, host), -1);
    EXPECT_EQ(host.messages,
              (std::vector<std::string> {"The specified file is not a valid variable list file",
                                         "The specified file does not exist"}));
    // The list passed in still holds its one entry, so a failed read leaves it unchanged.
    EXPECT_EQ(list.entries.size(), 1U) << "a refused file leaves the list as it was";
}

TEST(VariableList, OutputRequestChecks)
{
    // The grid is set up for a readings query so the entries carry names; the duplicate message
    // then names index 2 as Longitude.
    OutputVariableList twice = variables({2, 2});
    output::setup_variable_grid(twice, 1);
    const struct
    {
        const char* name;
        const char* file_name;
        OutputVariableList list;
        const char* message;
    } cases[] = {
        {"no file name", "  ", variables({1}), "No file name has been specified"},
        {"no variables", "out.csv", {}, "No data variables have been selected"},
        {"a variable twice", "out.csv", twice, "The data variable Longitude is already in the list at location 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        EXPECT_EQ(output::check_output_request(c.file_name, c.list, host), -1);
        EXPECT_EQ(host.messages, std::vector<std::string> {c.message});
    }
    FakeHost host;
    // A named file with two distinct variables passes the check with 0.
    EXPECT_EQ(output::check_output_request("out.csv", variables({1, 2}), host), 0);
}

TEST(ChannelDatabaseOutput, ReadsBackChannelByChannel)
{
    OutputSurvey survey;
    FakeHost host;
    // Free Air (null in every reading), Tide Correction, Grid Number, Longitude, Absolute Gravity, SD
    const std::string path = survey.fixture.folder().file("Out.GDB");
    // The name ends in .GDB in capitals, yet a channel database is written and read back, so the
    // extension is matched without regard to case.
    const auto result = output::write_query_output(survey.database(), OutputSurvey::current(1),
                                                   variables({8, 6, 0, 2, 7, 12}), path, host);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.rows, 6);
    EXPECT_EQ(host.messages, std::vector<std::string> {"Output completed"});

    channels::ChannelDatabase gdb = channels::ChannelDatabase::open(path);
    const channels::LineId line = gdb.find_line("GravData");
    ASSERT_TRUE(line);
    EXPECT_EQ(gdb.line_category(line), 200);
    // The Station, X, Y and Elevation channels come first, then one channel per chosen variable in
    // the list's order. The channel names have underscores where the variable names have blanks.
    const struct
    {
        const char* name;
        channels::ChannelType type;
        int width, decimals;
        channels::ChannelFormat format;
        const char* unit;
    } expected[] = {
        {"Station", channels::text_type(24), 10, -1, channels::ChannelFormat::none, ""},
        {"X", channels::double_type, 10, 2, channels::ChannelFormat::none, "m"},
        {"Y", channels::double_type, 10, 2, channels::ChannelFormat::none, "m"},
        {"Elevation", channels::double_type, 10, 2, channels::ChannelFormat::none, "m"},
        {"Free_Air", channels::double_type, 8, 3, channels::ChannelFormat::none, "mgal"},
        {"Tide_Correction", channels::double_type, 8, 3, channels::ChannelFormat::none, "mgal"},
        {"Grid_Number", channels::long_type, 10, 0, channels::ChannelFormat::normal, ""},
        {"Longitude", channels::double_type, 14, 2, channels::ChannelFormat::geographic, "dega"},
        {"Absolute_Gravity", channels::double_type, 13, 3, channels::ChannelFormat::none, "mgal"},
        {"SD", channels::double_type, 10, 3, channels::ChannelFormat::none, "mgal"},
    };
    const auto channels = gdb.associated_channels(line);
    ASSERT_EQ(channels.size(), std::size(expected));
    for (std::size_t i = 0; i < channels.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const channels::ChannelDefinition& definition = gdb.definition(channels[i]);
        EXPECT_EQ(definition.name, expected[i].name);
        EXPECT_EQ(definition.type, expected[i].type);
        EXPECT_EQ(definition.width, expected[i].width);
        EXPECT_EQ(definition.decimals, expected[i].decimals);
        EXPECT_EQ(definition.format, expected[i].format);
        EXPECT_EQ(definition.unit, expected[i].unit);
    }
    // -1e32 is the channel database's missing value for numeric channels; get_channel returns it
    // for each empty cell.
    const double missing = -1e32;
    EXPECT_EQ(gdb.get_channel_text(line, channels[0]),
              (std::vector<std::string> {"9999", "101", "102", "103", "104", "-1"}));
    EXPECT_EQ(gdb.get_channel(line, channels[1]),
              (std::vector<double> {753100, 753100, 753100, 753200, 753300, 753300}));
    EXPECT_EQ(gdb.get_channel(line, channels[3]), (std::vector<double> {431, 431, 431, 432, 433, 433}));
    EXPECT_EQ(gdb.get_channel(line, channels[4]), std::vector<double>(6, missing)) << "null Free Air is missing";
    // Every reading of the sample survey has grid number 2.
    EXPECT_EQ(gdb.get_channel(line, channels[6]), std::vector<double>(6, 2.0));
    EXPECT_EQ(gdb.get_channel(line, channels[7]),
              (std::vector<double> {143.851, 143.851, 143.851, 143.852, 143.853, 143.853}));
    EXPECT_EQ(folder_listing(survey.fixture.folder().path()), (std::vector<std::string> {"Out.GDB", "survey.mdb"}));
}

TEST(ChannelDatabaseOutput, LocationsHaveNoStationChannelAndMissingStationNumbers)
{
    OutputSurvey survey;
    FakeHost host;
    const std::string path = survey.fixture.folder().file("locations.gdb");
    // Creating the database and writing its rows are separate calls here, and the write returns
    // the number of rows written.
    ASSERT_EQ(output::create_output_gdb(path, 0, variables({0, 8}), host), 0);
    EXPECT_EQ(output::write_output_gdb(survey.database(), OutputSurvey::current(0), variables({0, 8}), path, host), 4);
    channels::ChannelDatabase gdb = channels::ChannelDatabase::open(path);
    const channels::LineId line = gdb.first_selected_line();
    // A locations output has no Station text channel. Its station number is variable 0, written as
    // a long channel.
    EXPECT_FALSE(gdb.find_channel("Station"));
    const channels::ChannelId station = gdb.find_channel("Station_Number");
    ASSERT_TRUE(station);
    EXPECT_EQ(gdb.definition(station).type, channels::long_type);
    // The fourth location is the one the fixture adds; it has no station number, so it reads back
    // as the missing value.
    EXPECT_EQ(gdb.get_channel(line, station), (std::vector<double> {9999, 103, 104, -1e32}));
    EXPECT_TRUE(gdb.find_channel("Variable_Density_Bouguer"));
    // These lower-level calls post no message, not even the completion message that
    // write_query_output posts.
    EXPECT_TRUE(host.messages.empty());
}

// The sample survey holds -99999 in Bouguer (location 2) and LevellingFactor (reading 102) and
// NearZone (location 2); the test adds -1e32 and -99999 to positions. Each of them, like an empty
// field, must read back as the channel's missing value and never as a number.
TEST(ChannelDatabaseOutput, EveryMissingMarkerBecomesTheChannelsMissingValue)
{
    OutputSurvey survey;
    // The two updates put a -1e32 longitude on location 3 and a -99999 latitude on location 1.
    survey.database().execute("UPDATE [D:Location] SET Longitude = -1e32 WHERE LocationID = 3");
    survey.database().execute("UPDATE [D:Location] SET Latitude = -99999 WHERE LocationID = 1");
    const double missing = -1e32;
    const struct
    {
        const char* name;
        int kind;
        int variable;
        const char* channel;
        std::vector<double> values;
    } cases[] = {
        {"a location's -99999 Bouguer", 0, 3, "Bouguer", {10.5, missing, 5, 7.25}},
        {"a location's -99999 near zone", 0, 4, "Near_Zone", {0.1, missing, 0, 0}},
        {"a -1e32 longitude", 0, 1, "Longitude", {143.851, 143.852, missing, 143.854}},
        {"a -99999 latitude", 0, 2, "Latitude", {missing, -37.558, -37.557, -37.556}},
        {"a reading's location's -99999 Bouguer", 1, 9, "Bouguer", {10.5, 10.5, 10.5, missing, 5, 5}},
        {"a reading's -99999 levelling factor", 1, 10, "Levelling_Factor", {2.0, 0.5, missing, 0, 0, 0}},
        {"a -99999 latitude of a reading's location",
         1,
         3,
         "Latitide",
         {missing, missing, missing, -37.558, -37.557, -37.557}},
        {"an empty free air", 1, 8, "Free_Air", std::vector<double>(6, missing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        // The file name joins the channel and the kind, so the two Bouguer cases (kinds 0 and 1)
        // write to different files.
        const std::string path = survey.fixture.folder().file(std::string(c.channel) + std::to_string(c.kind) + ".gdb");
        ASSERT_EQ(output::create_output_gdb(path, c.kind, variables({c.variable}), host), 0);
        // Each case must write one row per expected value: 4 for locations and 6 for readings.
        ASSERT_EQ(output::write_output_gdb(survey.database(), OutputSurvey::current(c.kind), variables({c.variable}),
                                           path, host),
                  static_cast<long long>(c.values.size()));
        channels::ChannelDatabase gdb = channels::ChannelDatabase::open(path);
        const channels::ChannelId channel = gdb.find_channel(c.channel);
        ASSERT_TRUE(channel);
        EXPECT_EQ(gdb.get_channel(gdb.first_selected_line(), channel), c.values);
    }
}

// A channel is typed by what its variable holds: positions are geographic in degrees whatever
// the display name says, the meter's statistics and tide correction are gravity, densities
// g/cc, and the meter's temperature and tilts carry no unit.
TEST(ChannelDatabaseOutput, EachVariablesChannelFollowsWhatItHolds)
{
    using channels::ChannelFormat;
    const struct
    {
        int kind;
        int variable;
        const char* channel;
        channels::ChannelType type;
        int width, decimals;
        ChannelFormat format;
        const char* unit;
    } cases[] = {
        {1, 2, "Longitude", channels::double_type, 14, 2, ChannelFormat::geographic, "dega"},
        {1, 3, "Latitide", channels::double_type, 14, 2, ChannelFormat::geographic, "dega"},
        {0, 2, "Latitude", channels::double_type, 14, 2, ChannelFormat::geographic, "dega"},
        {1, 12, "SD", channels::double_type, 10, 3, ChannelFormat::none, "mgal"},
        {1, 13, "Error", channels::double_type, 10, 3, ChannelFormat::none, "mgal"},
        {1, 14, "ETC", channels::double_type, 10, 3, ChannelFormat::none, "mgal"},
        {1, 15, "Temp", channels::double_type, 10, 3, ChannelFormat::none, ""},
        {1, 17, "TiltX", channels::double_type, 10, 3, ChannelFormat::none, ""},
        {1, 18, "TiltY", channels::double_type, 10, 3, ChannelFormat::none, ""},
        {0, 7, "Density", channels::double_type, 10, 3, ChannelFormat::none, "g/cc"},
        {1, 5, "Gravity", channels::double_type, 13, 3, ChannelFormat::none, "mgal"},
        {1, 16, "Dur", channels::long_type, 10, 0, ChannelFormat::normal, ""},
        {0, 0, "Station_Number", channels::long_type, 10, 0, ChannelFormat::normal, ""},
        {1, 11, "Levelled_Bouguer", channels::double_type, 8, 3, ChannelFormat::none, "mgal"},
    };
    // Only the channel definitions are checked, so each case creates its database and writes no
    // rows.
    testing_support::TempDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        FakeHost host;
        const std::string path = folder.file(std::string(c.channel) + std::to_string(c.kind) + ".gdb");
        ASSERT_EQ(output::create_output_gdb(path, c.kind, variables({c.variable}), host), 0);
        channels::ChannelDatabase gdb = channels::ChannelDatabase::open(path);
        const channels::ChannelId channel = gdb.find_channel(c.channel);
        ASSERT_TRUE(channel);
        const channels::ChannelDefinition& definition = gdb.definition(channel);
        EXPECT_EQ(definition.type, c.type);
        EXPECT_EQ(definition.width, c.width);
        EXPECT_EQ(definition.decimals, c.decimals);
        EXPECT_EQ(definition.format, c.format);
        EXPECT_EQ(definition.unit, c.unit);
    }
}

} // namespace
