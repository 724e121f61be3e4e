// The XYZ and gravity-correction import on fixture files: the rows an XYZ file creates (held
// values, missing values, synthetic times, the dummy meter and base station), the log word
// for word, blank- and comma-separated files alike, reloads, two variables on one column, the
// mapping dialog's Cancel, errors that roll back only the file being read, and the corrections.
#include "core/dates.h"
#include "core/status.h"
#include "import/import.h"
#include "import_fixture.h"

#include <deque>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

using import::XyzKind;
using import::XyzMapping;
using import::XyzVariable;
using import_testing::OpenSurvey;
using testing::ElementsAre;
using testing::HasSubstr;

// The mapping dialog: hands out scripted mappings in order (nothing = Cancel) and records the
// files it was shown for.
class ScriptedDialog : public import::XyzColumnDialog
{
public:
    void choose_columns(const std::string& path, XyzKind, XyzMapping& mapping) override
    {
        shown.push_back(std::filesystem::path(path).filename().string());
        if (script.empty() || !script.front()) {
            mapping.cancelled = true;
        } else {
            mapping = *script.front();
            mapping.cancelled = false;
        }
        if (!script.empty())
            script.pop_front();
    }
    std::deque<std::optional<XyzMapping>> script;
    std::vector<std::string> shown;
};

// Station, easting, northing, elevation, abs gravity, Bouguer, free air and levelling factor
// in the columns of STN1.XYZ, density 2.67.
XyzMapping stn1_mapping()
{
    XyzMapping mapping;
    mapping.columns = {1, 2, 3, 4, 5, 6, 7, 0, 0, 8, 0, 0};
    mapping.bouguer_density = 2.67;
    return mapping;
}

struct XyzSurvey : OpenSurvey
{
    explicit XyzSurvey(bool with_unknown_base = true)
    {
        import::reset_xyz_mapping();
        if (with_unknown_base) {
            database().execute("INSERT INTO [D:BaseStations] (BSName) VALUES ('Unknown')");
            session.tables.close(db::KeptTable::base_stations);
            session.tables.open(database(), db::KeptTable::base_stations);
        }
    }
    int run_xyz(XyzKind kind, const std::vector<std::string>& names, int survey_year = 1987, int coordinate_system = 1)
    {
        import::ImportContext context {session, tables.connection, host, log, clock};
        import::ImportSelections selections;
        selections.source = 1;
        selections.country = 2;
        selections.map = 1;
        selections.coordinate_system = coordinate_system;
        selections.operator_id = 1;
        return import::import_xyz_data(context, kind, selections, survey_year, {folder.path().string(), names}, dialog);
    }
    double reading(int station, const std::string& field)
    {
        return number("SELECT " + field + " FROM [D:Readings] WHERE StationNumber = " + std::to_string(station));
    }
    double location_of(int station, const std::string& field)
    {
        return number("SELECT L." + field +
                      " FROM [D:Location] AS L INNER JOIN [D:Readings] AS R ON L.LocationID = R.LocationID "
                      "WHERE R.StationNumber = " +
                      std::to_string(station));
    }
    // Every reading and location field that an XYZ file sets, one line per station.
    std::string dump(const std::string& stations)
    {
        auto rows = database().open_recordset(
            "SELECT R.StationNumber, R.AbsG, R.Bouguer, R.FreeAir, R.LevellingFactor, R.LevelledBouguer, "
            "R.IsLevelled, R.ReadingTime, L.Easting, L.Northing, L.Elevation, L.Longitude, L.Latitude, L.QuadVal_XY "
            "FROM [D:Readings] AS R INNER JOIN [D:Location] AS L ON L.LocationID = R.LocationID WHERE "
            "R.StationNumber IN (" +
                stations + ") ORDER BY R.StationNumber",
            db::RecordsetType::snapshot);
        std::string text;
        for (; !rows->eof(); rows->move_next()) {
            for (int i = 0; i < rows->field_count(); ++i)
                text += rows->value(i).as_text() + " ";
            text += "\n";
        }
        return text;
    }
    std::string now_text() const { return core::format_general_date(clock.now()); }

