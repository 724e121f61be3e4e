// The main buttons, grouped by what they work on. Captions and hints are the program's
// fixed texts; the two control arrays keep their index in the object name.
#include "app/screens/main_screen.h"

#include "app/parts/screen_parts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace app {

namespace {

QGroupBox* make_group(QWidget* parent, const QString& title, const QList<QPushButton*>& buttons)
{
    auto* group = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(group);
    for (QPushButton* button : buttons)
        layout->addWidget(button);
    layout->addStretch();
    return group;
}

} // namespace

MainScreen::MainScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame_main"));
    auto* statistics = make_button(this, "Command_statistics", "View Database Statistics",
                                   "Examine statistics and locations for data stored in the database");
    auto* query =
        make_button(this, "Command_query", "Query Database", "Select a subset of the data stored in the database");
    auto* duplicates = make_button(this, "Command_duplicates", "View Duplicate Readings",
                                   "View a list of duplicate readings stored in the database");
    auto* meters =
        make_button(this, "Command_meters", "View Meters", "View a list of the Meter configurations in the database");
    auto* lookup =
        make_button(this, "Command_lookup", "Modify LookUp Tables", "Modify the Lookup tables stored in the database");
    auto* modify =
        make_button(this, "Command_modify_data", "Modify Data", "Modify readings and locations stored in the database");
    auto* upload = make_button(this, "Command_brackfell_0", "Upload Brackfell Data",
                               "Import gravity data stored in a Brackfell database");
    auto* download = make_button(this, "Command_brackfell_1", "Download Tables to Brackfell",
                                 "Copy the current meter and lookup tables into a Brackfell database");
    auto* xyz = make_button(this, "Command_import_xyz_0", "Import XYZ Data",
                            "Import locations and gravity data from a text file");
    auto* reduced = make_button(this, "Command_import_xyz_1", "Import Reduced Data",
                                "Import locations and gravity data from a converted dump file");
    auto* corrections = make_button(this, "Command_import_xyz_2", "Import Gravity Corrections",
                                    "Import gravity corrections for readings already stored in the database");
    auto* done = make_button(this, "Command_done_main", "Done");

    auto* grid = new QGridLayout;
    grid->addWidget(make_group(this, "Database", {statistics, query, duplicates, meters}), 0, 0);
    grid->addWidget(make_group(this, "Maintenance", {lookup, modify}), 0, 1);
    grid->addWidget(make_group(this, "Brackfell", {upload, download}), 1, 0);
    grid->addWidget(make_group(this, "Text Files", {xyz, reduced, corrections}), 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addWidget(done, 0, Qt::AlignRight);

    connect(statistics, &QPushButton::clicked, this, &MainScreen::statistics_clicked);
    connect(query, &QPushButton::clicked, this, &MainScreen::query_clicked);
    connect(duplicates, &QPushButton::clicked, this, &MainScreen::duplicates_clicked);
    connect(meters, &QPushButton::clicked, this, &MainScreen::meters_clicked);
    connect(lookup, &QPushButton::clicked, this, &MainScreen::lookup_clicked);
    connect(modify, &QPushButton::clicked, this, &MainScreen::modify_data_clicked);
    connect(upload, &QPushButton::clicked, this, [this] { emit brackfell_clicked(0); });
    connect(download, &QPushButton::clicked, this, [this] { emit brackfell_clicked(1); });
    connect(xyz, &QPushButton::clicked, this, [this] { emit import_clicked(0); });
    connect(reduced, &QPushButton::clicked, this, [this] { emit import_clicked(1); });
    connect(corrections, &QPushButton::clicked, this, [this] { emit import_clicked(2); });
    connect(done, &QPushButton::clicked, this, &MainScreen::done_clicked);
}

} // namespace app
