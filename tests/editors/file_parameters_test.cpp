// The file parameters editor: what a file shows, the checks in their order, the decisions
// about writes and recalculations, set-based writes reaching every reading of the file, the
// re-reduction after a change of base station, and the deletion of a file's data.
#include "editor_fixture.h"
#include "editors/file_parameters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using editors::FileList;
using editors_testing::EditorSurvey;

constexpr int sample_file = 1; // LOOP01.DAT of the sample survey, six readings

// Builds what the form shows right after loading: the same seven list IDs and the factor text.
// Saving it back therefore changes nothing.
editors::ShownFile shown_as_loaded(const editors::LoadedFile& loaded)
{
    return {loaded.ids, loaded.level_factor_text()};
}

// Selects an ID in one list, using the FileList value as the index into the seven IDs (base
// station 0 through licence 6, as in the check-order cases).
void set(editors::ShownFile& shown, FileList list, int id)
{
    shown.ids[static_cast<size_t>(list)] = id;
}

TEST(FileParameters, LoadsTheFirstFieldReadingsValuesAndShowsVariousForTwoFactors)
{
    EditorSurvey survey;
    // All six readings get 0.25, and then the one at station 104 gets 0.75, giving two distinct
    // factors.
    survey.database().execute("UPDATE [D:Readings] SET LevellingFactor = 0.25 WHERE FileNameID = 1");
    survey.database().execute("UPDATE [D:Readings] SET LevellingFactor = 0.75 WHERE StationNumber = 104");
    editors::LoadedFile loaded;
    ASSERT_EQ(editors::load_file_parameters(survey.session, survey.host, sample_file, loaded), 0);
    EXPECT_EQ(loaded.file_name, "LOOP01.DAT");
    EXPECT_EQ(loaded.reading_count, 6);
    EXPECT_TRUE(loaded.has_field_readings);
    EXPECT_EQ(loaded.meter, "417");
    EXPECT_EQ(loaded.date, "12-Mar-2024");
    EXPECT_EQ(loaded.ids, (editors::FileListIds {1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(loaded.factors, (std::vector<double> {0.25, 0.75}));
    // More than one distinct factor is shown as "Various" instead of a number.
    EXPECT_EQ(loaded.level_factor_text(), "Various");

    // Saving with "Various" and the lists unchanged writes nothing and runs nothing.
    ASSERT_EQ(editors::save_file_record(survey.context, loaded, shown_as_loaded(loaded)), 0);
    // No host event at all. Saving "Various" back leaves each reading's own factor, as the counts
    // below confirm: five at 0.25 and one at 0.75.
    EXPECT_TRUE(survey.host.events.empty()) << testing::PrintToString(survey.host.events);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE LevellingFactor = 0.75"), 1);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE LevellingFactor = 0.25"), 5);
}

TEST(FileParameters, OneFactorShowsItAndAFileWithoutFieldReadingsSelectsNothing)
{
    EditorSurvey survey;
    survey.database().execute("UPDATE [D:Readings] SET LevellingFactor = 1.5 WHERE FileNameID = 1");
    editors::LoadedFile loaded;
    ASSERT_EQ(editors::load_file_parameters(survey.session, survey.host, sample_file, loaded), 0);
    // A single factor is shown with three decimals, so 1.5 becomes "1.500".
    EXPECT_EQ(loaded.level_factor_text(), "1.500");

    survey.database().execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('EMPTY.DAT')");
    // File 2 is the new EMPTY.DAT, which has no readings. The load still succeeds: every list ID
    // is -1 (nothing selected), the factor shows as "0.000", and meter and date stay empty.
    ASSERT_EQ(editors::load_file_parameters(survey.session, survey.host, 2, loaded), 0);
    EXPECT_FALSE(loaded.has_field_readings);
    EXPECT_EQ(loaded.reading_count, 0);
    EXPECT_EQ(loaded.level_factor_text(), "0.000");
    EXPECT_EQ(loaded.ids, (editors::FileListIds {-1, -1, -1, -1, -1, -1, -1}));
    EXPECT_TRUE(loaded.meter.empty());
    EXPECT_TRUE(loaded.date.empty());
}

TEST(FileParameters, TheChecksStopAtTheFirstFailureInTheirOrder)
{
    const struct
    {
        const char* name;
        int missing; // list without a selection, -1 for none
        const char* factor;
        const char* message;
    } cases[] = {
        {"base station first", 0, "", "No base station has been selected"},
        {"operator", 1, "1", "No operator has been selected"},
        {"source", 2, "1", "No source has been selected"},
        {"country", 3, "1", "No country has been selected"},
        {"map", 4, "1", "No map has been selected"},
        {"coordinate system", 5, "1", "No coordsys has been selected"},
        {"licence", 6, "1", "No licence has been selected"},
        {"blank factor", -1, "  ", "The levelling factor is not valid"},
        {"text factor", -1, "abc", "The levelling factor is not valid"},
        {"number", -1, " 0.5 ", ""},
        {"various", -1, "Various", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Every list starts selected with the row's factor; one list is then cleared to -1 when
        // the case names one.
        editors::ShownFile shown {{1, 1, 1, 1, 1, 1, 1}, row.factor};
        if (row.missing >= 0)
            shown.ids[static_cast<size_t>(row.missing)] = -1;
        // check_file_values returns the first failing message, or "" when everything passes. In
        // the base station case the factor is also blank, yet only the base station is reported,
        // so the lists are checked before the factor. " 0.5 " passes with its spaces, and
        // "Various" is accepted as it is.
        EXPECT_EQ(editors::check_file_values(shown), row.message);
    }
}

TEST(FileParameters, EachChangeCallsForItsOwnWritesAndRecalculations)
{
    editors::LoadedFile loaded;
    // A loaded file with every list on ID 1 and factor 0.1. Each case either moves one list to ID
    // 2 or types another factor.
    loaded.ids = {1, 1, 1, 1, 1, 1, 1};
    loaded.levelling_factor = 0.1F;
    const struct
    {
        const char* name;
        int list; // changed list, -1 for none
        const char* factor;
        bool readings, locations, geographic, reduce, chain;
    } cases[] = {
        {"nothing", -1, "0.1", false, false, false, false, false},
        {"the shown factor with another zero", -1, "0.1000", false, false, false, false, false},
        {"a digit beyond the shown precision", -1, "0.1004", true, false, false, false, true},
        {"factor", -1, "0.5", true, false, false, false, true},
        {"base station", 0, "0.1", true, false, false, true, true},
        {"operator", 1, "0.1", true, false, false, false, false},
        {"source", 2, "0.1", true, false, false, false, false},
        {"country", 3, "0.1", false, true, false, false, false},
        {"map", 4, "0.1", false, true, false, false, false},
        {"coordinate system", 5, "0.1", false, true, true, false, true},
        {"licence", 6, "0.1", false, true, false, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        editors::ShownFile shown {loaded.ids, row.factor};
        if (row.list >= 0)
            shown.ids[static_cast<size_t>(row.list)] = 2;
        // "0.1000" parses to the loaded 0.1 and is no change, while "0.1004" is a new factor even
        // though both would show as 0.100. Base station, operator, source and factor are written
        // to the readings; country, map, coordinate system and licence are written to the
        // locations. Only a base station change re-reduces the file, only a coordinate system
        // change recalculates geographic coordinates, and the chain runs for factor, base station
        // and coordinate system changes.
        const auto changes = editors::file_changes(loaded, shown);
        EXPECT_EQ(changes.readings_written(), row.readings);
        EXPECT_EQ(changes.locations_written(), row.locations);
        EXPECT_EQ(changes.recalc_geographic(), row.geographic);
        EXPECT_EQ(changes.reduce_file(), row.reduce);
        EXPECT_EQ(changes.recalc_chain(), row.chain);
        // any() is true exactly when something is written to the readings or the locations.
        EXPECT_EQ(changes.any(), row.readings || row.locations);
    }
}

TEST(FileParameters, AFactorTypedOverVariousReachesEveryReadingAndTheLevelledBouguer)
{
    EditorSurvey survey;
    editors::LoadedFile loaded;
    ASSERT_EQ(editors::load_file_parameters(survey.session, survey.host, sample_file, loaded), 0);
    ASSERT_TRUE(loaded.various()); // the sample readings carry 2, 0.5, -99999 and 0
    auto shown = shown_as_loaded(loaded);
    // A number typed over "Various" replaces the differing factors.
    shown.level_factor_text = "0.5";
    ASSERT_EQ(editors::save_file_record(survey.context, loaded, shown), 0)
        << testing::PrintToString(survey.host.messages);
    // Field readings are those with a positive station number other than 9999, the number the loop
    // files give to base visits.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID = 1 AND LevellingFactor = 0.5 AND "
                            "StationNumber > 0 AND StationNumber <> 9999"),
              survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID = 1 AND StationNumber > 0 AND "
                            "StationNumber <> 9999"))
        << "every field reading";
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID = 1 AND LevellingFactor = 0.5 AND "
                            "(StationNumber < 0 OR StationNumber = 9999)"),
              0)
        << "base readings carry no levelled value and keep their factor";
    // Levelled Bouguer is the raw Bouguer plus the factor where the Bouguer has a value, at the
    // field readings; base readings carry none.
    auto rows = survey.database().open_recordset("SELECT Bouguer, LevelledBouguer, StationNumber FROM [D:Readings]",
                                                 db::RecordsetType::snapshot);
    for (; !rows->eof(); rows->move_next()) {
        const double bouguer = rows->value(0).as_double();
        const int station = rows->value(2).as_int();
        const bool field = station > 0 && station != 9999;
        // -99999 marks a missing value. A field reading with Bouguer -99999 keeps -99999 as its
        // levelled value, and base readings hold -99999 too. A field Bouguer of 12.3, for example,
        // gives a levelled value of 12.8.
        EXPECT_NEAR(rows->value(1).as_double(), bouguer == -99999 || !field ? -99999 : bouguer + 0.5, 1e-9)
            << bouguer << " at station " << station;
    }
}