    ScriptedDialog dialog;
};

const std::string stn1_stations = "201, 202, 203, 204, 205";

TEST(XyzImport, CreatesLocationsAndReadingsWithMissingValues)
{
    XyzSurvey survey;
    survey.copy_fixture("STN1.XYZ");
    survey.dialog.script.push_back(stn1_mapping());
    const long long locations_before = survey.count("[D:Location]");
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), core::status::success)
        << testing::PrintToString(survey.host.messages);
    EXPECT_THAT(survey.dialog.shown, ElementsAre("STN1.XYZ"));
    EXPECT_EQ(survey.host.messages.back(), "Import complete " + survey.now_text());
    EXPECT_EQ(survey.log.text(),
              "Import started at " + survey.now_text() +
                  "\n\n"
                  "Loading gravity data from : STN1.XYZ\n\n"
                  "xyz data file name added to list\n"
                  "Dummy meter record created for this data file\n"
                  "Processing the data file\n"
                  "Finished loading gravity data from : STN1.XYZ\n"
                  "Number of new locations : 5\n"
                  "Number of new readings : 5\n"
                  "Number of fields that are not numbers, stored as missing values : 2\n"
                  "Number of fields the lines do not have, stored as missing values : 5\n\n"
                  "Finished loading data from all files\n"
                  "Number of new locations : 5\n\n"
                  "Finished loading gravity data from all files\n"
                  "Number of new locations : 5\n"
                  "Number of new readings : 5\n\n");
    EXPECT_EQ(survey.count("[D:Location]"), locations_before + 5);
    EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'STN1.XYZ'"), 1);
    const double file_id = survey.number("SELECT ID FROM [D:SourceFiles] WHERE FileName = 'STN1.XYZ'");
    const double meter_id = survey.number("SELECT ID FROM [M:Valid] WHERE SerialNo = -1");
    const double unknown = survey.number("SELECT ID FROM [D:BaseStations] WHERE BSName = 'Unknown'");
    EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = " + std::to_string(static_cast<int>(file_id)) +
                           " AND MeterID = " + std::to_string(static_cast<int>(meter_id)) +
                           " AND BaseStation = " + std::to_string(static_cast<int>(unknown)) +
                           " AND LineNumber = -1 AND GridNumber = -1 AND Source = 1 AND Operator = 1 AND Use = True "
                           "AND IsLevelled = True AND BouguerDensity = 2.67"),
              5);

    // Station, abs gravity, Bouguer, free air, levelling factor, levelled Bouguer, elevation:
    // 203 has "NA" and "-" (missing), 204 stops after the northing: its five other values are
    // missing (never 203's), 205's Bouguer is -99999 in the file: it is computed from the
    // file's free air at the density, 41.00 - 0.0419088 * 2.67 * 445.
    struct Expected
    {
        int station;
        double abs_g, bouguer, free_air, levelling, levelled, elevation, easting;
    } rows[] = {
        {201, 979901.25, 12.40, 40.10, 0.30, 12.70, 441.5, 273741.297},
        {202, 979901.50, 12.60, 40.30, -0.20, 12.40, 442.0, 274241.297},
        {203, -99999, 12.80, -99999, 0.10, 12.90, 443.0, 274741.297},
        {204, -99999, -99999, -99999, -99999, -99999, -99999, 275241.297},
        {205, 979902.00, 41.00 - 0.0419088 * 2.67 * 445.0, 41.00, 0.50, 41.00 - 0.0419088 * 2.67 * 445.0 + 0.50, 445.0,
         275741.297},
    };
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.station);
        EXPECT_NEAR(survey.reading(row.station, "AbsG"), row.abs_g, 1e-6);
        EXPECT_NEAR(survey.reading(row.station, "Bouguer"), row.bouguer, 1e-6);
        EXPECT_NEAR(survey.reading(row.station, "FreeAir"), row.free_air, 1e-6);
        EXPECT_NEAR(survey.reading(row.station, "LevellingFactor"), row.levelling, 1e-6);
        EXPECT_NEAR(survey.reading(row.station, "LevelledBouguer"), row.levelled, 1e-6);
        EXPECT_NEAR(survey.location_of(row.station, "Elevation"), row.elevation, 1e-9);
        EXPECT_NEAR(survey.location_of(row.station, "Easting"), row.easting, 1e-9);
        EXPECT_NEAR(survey.location_of(row.station, "Northing"), 5796489.777, 1e-9);
        // The Bouguer chain after the run averages the levelled values into the location, and
        // without terrain corrections the complete Bouguer is the same.
        EXPECT_NEAR(survey.location_of(row.station, "Bouguer"), row.levelled, 1e-6);
        EXPECT_NEAR(survey.location_of(row.station, "CompleteBouguer"), row.levelled, 1e-6);
        EXPECT_NEAR(survey.location_of(row.station, "BouguerDensity"), 2.67, 1e-6);
        EXPECT_NEAR(survey.location_of(row.station, "VariableDensity"), 2.67, 1e-6);
        EXPECT_EQ(survey.location_of(row.station, "VariableDensityBouguer"), -99999);
        EXPECT_EQ(survey.location_of(row.station, "NearZone"), 0);
        EXPECT_EQ(survey.location_of(row.station, "FarZone"), 0);
        EXPECT_EQ(survey.location_of(row.station, "Country"), 2);
        EXPECT_EQ(survey.location_of(row.station, "Map"), 1);
        EXPECT_EQ(survey.location_of(row.station, "CoordinateSystem"), 1);
    }
    // Flinders Peak in MGA zone 55 (GDA technical manual): 144°25'29.52440"E 37°57'03.72030"S.
    EXPECT_NEAR(survey.location_of(201, "Longitude"), 144 + 25 / 60.0 + 29.52440 / 3600, 1e-7);
    EXPECT_NEAR(survey.location_of(201, "Latitude"), -(37 + 57 / 60.0 + 3.72030 / 3600), 1e-7);

    // Today is 2024-05-20 14:30: the readings of the survey year 1987 step 10 minutes from
    // 1 January 14:40, in file order.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const int minutes = 14 * 60 + 40 + 10 * i;
        const double expected = core::make_day_number({1987, 1, 1}, {minutes / 60, minutes % 60, 0, 0});
        EXPECT_NEAR(survey.reading(201 + i, "ReadingTime"), expected, 1e-8);
    }
}

