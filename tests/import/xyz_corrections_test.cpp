// The gravity-correction import: each line finds its location by its own position (then the
// station's readings there), or, without a position, among the readings of one chosen data file;
// near and far zone, variable density and Bouguer go to that location, the levelling factor to
// the station's readings there; unmatched and ambiguous lines are counted and named in the log.
#include "core/dates.h"
#include "core/status.h"
#include "derived/geographic_coordinates.h"
#include "import/import.h"
#include "import_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using import::XyzKind;
using import::XyzMapping;
using import_testing::OpenSurvey;

class FixedDialog : public import::XyzColumnDialog
{
public:
    explicit FixedDialog(const XyzMapping& mapping) : mapping_(mapping) { }
    void choose_columns(const std::string&, XyzKind kind, XyzMapping& mapping) override
    {
        EXPECT_EQ(kind, XyzKind::gravity_corrections);
        mapping = mapping_;
    }

private:
    XyzMapping mapping_;
};

// The sample survey: station 101 at location 1 (levelling factor 0.5) and, added here, in another
// file (LOOP02.DAT) at location 3, 200 m north-east; 102 at location 1; 104 at location 3 (location 1:
// near zone 0.1, far zone 0.2); 777 without a location. The locations' positions are brought to
// those of their grid coordinates (MGA zone 55). No base station "Unknown" is needed.
struct CorrectionSurvey : OpenSurvey
{
    CorrectionSurvey()
    {
        import::reset_xyz_mapping();
        database().execute("INSERT INTO [D:SourceFiles] (FileName) VALUES ('LOOP02.DAT')");
        database().execute("INSERT INTO [D:Readings] (LocationID, StationNumber, ReadingTime, FileNameID, "
                           "LevellingFactor) SELECT 3, 101, CDATE('2024-04-01 09:00:00'), ID, 0 FROM [D:SourceFiles] "
                           "WHERE FileName = 'LOOP02.DAT'");
        database().execute("INSERT INTO [D:Readings] (LocationID, StationNumber, ReadingTime, FileNameID, "
                           "LevellingFactor) VALUES (NULL, 777, CDATE('2024-04-01 09:10:00'), 1, 0)");
        session.tables.close(db::KeptTable::readings);
        session.tables.open(database(), db::KeptTable::readings);
        EXPECT_EQ(derived::recalc_geographic_coordinates(session, tables.connection, host), 0);
        copy_fixture("CORR.DAT");
    }
    int run_corrections(const std::vector<int>& columns, int corrected_file = 0)
    {
        XyzMapping mapping;
        std::copy(columns.begin(), columns.end(), mapping.columns.begin());
        FixedDialog dialog(mapping);
        import::ImportContext context {session, tables.connection, host, log, clock};
        import::ImportSelections selections;
        selections.corrected_file = corrected_file;
        return import::import_xyz_data(context, XyzKind::gravity_corrections, selections, 0,
                                       {folder.path().string(), {"CORR.DAT"}}, dialog);
    }
    int file_id(const std::string& name)
    {
        return static_cast<int>(number("SELECT ID FROM [D:SourceFiles] WHERE FileName = '" + name + "'"));
    }
    double location(int id, const std::string& field)
    {
        return number("SELECT " + field + " FROM [D:Location] WHERE LocationID = " + std::to_string(id));
    }
    long long readings_with(int station, double levelling_factor)
    {
        return count("[D:Readings] WHERE StationNumber = " + std::to_string(station) + " AND ABS(LevellingFactor - " +
                     std::to_string(levelling_factor) + ") < 1e-9");
    }
};

TEST(XyzCorrections, EveryCorrectionColumnMapped)
{
    CorrectionSurvey survey;
    const long long files = survey.count("[D:SourceFiles]");
    // Station, easting, northing, elevation; near zone 5, far zone 6, levelling factor 9,
    // variable density 7, variable Bouguer 8.
    ASSERT_EQ(survey.run_corrections({1, 2, 3, 4, 0, 0, 0, 5, 6, 9, 7, 8}), core::status::success)
        << testing::PrintToString(survey.host.messages);
    struct Expected
    {
        int location;
        double near_zone, far_zone, variable_density, variable_bouguer;
    } rows[] = {{1, 0.25, 1.50, 2.55, 11.9}, {3, 0.35, 1.60, 2.60, 6.1}};
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.location);
        EXPECT_NEAR(survey.location(row.location, "NearZone"), row.near_zone, 1e-6);
        EXPECT_NEAR(survey.location(row.location, "FarZone"), row.far_zone, 1e-6);
        EXPECT_NEAR(survey.location(row.location, "VariableDensity"), row.variable_density, 1e-6);
        EXPECT_NEAR(survey.location(row.location, "VariableDensityBouguer"), row.variable_bouguer, 1e-6);
    }
    // Station 101 of LOOP02.DAT stands elsewhere: the line at location 1's position leaves it alone.
    EXPECT_EQ(survey.readings_with(101, 0.40), 1);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber = 101 AND LocationID = 1 AND LevellingFactor = 0.4"), 1);
    EXPECT_EQ(survey.readings_with(101, 0), 1);
    EXPECT_EQ(survey.readings_with(104, -0.20), 1);
    EXPECT_EQ(survey.readings_with(102, -99999), 1);
    EXPECT_EQ(survey.count("[D:SourceFiles]"), files);
    EXPECT_EQ(survey.count("[M:Valid] WHERE SerialNo = -1"), 0);
    EXPECT_EQ(survey.log.text(),
              "Import started at " + core::format_general_date(survey.clock.now()) +
                  "\n\n"
                  "Loading gravity correction data from : CORR.DAT\n\n"
                  "Processing the data file\n"
                  "Station 101 : levelling factor written to 1 reading\n"
                  "Station 555 : no reading has this station number\n"
                  "Station 777 : the location of its reading is missing\n"
                  "Station 104 : levelling factor written to 1 reading\n"
                  "Finished loading corrections from : CORR.DAT\n"
                  "Number of locations read : 2\n"
                  "Number of unmatched locations : 2\n"
                  "Number of readings changed : 2\n\n"
                  "Finished loading data from all files\n"
                  "Number of new locations : 0\n\n"
                  "Finished loading correction data from all files\n"
                  "Number of locations read : 2\n"
                  "Number of unmatched locations : 2\n\n");
    EXPECT_EQ(survey.host.messages.back(), "Import complete " + core::format_general_date(survey.clock.now()));
}