TEST(FileParameters, ALicenceOnlyChangeWritesTheLocationsAndRecalculatesNothing)
{
    EditorSurvey survey;
    // The new licence takes ID 2, next to the sample's licence 1.
    survey.database().execute("INSERT INTO [LookUp:Licences] (LName) VALUES ('EL 6000')");
    // Values that no reduction computes. Finding them on all six readings afterwards shows that no
    // recalculation rewrote those rows.
    survey.database().execute("UPDATE [D:Readings] SET LevelledBouguer = 777, RepeatOf = 4242");
    editors::LoadedFile loaded;
    ASSERT_EQ(editors::load_file_parameters(survey.session, survey.host, sample_file, loaded), 0);
    auto shown = shown_as_loaded(loaded);
    set(shown, FileList::licence, 2);
    ASSERT_EQ(editors::save_file_record(survey.context, loaded, shown), 0)
        << testing::PrintToString(survey.host.messages);
    // The licence reaches all three locations that the file's readings use.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Location] WHERE LicenceID = 2"), 3);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE LevelledBouguer = 777 AND RepeatOf = 4242"), 6)
        << "no recalculation ran";
}

TEST(FileParameters, ABaseStationChangeReducesTheFileBeforeTheRecalculations)
{
    EditorSurvey survey;
    // A five-visit loop is reduced once to record its field values before the base station
    // changes.
    const int file = survey.add_loop_file("LOOPA");
    ASSERT_EQ(reduction::reduce_data_file(survey.context, "LOOPA"), 0) << testing::PrintToString(survey.host.messages);
    const auto gravity_before = survey.field_values(file, "AbsG");
    const auto free_air_before = survey.field_values(file, "FreeAir");
    ASSERT_EQ(gravity_before.size(), 3U);
    // A second base at the same place with 0.8 mGal more absolute gravity.
    const int heavier = survey.add_base_station("Heavier base", 0.8);

    editors::LoadedFile loaded;
    ASSERT_EQ(editors::load_file_parameters(survey.session, survey.host, file, loaded), 0);
    auto shown = shown_as_loaded(loaded);
    set(shown, FileList::base_station, heavier);
    ASSERT_EQ(editors::save_file_record(survey.context, loaded, shown), 0)
        << testing::PrintToString(survey.host.messages);
    EXPECT_EQ(survey.count_reductions("LOOPA"), 1);
    // All five readings of the loop, base visits included, now refer to the new base.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID = " + std::to_string(file) +
                            " AND BaseStation = " + std::to_string(heavier)),
              5);
    // The same place, 0.8 mGal more at the base: every value of the loop is 0.8 mGal higher.
    const auto gravity = survey.field_values(file, "AbsG");
    const auto free_air = survey.field_values(file, "FreeAir");
    const auto bouguer = survey.field_values(file, "Bouguer");
    const auto levelled = survey.field_values(file, "LevelledBouguer");
    // Each field value rises by the base's 0.8 mGal. The loop was inserted with factor 0, so the
    // levelled Bouguer equals the Bouguer only if the chain ran on the re-reduced values.
    for (size_t i = 0; i < gravity.size(); ++i) {
        EXPECT_NEAR(gravity[i] - gravity_before[i], 0.8, 1e-6) << i;
        EXPECT_NEAR(free_air[i] - free_air_before[i], 0.8, 1e-6) << i;
        EXPECT_NEAR(levelled[i], bouguer[i], 1e-9) << "the chain ran after the reduction, factor 0";
    }
}