// A short line never takes values from the line before: what it lacks is missing, and a line
// without its northing cannot be placed, so it is refused and named, and the run goes on.
TEST(XyzImport, ShortLinesLackValuesAndUnplaceableLinesAreRefused)
{
    XyzSurvey survey;
    survey.copy_fixture("SHORT.XYZ");
    const std::vector<std::string> stale_before = survey.stale_derived_values();
    XyzMapping mapping;
    mapping.columns = {1, 2, 3, 4, 0, 5, 0, 0, 0, 0, 0, 0};
    survey.dialog.script.push_back(mapping);
    EXPECT_EQ(survey.run_xyz(XyzKind::xyz_data, {"SHORT.XYZ"}), core::status::partly_done);
    EXPECT_EQ(survey.host.messages.back(),
              "Import complete " + survey.now_text() + "\n1 line was refused: the log lists them and why.");
    EXPECT_THAT(survey.log.text(), HasSubstr("Line 4 refused: it gives no northing\n"));
    EXPECT_THAT(survey.log.text(),
                HasSubstr("Number of new readings : 3\n"
                          "Number of fields the lines do not have, stored as missing values : 5\n"
                          "Number of lines refused, without a station, easting or northing : 1\n"));
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber = 7103"), 0);
    EXPECT_EQ(survey.location_of(7101, "Elevation"), 400);
    EXPECT_EQ(survey.reading(7101, "Bouguer"), -10);
    EXPECT_EQ(survey.location_of(7102, "Elevation"), -99999) << "not 7101's elevation";
    EXPECT_EQ(survey.reading(7102, "Bouguer"), -99999) << "not 7101's Bouguer";
    EXPECT_EQ(survey.location_of(7102, "Easting"), 745500);
    EXPECT_EQ(survey.location_of(7104, "Elevation"), 402);
    for (const std::string& stale : survey.stale_derived_values())
        EXPECT_THAT(stale_before, testing::Contains(stale)) << "the import left no value stale";
}

