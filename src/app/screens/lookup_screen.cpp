// The lookup-table buttons. Each opens its editor once that editor exists; "Done" goes back.
#include "app/screens/lookup_screen.h"

#include "app/parts/screen_parts.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace app {

LookupScreen::LookupScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame_modify_lookup"));
    const QList<QPushButton*> editors {
        make_button(this, "Command_coordsys", "Coordinate Systems"),
        make_button(this, "Command_countries", "Countries"),
        make_button(this, "Command_licences", "Licences"),
        make_button(this, "Command_operators", "Operators"),
        make_button(this, "Command_sources", "Sources"),
        make_button(this, "Command_basestations", "Base Stations"),
        make_button(this, "Command_polygons", "Polygons"),
    };
    auto* grid = new QGridLayout;
    for (int i = 0; i < editors.size(); ++i)
        grid->addWidget(editors[i], i / 2, i % 2);
    auto* done = make_button(this, "Command_done_lookup", "Done");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_caption(this, "Label_Frame_modify_lookup", "Modify Lookup Tables"));
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(done, 0, Qt::AlignRight);
    connect(done, &QPushButton::clicked, this, &LookupScreen::done_clicked);
}

} // namespace app