TEST(FileParameters, AFailedCheckWritesNothing)
{
    EditorSurvey survey;
    editors::LoadedFile loaded;
    ASSERT_EQ(editors::load_file_parameters(survey.session, survey.host, sample_file, loaded), 0);
    auto shown = shown_as_loaded(loaded);
    // A blank factor fails the check even though the licence also changed.
    shown.level_factor_text = "";
    set(shown, FileList::licence, 2);
    // The save returns -1 and shows the single message, and no location receives licence 2.
    EXPECT_EQ(editors::save_file_record(survey.context, loaded, shown), -1);
    EXPECT_EQ(survey.host.messages, (std::vector<std::string> {"The levelling factor is not valid"}));
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Location] WHERE LicenceID = 2"), 0);
}

TEST(FileParameters, DeletingAFileAsksAndRemovesItsReadingsAndItsOwnLocationsOnly)
{
    EditorSurvey survey;
    const int other = survey.add_loop_file("LOOPB"); // uses locations 1 to 3 as well
    // The new location takes ID 4 and is used only by a new reading of file 1. Locations 1 to 3
    // are shared with LOOPB.
    survey.database().execute("INSERT INTO [D:Location] (QuadVal_XY, Easting, Northing) VALUES ('ONLYFILE1', 1, 2)");
    survey.database().execute("INSERT INTO [D:Readings] (LocationID, FileNameID, StationNumber) VALUES (4, 1, 105)");
    survey.refresh();
    editors::LoadedFile loaded;
    ASSERT_EQ(editors::load_file_parameters(survey.session, survey.host, sample_file, loaded), 0);

    survey.host.answer_yes_no(false);
    // The scripted "no" makes delete_file_data return -2 and leaves all seven readings of file 1.
    EXPECT_EQ(editors::delete_file_data(survey.context, loaded), -2);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID = 1"), 7);

    survey.host.answer_yes_no(true);
    ASSERT_EQ(editors::delete_file_data(survey.context, loaded), 0) << testing::PrintToString(survey.host.messages);
    // events.front() is still the question from the first, declined call, recorded with its title
    // and the answer given.
    EXPECT_EQ(survey.host.events.front(),
              "yes_no: " + editors::delete_question("LOOP01.DAT") + " [Delete All Data For This File] -> no");
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID = 1"), 0);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:SourceFiles] WHERE ID = 1"), 0);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Location] WHERE LocationID = 4"), 0);
    // Only the three locations shared with LOOPB remain.
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Location]"), 3);
    EXPECT_EQ(survey.number("SELECT COUNT(*) FROM [D:Readings] WHERE FileNameID = " + std::to_string(other)), 5);
    // The deleted file's ID now reads back as an empty name from the reloaded lists.
    EXPECT_EQ(survey.session.names.files.name(1), "") << "the name lists were reloaded";
}

} // namespace