// Two stations on either side of the equator share the key (it ignores signs) but are 200 m
// apart: each keeps its own location, position and elevation.
TEST(XyzImport, MirroredStationsAreTwoLocations)
{
    XyzSurvey survey;
    survey.copy_fixture("EQUATOR.XYZ");
    survey.dialog.script.push_back(XyzMapping {});
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"EQUATOR.XYZ"}), core::status::success) << survey.log.text();
    EXPECT_THAT(survey.log.text(), HasSubstr("Number of new locations : 2\n"));
    EXPECT_NE(survey.location_of(1, "LocationID"), survey.location_of(2, "LocationID"));
    EXPECT_EQ(survey.location_of(1, "Elevation"), 10);
    EXPECT_EQ(survey.location_of(2, "Elevation"), 20);
    // 100 m from the equator is 100 / 0.9996 / 110574 degrees of latitude (the meridian arc at the
    // equator is 110,574 m a degree), north and south.
    EXPECT_NEAR(survey.location_of(1, "Latitude"), 100 / 0.9996 / 110574.3, 1e-7);
    EXPECT_NEAR(survey.location_of(2, "Latitude"), -100 / 0.9996 / 110574.3, 1e-7);
    EXPECT_EQ(survey.location_of(1, "Northing"), 10000100);
    EXPECT_EQ(survey.location_of(2, "Northing"), 9999900);
}

// A file name in Latin-1 (here "STN\xe9.XYZ") is stored as UTF-8, never as invalid UTF-8.
TEST(XyzImport, AFileNameThatIsNotUtf8IsStoredAsUtf8)
{
    XyzSurvey survey;
    survey.copy_fixture("STN1.XYZ", "STN\xe9.XYZ");
    survey.dialog.script.push_back(stn1_mapping());
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN\xe9.XYZ"}), core::status::success) << survey.log.text();
    EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'STN\xc3\xa9.XYZ'"), 1);
    EXPECT_THAT(survey.log.text(),
                HasSubstr("The file name STN\xc3\xa9.XYZ is not UTF-8: it was read as Latin-1 and is stored so\n"));
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber IN (" + stn1_stations + ")"), 5);
}

TEST(XyzImport, BlankAndCommaSeparatedFilesWithLfAndCrlfImportAlike)
{
    XyzSurvey blank;
    blank.copy_fixture("STN1.XYZ");
    blank.dialog.script.push_back(stn1_mapping());
    ASSERT_EQ(blank.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), 0);
    XyzSurvey comma;
    comma.copy_fixture("STN1.CSV");
    comma.dialog.script.push_back(stn1_mapping());
    ASSERT_EQ(comma.run_xyz(XyzKind::xyz_data, {"STN1.CSV"}), 0);
    // The same file with tabs between the fields and a line of tabs for the blank line.
    XyzSurvey tabbed;
    std::string text = import_testing::fixture_text("STN1.XYZ");
    for (size_t at = 0; (at = text.find(' ', at)) != std::string::npos;)
        text[at] = '\t';
    text.replace(text.find("\n\n"), 2, "\n\t\t\n");
    tabbed.write("STN1.XYZ", text);
    tabbed.dialog.script.push_back(stn1_mapping());
    ASSERT_EQ(tabbed.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), 0) << tabbed.log.text();
    const std::string rows = blank.dump(stn1_stations);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 5);
    EXPECT_EQ(comma.dump(stn1_stations), rows);
    EXPECT_EQ(tabbed.dump(stn1_stations), rows);
    EXPECT_THAT(comma.log.text(), HasSubstr("Number of fields that are not numbers, stored as missing values : 2\n"));
}

