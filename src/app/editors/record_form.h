// The record-at-a-time editors over a record source: RecordForm holds what Form_readings and
// Form_location share (the data control with its "Record: n" bar, bound boxes, name boxes whose
// drop-down lists write at once, "&Delete", "&Refresh", "&Update", "&Close", the data error
// message and the note of what was changed); ReadingsForm and LocationForm lay out their fields.
// The record sources, names, projection and follow-up are the editors library's.
#pragma once

#include "app/editors/recordset_model.h"
#include "core/host.h"
#include "db/session.h"
#include "editors/record_editors.h"
#include "editors/record_follow_up.h"
#include "geodesy/connection.h"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace app {

class RecordForm : public QDialog
{
    Q_OBJECT

public:
    // False when the record source could not be opened (its message has been shown).
    bool opened() const { return model_ != nullptr; }
    const editors::RecordEdits& edits() const { return edits_; }
    RecordsetModel* model() { return model_.get(); }
    RecordMapper* mapper() { return mapper_; }
    NavigationBar* navigation() { return navigation_; }
    QString record_caption() const;

    // The buttons' work, also for tests and the screenshot tool.
    void delete_record();
    void refresh_records();
    void update_record();
    // Chooses an ID in the drop-down list of a lookup field, as a click on its entry does.
    void choose_lookup(const char* field, int id);
    // Shows the drop-down list of a lookup field, as a click on its name box does.
    void show_lookup_list(const char* field);

protected:
    RecordForm(db::Session& session, core::Host& host, editors::RecordEditorKind kind, const std::string& source,
               QWidget* parent);

    // A box bound to a field (object name "Text_" + the bare field name); read-only boxes are
    // never written. Nothing is bound when the source lacks the field (the box stays disabled).
    QLineEdit* bound_box(const char* field, bool read_only = false);
    QCheckBox* bound_check(const char* field, const char* caption);
    // The name box of a lookup field, with its hidden ID box and drop-down list.
    QWidget* name_box(const char* field);
    // Adds "caption" and the widget to a form layout.
    static void add_row(QFormLayout* layout, const char* caption, QWidget* widget);
    // The buttons and the bar at the bottom; called by the subclass after its fields.
    void finish_layout(QLayout* fields);
    // Shows the first row (the subclass's boxes exist by then).
    void start();
    // After every move: the subclass fills its unbound boxes.
    virtual void row_shown(int row);

    db::Session& session_;
    core::Host& host_;
    editors::RecordEditorKind kind_;
    std::unique_ptr<RecordsetModel> model_;
    RecordMapper* mapper_ = nullptr;
    NavigationBar* navigation_ = nullptr;
    editors::RecordEdits edits_;

private:
    struct Lookup
    {
        editors::LookupField field;
        int column = -1;
        QLineEdit* name = nullptr;
        QComboBox* list = nullptr;
    };
    Lookup* lookup(const char* field);
    void show_row(int row);
    void hide_lists();
    void engine_error(const QString& message);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::vector<Lookup> lookups_;
    bool deleting_ = false;
};

// Form_readings ("Readings"): the header and the tab control Tab_readings with the tabs
// "Location", "Quality Control" and "Data Values".
class ReadingsForm : public RecordForm
{
    Q_OBJECT

public:
    ReadingsForm(db::Session& session, core::Host& host, const std::string& source, QWidget* parent = nullptr);

private:
    void row_shown(int row) override;

    QLineEdit* meter_ = nullptr;
    QLineEdit* easting_ = nullptr;
    QLineEdit* northing_ = nullptr;
    QLineEdit* longitude_ = nullptr;
    QLineEdit* latitude_ = nullptr;
};

// Form_location ("D:Location"): the lookup names, the values, the longitude and latitude with
// their degrees-minutes-seconds boxes, and "Recalculate Geographic Coordinates".
class LocationForm : public RecordForm
{
    Q_OBJECT

public:
    LocationForm(db::Session& session, geodesy::Connection& connection, core::Host& host, const std::string& source,
                 QWidget* parent = nullptr);

    void recalculate();

private:
    geodesy::Connection& connection_;
    QLineEdit* easting_ = nullptr;
    QLineEdit* northing_ = nullptr;
    QLineEdit* longitude_ = nullptr;
    QLineEdit* latitude_ = nullptr;
};

} // namespace app