TEST(XyzCorrections, NearZoneWithoutFarZoneGivesFarZoneZero)
{
    CorrectionSurvey survey;
    const double variable_density = survey.location(1, "VariableDensity");
    ASSERT_EQ(survey.run_corrections({1, 2, 3, 4, 0, 0, 0, 5, 0, 0, 0, 0}), 0);
    EXPECT_NEAR(survey.location(1, "NearZone"), 0.25, 1e-6);
    EXPECT_EQ(survey.location(1, "FarZone"), 0);
    EXPECT_EQ(survey.location(1, "VariableDensity"), variable_density);
    EXPECT_EQ(survey.readings_with(101, 0.5), 1);
    EXPECT_THAT(survey.log.text(), testing::Not(testing::HasSubstr("levelling factor written")));
}

TEST(XyzCorrections, LevellingFactorAloneChangesOnlyTheReadingsAtTheLinesPosition)
{
    CorrectionSurvey survey;
    ASSERT_EQ(survey.run_corrections({1, 2, 3, 4, 0, 0, 0, 0, 0, 9, 0, 0}), 0);
    EXPECT_EQ(survey.readings_with(101, 0.40), 1) << "not station 101 of LOOP02.DAT, 200 m away";
    EXPECT_EQ(survey.readings_with(104, -0.20), 1);
    EXPECT_NEAR(survey.location(1, "NearZone"), 0.1, 1e-9);
    EXPECT_NEAR(survey.location(1, "FarZone"), 0.2, 1e-9);
    EXPECT_EQ(survey.location(3, "NearZone"), 0);
}

// A line whose position is not where any reading of its station stands changes nothing.
TEST(XyzCorrections, ALineAwayFromItsStationsReadingsIsUnmatched)
{
    CorrectionSurvey survey;
    survey.write("CORR.DAT", "STATION X Y LF\n101 763100 5831100 0.40\n104 753300 5831300 -0.20\n");
    ASSERT_EQ(survey.run_corrections({1, 2, 3, 0, 0, 0, 0, 0, 0, 4, 0, 0}), 0);
    EXPECT_THAT(survey.log.text(),
                testing::HasSubstr("Station 101 : no reading of this station number is at the line's position\n"));
    EXPECT_THAT(survey.log.text(),
                testing::HasSubstr("Number of locations read : 1\n"
                                   "Number of unmatched locations : 1\n"));
    EXPECT_EQ(survey.readings_with(101, 0.40), 0);
    EXPECT_EQ(survey.readings_with(104, -0.20), 1);
}

// A file without easting and northing applies to the data file the user names, never to every
// file; a station at two places of that file is refused rather than written to both.
TEST(XyzCorrections, WithoutAPositionOnlyTheChosenDataFile)
{
    CorrectionSurvey survey;
    survey.write("CORR.DAT", "STATION LEVELLING_FACTOR\n101 0.40\n104 -0.20\n");
    const std::vector<int> columns = {1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0};

    EXPECT_EQ(survey.run_corrections(columns), core::status::partly_done);
    EXPECT_THAT(survey.host.messages,
                testing::Contains("The correction file CORR.DAT has no easting and northing columns, so its stations "
                                  "cannot be placed: choose the data file it corrects (--file on the command line)"));
    EXPECT_EQ(survey.readings_with(101, 0.40) + survey.readings_with(104, -0.20), 0) << "nothing written";

    EXPECT_EQ(survey.run_corrections(columns, survey.file_id("LOOP02.DAT")), 0);
    EXPECT_EQ(survey.count("[D:Readings] WHERE StationNumber = 101 AND LocationID = 3 AND LevellingFactor = 0.4"), 1);
    EXPECT_EQ(survey.readings_with(101, 0.40), 1) << "station 101 of LOOP01.DAT keeps its factor";
    EXPECT_THAT(survey.log.text(),
                testing::HasSubstr("Station 104 : no reading of the chosen data file has this station number\n"));
    EXPECT_EQ(survey.readings_with(104, -0.20), 0);

    // Station 104 of LOOP01.DAT read again at location 2: two places, and the line cannot tell which.
    survey.database().execute("INSERT INTO [D:Readings] (LocationID, StationNumber, ReadingTime, FileNameID, "
                              "LevellingFactor) VALUES (2, 104, CDATE('2024-03-12 11:00:00'), 1, 0)");
    EXPECT_EQ(survey.run_corrections(columns, 1), core::status::partly_done);
    EXPECT_THAT(survey.log.text(),
                testing::HasSubstr("Station 104 : refused: its readings are at 2 places and the line has no easting "
                                   "and northing to tell them apart\n"));
    EXPECT_THAT(survey.log.text(),
                testing::HasSubstr("Number of lines refused, their station at more than one place : 1\n"));
    EXPECT_EQ(survey.readings_with(104, -0.20), 0);
    EXPECT_EQ(survey.readings_with(101, 0.40), 2) << "LOOP01.DAT's 101 now too";
}

} // namespace