TEST(XyzImport, WithoutTheUnknownBaseStationNothingIsRead)
{
    XyzSurvey survey(false);
    survey.copy_fixture("STN1.XYZ");
    survey.dialog.script.push_back(stn1_mapping());
    const long long readings = survey.count("[D:Readings]");
    EXPECT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), core::status::failure);
    const std::string text = "The dummy base station for this xyz data could not be located in the database.\n"
                             "You need to create a dummy base station with the name \"Unknown\" before this data "
                             "can be imported";
    EXPECT_THAT(survey.host.messages, ElementsAre(text));
    EXPECT_EQ(survey.log.text(), text + "\n\n");
    EXPECT_TRUE(survey.dialog.shown.empty());
    EXPECT_EQ(survey.count("[D:Readings]"), readings);
    EXPECT_EQ(survey.count("[M:Valid] WHERE SerialNo = -1"), 0);
    survey.dialog.script.clear();
}

TEST(XyzImport, ReloadYesReplacesNoSkipsCancelStopsAndTheDummyMeterIsMadeOnce)
{
    XyzSurvey survey;
    survey.copy_fixture("STN1.XYZ");
    survey.copy_fixture("STN1.CSV", "OTHER.XYZ");
    survey.dialog.script.push_back(stn1_mapping());
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), 0);
    const long long locations = survey.count("[D:Location]");
    const double file_id = survey.number("SELECT ID FROM [D:SourceFiles] WHERE FileName = 'STN1.XYZ'");
    const double first_id = survey.reading(201, "ReadingID");

    // Yes: the readings are deleted and made again; the locations and the file's ID stay.
    survey.host.answer_yes_no_cancel(core::Answer::yes);
    survey.dialog.script.push_back(stn1_mapping());
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), 0);
    EXPECT_THAT(survey.host.events,
                testing::Contains("yes_no_cancel: There is already data for the file STN1.XYZin the database. Do you "
                                  "wish to reload the data file?\n(Note the previous data will be deleted if you "
                                  "continue) -> yes"));
    EXPECT_THAT(survey.log.text(),
                HasSubstr("Deleting existsing data for this file from the database\n"
                          "Current xyz data file name updated in list\n"
                          "Processing the data file\n"
                          "Finished loading gravity data from : STN1.XYZ\n"
                          "Number of new locations : 0\n"
                          "Number of new readings : 5\n"));
    EXPECT_THAT(survey.log.text(), testing::Not(HasSubstr("Dummy meter")));
    EXPECT_EQ(survey.count("[D:Location]"), locations);
    EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = " + std::to_string(static_cast<int>(file_id))), 5);
    EXPECT_NE(survey.reading(201, "ReadingID"), first_id);
    EXPECT_EQ(survey.count("[M:Valid] WHERE SerialNo = -1"), 1);

    // No skips the file, Cancel ends the run: the file before it stays imported.
    survey.host.answer_yes_no_cancel(core::Answer::no);
    survey.dialog.script.push_back(stn1_mapping());
    EXPECT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), 0);
    EXPECT_THAT(survey.log.text(), HasSubstr("Import of STN1.XYZ skipped\n\n"));
    EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = " + std::to_string(static_cast<int>(file_id))), 5);

    // OTHER.XYZ holds the same stations at the same places: nothing is added for it.
    survey.host.answer_yes_no_cancel(core::Answer::cancel);
    survey.dialog.script.push_back(stn1_mapping());
    survey.dialog.script.push_back(stn1_mapping());
    EXPECT_EQ(survey.run_xyz(XyzKind::xyz_data, {"OTHER.XYZ", "STN1.XYZ"}), core::status::stopped);
    EXPECT_THAT(survey.log.text(),
                HasSubstr("Finished loading gravity data from : OTHER.XYZ\n"
                          "Number of new locations : 0\n"
                          "Number of new readings : 0\n"));
    EXPECT_THAT(survey.log.text(),
                HasSubstr("Import of XYZ data cancelled by user\n\n"
                          "Finished loading data from all files\n"));
    EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'OTHER.XYZ'"), 1);
    EXPECT_EQ(survey.count("[D:Readings] WHERE FileNameID = " + std::to_string(static_cast<int>(file_id))), 5);
    EXPECT_EQ(survey.count("[D:Location]"), locations);
}

