// The demo field database uploads into the demo survey and its readings, meter heights
// included, reduce to the field that generated them.
#include "core/dates.h"
#include "db/engine/recordset.h"
#include "db/open_database.h"
#include "demo_survey.h"
#include "derived/derived_check.h"
#include "derived/follow_ups.h"
#include "field/field.h"
#include "support/fake_host.h"
#include "support/fake_shell.h"
#include "support/reference_tables.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Builds the demo survey and its field database, opens both through open_database_file, validates
// and uploads the field files, and then compares every uploaded station reading with the anomaly
// the demo field was built from.
TEST(DemoField, UploadsAndReducesToTheFieldItWasBuiltFrom)
{
    testing_support::ReferenceTables tables;
    const std::string survey_path = tables.folder.file("Demo.mdb");
    const std::string field_path = tables.folder.file("DemoField.mdb");
    build_demo_survey(survey_path, tables.connection);
    build_demo_field_database(field_path, tables.connection);

    db::Session session;
    field::FieldLink link;
    // The field link is joined to the session before either open, in the same order the field-mode
    // open tests use.
    field::connect_field_database(link, session, tables.connection);
    testing_support::FakeHost host;
    testing_support::FakeShell shell;
    db::open_database_file(session, host, shell, db::OpenMode::survey, survey_path);
    // An open_status of 0 means the open succeeded; on failure the host's messages are printed to
    // show why.
    ASSERT_EQ(session.open_status, 0) << testing::PrintToString(host.messages);
    db::open_database_file(session, host, shell, db::OpenMode::field, field_path);
    ASSERT_EQ(session.open_status, 0) << testing::PrintToString(host.messages);
    ASSERT_TRUE(session.field_database_open);

    field::TextUploadView view;
    // The clock is fixed at 2024-04-02 09:00, so any date the upload stamps is the same on every
    // run.
    core::FixedClock clock(core::make_day_number({2024, 4, 2}, {9, 0, 0, 0}));
    field::FieldContext context {
        session, link, tables.connection, host, view, clock, field::field_file_names(*link.database), {}};
    // The demo field database holds exactly the files DEMO04 and DEMO05, and the readings query
    // below is limited to them.
    ASSERT_EQ(context.files, (std::vector<std::string> {"DEMO04", "DEMO05"}));
    ASSERT_EQ(field::validate_brackfell(context), 0) << view.report();
    // Queues a no for the upload's yes/no question; afterwards the message list must hold
    // upload_done and nothing else.
    host.answer_yes_no(false);
    ASSERT_EQ(field::upload_brackfell(context), 0) << testing::PrintToString(host.messages);
    EXPECT_EQ(host.messages, std::vector<std::string> {field::upload_done});

    // Joins each reading to its location, for Easting, Northing and Elevation, and to its source
    // file; only station numbers above 0 other than 9999 are kept, so base readings such as -1 are
    // left out.
    auto readings = session.database->open_recordset(
        "SELECT * FROM ([D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = [D:Location].LocationID) "
        "INNER JOIN [D:SourceFiles] ON [D:Readings].FileNameID = [D:SourceFiles].ID WHERE StationNumber > 0 AND "
        "StationNumber <> 9999 AND FileName IN ('DEMO04', 'DEMO05')",
        db::RecordsetType::snapshot);
    ASSERT_EQ(readings->record_count(), 96);
    double worst = 0;
    for (; !readings->eof(); readings->move_next()) {
        // A meter height above 0.19 on every reading shows that the heights were carried through
        // the upload and not left at zero.
        EXPECT_GT(readings->value("MeterHeight").as_double(), 0.19);
        const double elevation = readings->value("Elevation").as_double();
        // The field database has no densities: each uploaded reading gets 2.6 g/cc and its slab is
        // at that density; the demo field's is demo_density.
        EXPECT_EQ(readings->value("[D:Readings].BouguerDensity").as_double(), 2.6);
        // With a levelling factor of 0, the levelled anomaly must equal the plain Bouguer anomaly
        // exactly.
        EXPECT_EQ(readings->value("LevellingFactor").as_double(), 0.0);
        EXPECT_EQ(readings->value("LevelledBouguer").as_double(), readings->value("[D:Readings].Bouguer").as_double());
        // The uploaded anomaly uses a 2.6 slab where the field used demo_density, so the two
        // differ by the slab term 0.0419088 × Δρ × h; for example, Δρ = 0.1 at h = 100 m gives
        // 0.419 mGal.
        const double expected =
            demo_anomaly(readings->value("Easting").as_double(), readings->value("Northing").as_double()) +
            0.0419088 * (demo_density - 2.6) * elevation;
        worst = std::max(worst, std::abs(readings->value("[D:Readings].Bouguer").as_double() - expected));
    }
    // The worst absolute difference over all 96 readings must stay under 0.001 mGal.
    EXPECT_LT(worst, 0.001) << "mGal";
    readings.reset();
    const auto check = derived::check_derived_values(*session.database, tables.connection, host);
    EXPECT_TRUE(check.consistent()) << derived::describe(check);

    // A recalculation keeps every uploaded anomaly: they follow the one rule already.
    const auto bouguer_sum = [&] {
        // Sums every Bouguer value other than -99999, so a recalculation that changed any anomaly
        // would change the sum.
        return session.database
            ->open_recordset("SELECT SUM(Bouguer) FROM [D:Readings] WHERE Bouguer <> -99999",
                             db::RecordsetType::snapshot)
            ->value(0)
            .as_double();
    };
    const double before = bouguer_sum();
    // An empty result from the follow-up chain is required before the sums are compared.
    EXPECT_TRUE(derived::run_follow_ups(session, host, derived::bouguer_chain()).empty());
    EXPECT_EQ(bouguer_sum(), before);
    // After the recalculation, no station reading of the two uploaded files may be left at -99999.
    EXPECT_EQ(
        session.database
            ->open_recordset("SELECT COUNT(*) FROM [D:Readings] WHERE StationNumber > 0 AND StationNumber <> 9999 "
                             "AND Bouguer = -99999 AND FileNameID IN (SELECT ID FROM [D:SourceFiles] WHERE "
                             "FileName IN ('DEMO04', 'DEMO05'))",
                             db::RecordsetType::snapshot)
            ->value(0)
            .as_int(),
        0);
    // The field link is closed before the survey database.
    field::close_brackfell(link, session);
    db::close_gravity_database(session);
}

} // namespace
