// The gravity-correction import: near and far zone, variable density and Bouguer written to the
// location of the station's first reading, the levelling factor to every reading of the station
// in every file, unmatched lines counted and named in the log.
#include "core/dates.h"
#include "core/status.h"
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
// file (LOOP02.DAT) at location 3; 102 at location 1; 104 at location 3 (location 1: near zone 0.1, far
// zone 0.2); 777 without a location. No base station "Unknown" is needed.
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
        copy_fixture("CORR.DAT");
    }
    int run_corrections(const std::vector<int>& columns)
    {
        XyzMapping mapping;
        std::copy(columns.begin(), columns.end(), mapping.columns.begin());
        FixedDialog dialog(mapping);
        import::ImportContext context {session, tables.connection, host, log, clock};
        return import::import_xyz_data(context, XyzKind::gravity_corrections, {}, 0,
                                       {folder.path().string(), {"CORR.DAT"}}, dialog);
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
    EXPECT_EQ(survey.readings_with(101, 0.40), 2);
    EXPECT_EQ(survey.readings_with(104, -0.20), 1);
    EXPECT_EQ(survey.readings_with(102, -99999), 1);
    EXPECT_EQ(survey.count("[D:SourceFiles]"), files);
    EXPECT_EQ(survey.count("[M:Valid] WHERE SerialNo = -1"), 0);
    EXPECT_EQ(survey.log.text(),
              "Import started at " + core::format_general_date(survey.clock.now()) +
                  "\n\n"
                  "Loading gravity correction data from : CORR.DAT\n\n"
                  "Processing the data file\n"
                  "Station 101 : levelling factor written to 2 readings\n"
                  "Station 555 : no reading has this station number\n"
                  "Station 777 : the location of its reading is missing\n"
                  "Station 104 : levelling factor written to 1 reading\n"
                  "Finished loading corrections from : CORR.DAT\n"
                  "Number of locations read : 2\n"
                  "Number of unmatched locations : 2\n"
                  "Number of readings changed : 3\n\n"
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

TEST(XyzCorrections, LevellingFactorAloneChangesReadingsInEveryFileButNoLocation)
{
    CorrectionSurvey survey;
    ASSERT_EQ(survey.run_corrections({1, 2, 3, 4, 0, 0, 0, 0, 0, 9, 0, 0}), 0);
    EXPECT_EQ(survey.readings_with(101, 0.40), 2);
    EXPECT_EQ(survey.readings_with(104, -0.20), 1);
    EXPECT_NEAR(survey.location(1, "NearZone"), 0.1, 1e-9);
    EXPECT_NEAR(survey.location(1, "FarZone"), 0.2, 1e-9);
    EXPECT_EQ(survey.location(3, "NearZone"), 0);
}

} // namespace