TEST(XyzImport, ColumnMappedTwiceGoesToTheFirstVariable)
{
    XyzSurvey survey;
    survey.copy_fixture("STN1.XYZ");
    XyzMapping mapping = stn1_mapping();
    // Bouguer before free air, near zone before far zone and levelling factor before variable
    // density in the order of the variables.
    mapping.column(XyzVariable::free_air) = 6;
    mapping.column(XyzVariable::near_zone) = 7;
    mapping.column(XyzVariable::far_zone) = 7;
    mapping.column(XyzVariable::variable_density) = 8;
    survey.dialog.script.push_back(mapping);
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), 0);
    EXPECT_NEAR(survey.reading(201, "Bouguer"), 12.40, 1e-6);
    // The free air the file did not give is computed from its absolute gravity, never taken from
    // the Bouguer column.
    EXPECT_NE(survey.reading(201, "FreeAir"), -99999);
    EXPECT_GT(std::abs(survey.reading(201, "FreeAir") - 12.40), 1.0);
    EXPECT_NEAR(survey.location_of(201, "NearZone"), 40.10, 1e-6);
    EXPECT_EQ(survey.location_of(201, "FarZone"), 0);
    EXPECT_NEAR(survey.reading(201, "LevellingFactor"), 0.30, 1e-6);
    EXPECT_NEAR(survey.location_of(201, "VariableDensity"), 2.67, 1e-6);
    // "-" of 203 is counted once, as the near zone's field.
    EXPECT_THAT(survey.log.text(), HasSubstr("stored as missing values : 2\n"));
}

TEST(XyzImport, WithoutLevellingColumnNothingIsLevelled)
{
    XyzSurvey survey;
    survey.copy_fixture("STN1.XYZ");
    XyzMapping mapping = stn1_mapping();
    mapping.column(XyzVariable::levelling_factor) = 0;
    survey.dialog.script.push_back(mapping);
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), 0);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber IN (" + stn1_stations +
                           ") AND IsLevelled = False AND LevellingFactor = 0"),
              5);
    EXPECT_NEAR(survey.reading(202, "LevelledBouguer"), 12.60, 1e-6);
}

TEST(XyzImport, CancelInTheMappingDialogSkipsOnlyThatFile)
{
    XyzSurvey survey;
    survey.copy_fixture("STN1.XYZ");
    survey.copy_fixture("STN1.CSV");
    survey.dialog.script.push_back(std::nullopt);
    survey.dialog.script.push_back(stn1_mapping());
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ", "STN1.CSV"}), 0);
    EXPECT_THAT(survey.dialog.shown, ElementsAre("STN1.XYZ", "STN1.CSV"));
    EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'STN1.XYZ'"), 0);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber IN (" + stn1_stations + ")"), 5);
    EXPECT_THAT(survey.log.text(),
                HasSubstr("Loading gravity data from : STN1.XYZ\n\n"
                          "Finished loading gravity data from : STN1.XYZ\n"
                          "Number of new locations : 0\n"));
}

TEST(XyzImport, BadFilesAreReportedAndSkipped)
{
    XyzSurvey survey;
    survey.write("TINY.XYZ", "1 2 3 4 5\n6 7 8 9 10\n11 12 13\n"); // 31 bytes
    survey.copy_fixture("STN1.XYZ");
    survey.dialog.script.push_back(stn1_mapping());
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"GONE.XYZ", "TINY.XYZ", "STN1.XYZ"}), 0);
    const std::string folder = survey.folder.path().string();
    EXPECT_THAT(survey.host.messages,
                ElementsAre("The data file " + folder + "/GONE.XYZ does not exist",
                            "The data file " + folder + "/TINY.XYZ does contain any data",
                            "Import complete " + survey.now_text()));
    EXPECT_THAT(survey.dialog.shown, ElementsAre("STN1.XYZ"));
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber IN (" + stn1_stations + ")"), 5);
}

