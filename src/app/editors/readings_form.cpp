// Form_readings: the header, the three tabs of Tab_readings and the location boxes of the
// current reading.
#include "app/editors/record_form.h"
#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabWidget>

namespace app {

ReadingsForm::ReadingsForm(db::Session& session, core::Host& host, const std::string& source, QWidget* parent)
    : RecordForm(session, host, editors::RecordEditorKind::readings, source, parent)
{
    setObjectName(QStringLiteral("Form_readings"));
    setWindowTitle(QStringLiteral("Readings"));
    // These five boxes are read-only and unbound; row_shown fills them on every move, from the
    // meter lookup and the reading's location.
    meter_ = read_only_box(this, "Text_meter");
    easting_ = read_only_box(this, "Text_easting");
    northing_ = read_only_box(this, "Text_northing");
    longitude_ = read_only_box(this, "Text_longitude");
    latitude_ = read_only_box(this, "Text_latitude");

    // The meter's name box and the bound MeterID box share one row, with the name shown beside the
    // ID.
    auto* meter = new QWidget(this);
    auto* meter_layout = new QHBoxLayout(meter);
    meter_layout->setContentsMargins(0, 0, 0, 0);
    meter_layout->addWidget(meter_);
    meter_layout->addWidget(bound_box("MeterID"));
    auto* left = new QFormLayout;
    add_row(left, "File Name", name_box("FileNameID"));
    add_row(left, "Meter", meter);
    add_row(left, "Reading Time", bound_box("ReadingTime"));
    left->addRow(QString(), bound_check("Use", "Use Reading"));
    auto* right = new QFormLayout;
    add_row(right, "Operator", name_box("Operator"));
    add_row(right, "Source", name_box("Source"));
    add_row(right, "BaseStation", name_box("BaseStation"));
    // Passing true also marks the column read-only in the model, so the reading's ID is never
    // written from this box.
    add_row(right, "Reading ID", bound_box("ReadingID", true));
    auto* header = new QHBoxLayout;
    header->addLayout(left);
    header->addLayout(right);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("Tab_readings"));
    // The lambda adds a page to Tab_readings and returns that page's form layout, so the tabs
    // appear in the order the lambda is called: Location, Quality Control, Data Values.
    const auto tab = [this, tabs](const char* caption) {
        auto* page = new QWidget(tabs);
        tabs->addTab(page, QString::fromLatin1(caption));
        return new QFormLayout(page);
    };
    QFormLayout* location = tab("Location");
    add_row(location, "Station Number", bound_box("StationNumber"));
    add_row(location, "Repeat Of", bound_box("RepeatOf", true));
    add_row(location, "Duplicate Of", bound_box("DuplicateOf", true));
    // The table-qualified name picks the readings table's LocationID; object_name drops the table
    // part, so the box is still named Text_LocationID.
    add_row(location, "LocationID", bound_box("[D:Readings].LocationID", true));
    add_row(location, "Grid Number", bound_box("GridNumber"));
    add_row(location, "Line Number", bound_box("LineNumber"));
    // These are the unbound boxes built above, filled from the location that the reading's
    // LocationID points to rather than from fields of this source.
    add_row(location, "Easting", easting_);
    add_row(location, "Northing", northing_);
    add_row(location, "Longitude", longitude_);
    add_row(location, "Latitude", latitude_);
    add_row(location, "Complete Bouguer", bound_box("CompleteBouguer", true));
    QFormLayout* quality = tab("Quality Control");
    // Each quality-control field name doubles as its row caption.
    for (const char* field : {"SD", "Error", "Tiltx", "Tilty", "Temp", "ETC", "Dur", "Rej"})
        add_row(quality, field, bound_box(field));
    quality->addRow(QString(), bound_check("TiltCorrected", "Tilt Corrected"));
    QFormLayout* values = tab("Data Values");
    const struct
    {
        const char* caption;
        const char* field;
        bool read_only;
    } value_rows[] = {
        {"Reading", "Reading", false},
        {"Gravity", "Grav", false},
        {"Tide Correction", "TideC", false},
        {"Absolute Gravity", "AbsG", false},
        {"Free Air", "FreeAir", false},
        {"Bouguer Density", "[D:Readings].BouguerDensity", false},
        {"Bouguer", "[D:Readings].Bouguer", false},
        {"Levelling Factor", "LevellingFactor", false},
        {"Levelled Bouguer", "LevelledBouguer", true},
    };
    // Levelled Bouguer is the only value row marked read-only, so it alone is never written back.
    for (const auto& row : value_rows)
        add_row(values, row.caption, bound_box(row.field, row.read_only));

    // The header sits above the tab control, with the buttons and bar added beneath by
    // finish_layout.
    auto* fields = new QVBoxLayout;
    fields->addLayout(header);
    fields->addWidget(tabs);
    finish_layout(fields);
    resize(620, 520);
    // start comes last so the first row reaches row_shown after all five unbound boxes exist.
    start();
}

void ReadingsForm::row_shown(int row)
{
    // Values are read from the model at the shown row, not from the boxes, so unsaved typing does
    // not affect the lookups.
    const auto value = [this, row](const char* field) { return model_->value(row, model_->column(field)); };
    // The meter's name is looked up from MeterID in the session's meter names.
    meter_->setText(qt_text(editors::lookup_name(session_.names.meters, value("MeterID"))));
    // All four location boxes come from one lookup of the reading's LocationID.
    const editors::LocationBoxes boxes = editors::reading_location_boxes(session_, value("[D:Readings].LocationID"));
    easting_->setText(qt_text(boxes.easting));
    northing_->setText(qt_text(boxes.northing));
    longitude_->setText(qt_text(boxes.longitude));
    latitude_->setText(qt_text(boxes.latitude));
}

} // namespace app
