// The demo survey reduces cleanly: every file forms loops, and the reduction recovers the
// field its readings were built from, meter heights and repeated station numbers included.
#include "db/engine/recordset.h"
#include "db/open_database.h"
#include "demo_survey.h"
#include "derived/bouguer.h"
#include "geosoft/reduction.h"
#include "support/fake_host.h"
#include "support/fake_shell.h"
#include "support/reference_tables.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(DemoSurvey, ReducesToTheFieldItWasBuiltFrom)
{
    testing_support::ReferenceTables tables;
    const std::string path = tables.folder.file("Demo.mdb");
    build_demo_survey(path, tables.connection);
    db::Session session;
    testing_support::FakeHost host;
    testing_support::FakeShell shell;
    db::open_database_file(session, host, shell, db::OpenMode::survey, path);
    ASSERT_EQ(session.open_status, 0) << testing::PrintToString(host.messages);

    geosoft::ReductionContext context {session, tables.connection, host, {}};
    geosoft::reduce_all_files(context);
    const auto folder = std::filesystem::path(tables.folder.path()) / "Demo reductions";
    EXPECT_EQ(host.messages,
              std::vector<std::string> {"Gravity reductions: 3 data files reduced, 0 with problems.\n"
                                        "The loop databases, the station lists and Gravity_Formulas "
                                        "are in the folder\n" +
                                        folder.string()});
    EXPECT_TRUE(std::filesystem::exists(folder / "DEMO03_loop8.gdb"));
    EXPECT_EQ(derived::recalc_levelled_bouguer(session, host), 0);
    EXPECT_EQ(derived::recalc_averaged_bouguer(session, host), 0);

    auto readings = session.database->open_recordset(
        "SELECT * FROM [D:Readings] INNER JOIN [D:Location] ON [D:Readings].LocationID = [D:Location].LocationID "
        "WHERE StationNumber > 0 AND StationNumber <> 9999",
        db::RecordsetType::snapshot);
    ASSERT_EQ(readings->record_count(), 288);
    double worst = 0;
    for (; !readings->eof(); readings->move_next()) {
        const double elevation = readings->value("Elevation").as_double();
        // The reduction's slab is 2.6 g/cc; the demo field's is demo_density.
        const double expected =
            demo_anomaly(readings->value("Easting").as_double(), readings->value("Northing").as_double()) +
            0.0419088 * (demo_density - 2.6) * elevation;
        worst = std::max(worst, std::abs(readings->value("[D:Readings].Bouguer").as_double() - expected));
    }
    EXPECT_LT(worst, 0.001) << "mGal";
}

} // namespace