TEST(XyzImport, AnErrorRollsBackOnlyTheFileBeingRead)
{
    XyzSurvey survey;
    survey.copy_fixture("STN1.XYZ");
    std::string text = import_testing::fixture_text("STN1.CSV");
    for (size_t at = text.find("\r\n20"); at != std::string::npos; at = text.find("\r\n20", at + 1))
        text.replace(at, 4, "\r\n30");
    text.replace(text.find("\r\n305,"), 6, "\r\n9999999999,");
    survey.write("BAD.XYZ", text);
    survey.dialog.script.push_back(stn1_mapping());
    survey.dialog.script.push_back(stn1_mapping());
    // STN1.XYZ is imported, then BAD.XYZ (stations 301 to 304 where STN1.XYZ's stand) fails at
    // its last line: its file row and four readings are undone. STN1.XYZ stays: partly done.
    EXPECT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ", "BAD.XYZ"}), core::status::partly_done);
    const std::string message = "Error reading data for Station from the line: \n9999999999,275741.297,5796489.777,"
                                "445.0,979902.00,-99999,41.00,0.50\nThe station number \"9999999999\" is not a "
                                "whole number of 32 bits";
    EXPECT_THAT(survey.host.messages, testing::ElementsAre(message, "Imported before the failure: STN1.XYZ."))
        << "the files committed are named";
    EXPECT_THAT(survey.log.text(), testing::EndsWith(message + "\n\n"));
    EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'BAD.XYZ'"), 0);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber BETWEEN 300 AND 399"), 0);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber IN (" + stn1_stations + ")"), 5);
}

// A recalculation after the files that fails (here the averaged Bouguer, refused as a full disk
// refuses it) leaves the imported data in place but ends without "Import complete": the run is
// partly done and the message and the log name the stale values.
TEST(XyzImport, AFailedRecalculationAfterTheFilesIsReportedAsPartlyDone)
{
    XyzSurvey survey;
    survey.copy_fixture("STN1.XYZ");
    survey.database().execute_native("CREATE TEMP TRIGGER full BEFORE UPDATE OF Bouguer ON main.[D:Location] BEGIN "
                                     "SELECT RAISE(ABORT, 'database or disk is full'); END");
    survey.dialog.script.push_back(stn1_mapping());
    EXPECT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), core::status::partly_done);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber IN (" + stn1_stations + ")"), 5) << "the data stays";
    ASSERT_FALSE(survey.host.messages.empty());
    const std::string stale = "The data has been imported, but these values could not be recalculated and are stale: "
                              "averaged Bouguer. Recalculate them from the Database menu (quoravel-cli recalc).";
    EXPECT_EQ(survey.host.messages.back(), stale);
    EXPECT_THAT(survey.log.text(), testing::EndsWith(stale + "\n\n"));
    for (const std::string& message : survey.host.messages)
        EXPECT_EQ(message.find("Import complete"), std::string::npos);
}

TEST(XyzImport, SetUpFailuresStopBeforeAnyFileIsRead)
{
    struct Case
    {
        int survey_year;
        int coordinate_system;
        const char* message;
    } cases[] = {
        {1900, 1,
         "An error occurred while setting up the data import: The survey year 1900 is not a whole number "
         "from 1901 to 9999"},
        {10000, 1,
         "An error occurred while setting up the data import: The survey year 10000 is not a whole number "
         "from 1901 to 9999"},
        {1987, 99, "An error occurred while setting up the data import: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        XyzSurvey survey;
        survey.copy_fixture("STN1.XYZ");
        const long long readings = survey.count("[D:Readings]");
        EXPECT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}, c.survey_year, c.coordinate_system),
                  core::status::failure);
        ASSERT_EQ(survey.host.messages.size(), 1U);
        EXPECT_THAT(survey.host.messages[0], testing::StartsWith(c.message));
        // The projection's failure is described after the prefix; the year's text is whole.
        if (c.coordinate_system == 99) {
            EXPECT_GT(survey.host.messages[0].size(), std::string(c.message).size());
        } else {
            EXPECT_EQ(survey.host.messages[0], c.message);
        }
        EXPECT_TRUE(survey.dialog.shown.empty());
        EXPECT_EQ(survey.count("[D:Readings]"), readings);
        EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'STN1.XYZ'"), 0);
    }
}

