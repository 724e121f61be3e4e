// Form_location: the lookup names, the values, the longitude and latitude with their
// degrees-minutes-seconds boxes, and "Recalculate Geographic Coordinates".
#include "app/editors/record_form.h"
#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "geodesy/connection.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace app {
namespace {

// A decimal box with the read-only box that shows it in degrees, minutes and seconds.
QWidget* angle_pair(QWidget* parent, QLineEdit* decimal, const char* name, core::AngleMode mode)
{
    // The degrees-minutes-seconds box is never bound to a field; it is refreshed only by the
    // decimal box's textChanged signal, so it follows both row moves and typing in the decimal
    // box.
    auto* angle = new QLineEdit(parent);
    angle->setObjectName(QString::fromLatin1(name));
    angle->setReadOnly(true);
    QObject::connect(decimal, &QLineEdit::textChanged, angle, [angle, mode](const QString& text) {
        // When angle_box_text gives no text, the box keeps what it showed before; it is not
        // cleared.
        if (const auto shown = editors::angle_box_text(text.toStdString(), mode))
            angle->setText(qt_text(*shown));
    });
    // A margin-free holder lets the decimal box and its angle box sit in one form row as a single
    // field.
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(decimal);
    layout->addWidget(angle);
    return holder;
}

} // namespace

LocationForm::LocationForm(db::Session& session, geodesy::Connection& connection, core::Host& host,
                           const std::string& source, QWidget* parent)
    : RecordForm(session, host, editors::RecordEditorKind::locations, source, parent), connection_(connection)
{
    setObjectName(QStringLiteral("Form_location"));
    setWindowTitle(QStringLiteral("D:Location"));
    // The four coordinate boxes are kept as members because recalculate reads easting and northing
    // from them and writes longitude and latitude into them.
    easting_ = bound_box("Easting");
    northing_ = bound_box("Northing");
    longitude_ = bound_box("Longitude");
    latitude_ = bound_box("Latitude");

    auto* left = new QFormLayout;
    add_row(left, "Country", name_box("Country"));
    add_row(left, "Map", name_box("Map"));
    add_row(left, "Licence", name_box("LicenceID"));
    add_row(left, "Coord System", name_box("CoordinateSystem"));
    add_row(left, "Easting", easting_);
    add_row(left, "Northing", northing_);
    add_row(left, "Longitude", angle_pair(this, longitude_, "Text_longitude_dms", core::AngleMode::longitude));
    add_row(left, "Latitude", angle_pair(this, latitude_, "Text_latitude_dms", core::AngleMode::latitude));
    auto* recalc = dialog_button(this, "Command_recalc", "Recalculate Geographic Coordinates");
    // The button is disabled when the record source failed to open, since there is then no row to
    // recalculate.
    recalc->setEnabled(opened());
    connect(recalc, &QPushButton::clicked, this, &LocationForm::recalculate);
    left->addRow(QString(), recalc);
    auto* right = new QFormLayout;
    // Each caption and field pair becomes one bound box in the right-hand column, in the order
    // listed.
    const struct
    {
        const char* caption;
        const char* field;
    } value_rows[] = {
        {"Elevation", "Elevation"},
        {"Near Zone", "NearZone"},
        {"Far Zone", "FarZone"},
        {"Bouguer Density", "BouguerDensity"},
        {"Bouguer", "Bouguer"},
        {"Complete Bouguer", "CompleteBouguer"},
        {"Variable Density", "VariableDensity"},
        {"Variable Bouguer", "VariableDensityBouguer"},
    };
    for (const auto& row : value_rows)
        add_row(right, row.caption, bound_box(row.field));
    auto* fields = new QHBoxLayout;
    fields->addLayout(left);
    fields->addLayout(right);
    finish_layout(fields);
    resize(680, 360);
    // start runs only after every bound box exists, so the first row fills all of them.
    start();
}

void LocationForm::recalculate()
{
    // With no open source or no current row there is nothing to convert.
    const int row = mapper_ ? mapper_->currentIndex() : -1;
    if (row < 0)
        return;
    editors::GeographicTexts texts;
    // The coordinate system comes from the row as stored in the model, while easting and northing
    // come from the boxes and so include text typed but not yet written.
    const db::Value system = model_->value(row, model_->column("CoordinateSystem"));
    // Any non-zero result leaves both geographic boxes as they were.
    if (editors::recalculate_geographic_coordinates(session_, connection_, host_, system,
                                                    easting_->text().toStdString(), northing_->text().toStdString(),
                                                    texts) != 0)
        return;
    // Stored with the row at the next update or move.
    longitude_->setText(qt_text(texts.longitude));
    latitude_->setText(qt_text(texts.latitude));
}

} // namespace app
