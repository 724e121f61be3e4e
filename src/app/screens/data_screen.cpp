// The data-editing buttons. Each opens its editor once that editor exists; "Done" goes back.
#include "app/screens/data_screen.h"

#include "app/parts/screen_parts.h"

#include <QVBoxLayout>

namespace app {

DataScreen::DataScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame_modify_data"));
    auto* done = make_button(this, "Command_done_data", "Done");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_caption(this, "Label_Frame_modify_data", "Modify Data Tables"));
    layout->addWidget(make_button(this, "Command_file_parameters", "Modify File Parameters"));
    layout->addWidget(make_button(this, "Command_readings", "Modify Readings"));
    layout->addWidget(make_button(this, "Command_locations", "Modify Locations"));
    layout->addStretch();
    layout->addWidget(done, 0, Qt::AlignRight);
    connect(done, &QPushButton::clicked, this, &DataScreen::done_clicked);
}

} // namespace app