TEST(XyzImport, LinesBeforeTheFirstDataLineArePassedOver)
{
    XyzSurvey survey;
    survey.copy_fixture("STN1.XYZ");
    XyzMapping mapping = stn1_mapping();
    mapping.first_data_line = 4; // line 3 holds station 201
    survey.dialog.script.push_back(mapping);
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), 0);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber = 201"), 0);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber IN (" + stn1_stations + ")"), 4);
}

TEST(XyzImport, ProgressEveryThirtySecondDataLine)
{
    XyzSurvey survey;
    // A 22-byte names line and 100 data lines of 30 bytes: 3022 bytes. After data line 32 the
    // reader stands at byte 22 + 32 x 30 = 982 (32.5 %), after 64 at 1942 (64.3 %), after 96
    // at 2902 (96.0 %).
    std::string text = "STATION X Y ELEV GRAV\n";
    for (int i = 0; i < 100; ++i)
        text += std::to_string(1000 + i) + " " + std::to_string(273000 + 10 * i) + " 5796489.777 441.5\n";
    ASSERT_EQ(text.size(), 3022U);
    survey.write("RAMP.XYZ", text);
    survey.dialog.script.push_back(XyzMapping {});
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"RAMP.XYZ"}), 0);
    // The bar is hidden and set to 0 for the file, then moves with the data lines (the
    // recalculations after the file drive it on their own).
    const std::vector<int>& values = survey.host.progress_values;
    ASSERT_GE(values.size(), 5U);
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 5),
              (std::vector<int> {core::Host::progress_hidden, 0, 32, 64, 96}));
    EXPECT_EQ(values.back(), core::Host::progress_hidden);
    EXPECT_GE(survey.host.pumps, 4);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber BETWEEN 1000 AND 1099"), 100);
}

TEST(XyzImport, BinaryFilesAndLongLines)
{
    XyzSurvey survey;
    std::string binary(4096, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 151 + 7) % 256);
    survey.write("BINARY.XYZ", binary);
    // Fields beyond the highest mapped column are not read, however many there are.
    std::string long_line = "NAMES\n301 273741.297 5796489.777 441.5";
    while (long_line.size() < 100000)
        long_line += " 9.5";
    survey.write("LONG.XYZ", long_line + "\n");
    survey.dialog.script.push_back(XyzMapping {});
    EXPECT_EQ(survey.run_xyz(XyzKind::xyz_data, {"LONG.XYZ"}), 0);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber = 301"), 1);

    survey.dialog.script.push_back(XyzMapping {});
    const long long readings = survey.count("[D:Readings]");
    EXPECT_EQ(survey.run_xyz(XyzKind::xyz_data, {"BINARY.XYZ"}), core::status::failure);
    EXPECT_THAT(survey.host.messages.back(), testing::StartsWith("Error reading data for Station from the line: "));
    EXPECT_EQ(survey.count("[D:Readings]"), readings);
    EXPECT_EQ(survey.count("[D:SourceFiles] WHERE FileName = 'BINARY.XYZ'"), 0);
}

TEST(XyzImport, AReloadThatFailsKeepsTheFilesOldReadings)
{
    XyzSurvey survey;
    survey.copy_fixture("STN1.XYZ");
    survey.dialog.script.push_back(stn1_mapping());
    ASSERT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), 0);
    const std::string before = survey.dump(stn1_stations);

    // The file again, now with a last line whose station is no number: Yes deletes the old
    // readings, the error undoes the deletion with the rest.
    std::string text = import_testing::fixture_text("STN1.XYZ");
    text.replace(text.find("\n205 "), 5, "\nX205 ");
    survey.write("STN1.XYZ", text);
    survey.dialog.script.push_back(stn1_mapping());
    survey.host.answer_yes_no_cancel(core::Answer::yes);
    EXPECT_EQ(survey.run_xyz(XyzKind::xyz_data, {"STN1.XYZ"}), core::status::failure);
    EXPECT_THAT(survey.host.messages.back(),
                testing::StartsWith("Error reading data for Station from the line: \nX205 "));
    EXPECT_EQ(survey.dump(stn1_stations), before);
}

} // namespace
