// The coordinate system dialog.
#include "app/dialogs/coord_system_dialog.h"

#include "app/parts/qt_host.h"
#include "app/parts/screen_parts.h"
#include "db/engine/error.h"
#include "derived/geographic_coordinates.h"
#include "geodesy/connection.h"
#include "geodesy/projection_definitions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {
namespace {

QLineEdit* box(QWidget* parent, const QString& name)
{
    auto* made = new QLineEdit(parent);
    made->setObjectName(name);
    return made;
}

// Fills a combo box with the given entries and leaves none selected (index -1), so a list shows
// nothing until show_record or a choice selects a value.
QComboBox* list(QWidget* parent, const char* name, const std::vector<std::string>& items)
{
    auto* made = new QComboBox(parent);
    made->setObjectName(QString::fromLatin1(name));
    for (const auto& item : items)
        made->addItem(qt_text(item));
    made->setCurrentIndex(-1);
    return made;
}

// Selects the entry equal to the text ignoring case; none when there is none.
void select_text(QComboBox* combo, const std::string& text)
{
    // An empty text is not searched for and clears the selection directly; Qt::MatchFixedString
    // compares the whole entry without regard to case.
    combo->setCurrentIndex(text.empty() ? -1 : combo->findText(qt_text(text), Qt::MatchFixedString));
}

} // namespace

// The datum, projection and projection-type lists are filled from the connection's "datum",
// "transform" and "transform_parameters" keys. The local-transform list starts empty because its
// entries depend on the datum chosen.
CoordSystemDialog::CoordSystemDialog(db::Session& session, geodesy::Connection& connection, core::Host& host,
                                     QWidget* parent)
    : QDialog(parent)
    , session_(session)
    , connection_(connection)
    , host_(host)
    , record_(new QLabel(this))
    , system_name_(box(this, QStringLiteral("txtFields_1")))
    , datum_box_(box(this, QStringLiteral("txtFields_2")))
    , local_box_(box(this, QStringLiteral("txtFields_3")))
    , projection_box_(box(this, QStringLiteral("txtFields_4")))
    , datums_(list(this, "Combo_datum", editors::table_keys(connection, "datum")))
    , locals_(list(this, "Combo_local_datum", {}))
    , projections_(list(this, "Combo_projection_name", editors::table_keys(connection, "transform")))
    , types_(list(this, "Combo_Projection_Type", editors::table_keys(connection, "transform_parameters")))
    , type_box_(box(this, QStringLiteral("Text_projection_type")))
    , save_(dialog_button(this, "Command_save", "Save Edit"))
    , undo_(dialog_button(this, "Command_undo", "Undo Edit"))
{
    setObjectName(QStringLiteral("Form_coordsystem"));
    setWindowTitle(QStringLiteral("Define Coordinate System"));
    record_->setObjectName(QStringLiteral("Data_coordsys"));
    // The projection list is editable so that a name missing from the transform table can be
    // typed. NoInsert keeps typed text out of the entries, and shown_values reads the name from
    // the combo's text.
    projections_->setEditable(true);
    projections_->setInsertPolicy(QComboBox::NoInsert);
    // These boxes only mirror the value picked in the list beside them, so they are read-only.
    // They are written by show_record and the choose_ methods, and shown_values reads the datum,
    // local transform and type from them.
    for (QLineEdit* bound : {datum_box_, local_box_, projection_box_, type_box_})
        bound->setReadOnly(true);

    auto* grid = new QGridLayout;
    // Each row puts a label in column 0, its editor in column 1 and, where there is one, the
    // read-only mirror box in column 2. The system-name row has no mirror box.
    const struct
    {
        const char* label;
        QWidget* list;
        QWidget* bound;
    } rows[] = {
        {"Coordinate System", system_name_, nullptr},   {"Datum Name", datums_, datum_box_},
        {"Local Datum Transform", locals_, local_box_}, {"Projection Name", projections_, projection_box_},
        {"Projection Type", types_, type_box_},
    };
    int row = 0;
    for (const auto& each : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(each.label), this), row, 0);
        grid->addWidget(each.list, row, 1);
        if (each.bound != nullptr)
            grid->addWidget(each.bound, row, 2);
        ++row;
    }
    // Parameter rows follow the five fixed rows and start labelled P1, P2 and so on until
    // show_parameters puts in the method's names. Typing in any of them marks the projection as
    // edited, so save_edit also writes the projection definition.
    for (int i = 0; i < editors::parameter_count; ++i) {
        labels_[static_cast<size_t>(i)] = new QLabel(QStringLiteral("P%1").arg(i + 1), this);
        labels_[static_cast<size_t>(i)]->setObjectName(QStringLiteral("Label_param_%1").arg(i + 1));
        parameters_[static_cast<size_t>(i)] = box(this, QStringLiteral("Text_param_%1").arg(i + 1));
        grid->addWidget(labels_[static_cast<size_t>(i)], row + i, 0);
        grid->addWidget(parameters_[static_cast<size_t>(i)], row + i, 1);
        connect(parameters_[static_cast<size_t>(i)], &QLineEdit::textEdited, this, [this] {
            projection_edited_ = true;
            set_changed(true);
        });
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    auto* first = dialog_button(this, "Command_first", "|<");
    auto* previous = dialog_button(this, "Command_previous", "<");
    auto* next = dialog_button(this, "Command_next", ">");
    auto* last = dialog_button(this, "Command_last", ">|");
    auto* navigator = new QHBoxLayout;
    for (QWidget* each : {static_cast<QWidget*>(first), static_cast<QWidget*>(previous), static_cast<QWidget*>(record_),
                          static_cast<QWidget*>(next), static_cast<QWidget*>(last)})
        navigator->addWidget(each);
    auto* add = dialog_button(this, "Command_add", "Add");
    auto* remove = dialog_button(this, "Command_delete", "Delete");
    auto* close = dialog_button(this, "Command_close", "Close");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* each : {add, remove, save_, undo_})
        buttons->addWidget(each);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(navigator);
    layout->addLayout(buttons);
    resize(820, 520);

    // textEdited fires only on typing, not on setText, so filling the boxes in show_record never
    // counts as a change.
    connect(system_name_, &QLineEdit::textEdited, this, [this] { set_changed(true); });
    // activated fires only on a user choice, not on setCurrentIndex, so the choose_ handlers run
    // only for user choices.
    connect(datums_, &QComboBox::activated, this, [this] { choose_datum(datums_->currentText()); });
    connect(locals_, &QComboBox::activated, this, [this] {
        local_box_->setText(locals_->currentText());
        set_changed(true);
    });
    connect(projections_, &QComboBox::activated, this, [this] { choose_projection(projections_->currentText()); });
    // editTextChanged also fires on setEditText, clear and addItem, hence the loading_ guard. A
    // typed projection name counts as a projection edit.
    connect(projections_, &QComboBox::editTextChanged, this, [this] {
        if (loading_)
            return;
        projection_edited_ = true;
        set_changed(true);
    });
    connect(types_, &QComboBox::activated, this, [this] { choose_projection_type(types_->currentText()); });
    connect(first, &QPushButton::clicked, this, [this] { move_to(0); });
    // Previous is clamped at 0 here. Next and last rely on move_to clamping: with 3 records at
    // position 2, next asks for 3 and stays at 2.
    connect(previous, &QPushButton::clicked, this, [this] { move_to(std::max(position_ - 1, 0)); });
    connect(next, &QPushButton::clicked, this, [this] { move_to(position_ + 1); });
    connect(last, &QPushButton::clicked, this, [this] { move_to(record_count() - 1); });
    connect(add, &QPushButton::clicked, this, &CoordSystemDialog::add_record);
    connect(remove, &QPushButton::clicked, this, &CoordSystemDialog::delete_record);
    connect(save_, &QPushButton::clicked, this, &CoordSystemDialog::save_edit);
    connect(undo_, &QPushButton::clicked, this, &CoordSystemDialog::undo_edit);
    connect(close, &QPushButton::clicked, this, &CoordSystemDialog::close_dialog);

    // The reference projections are synchronised with the kept coord_sys and coord_param tables
    // before the IDs are read. A database error is reported through the host, and the dialog still
    // opens.
    try {
        geodesy::sync_reference_projections(connection_, host_, session_.tables[db::KeptTable::coord_sys],
                                            session_.tables[db::KeptTable::coord_param]);
    } catch (const db::Error& error) {
        host_.message("An error occurred while synchronising the projection definitions: " + error.description());
    }
    reload_ids();
    // With no records, position -1 shows a blank new record.
    position_ = ids_.empty() ? -1 : 0;
    show_record();
}

void CoordSystemDialog::reload_ids()
{
    // Cleared first, so a failed query leaves an empty list rather than the previous IDs. The IDs
    // are ascending, and a position is an index into that order.
    ids_.clear();
    try {
        auto rows = session_.database->open_recordset("SELECT ID FROM [LookUp:CoordSys] ORDER BY ID",
                                                      db::RecordsetType::snapshot);
        for (; !rows->eof(); rows->move_next())
            ids_.push_back(rows->value(0).as_int());
    } catch (const db::Error& error) {
        host_.message("An error occurred while reading the coordinate systems : " + error.description());
    }
}

// Returns false when there are no records, and also when unsaved changes fail to save; in that
// case the current record stays shown. std::clamp is safe here because the list is known to be
// non-empty, so the upper bound is at least 0.
bool CoordSystemDialog::move_to(int position)
{
    if (ids_.empty())
        return false;
    // For example, position 5 with 3 records becomes 2, and -1 becomes 0.
    position = std::clamp(position, 0, record_count() - 1); // at the end, the last record
    if (changed_ && !save_edit())
        return false;
    position_ = position;
    show_record();
    return true;
}

void CoordSystemDialog::show_record()
{
    // loading_ makes set_changed and the edit-text handler ignore the programmatic updates below.
    // loaded_ is reset first, so a new record or a failed load shows empty values.
    loading_ = true;
    loaded_ = editors::CoordSystem {};
    if (position_ >= 0 && position_ < record_count())
        if (const auto system = editors::load_coord_system(*session_.database, ids_[static_cast<size_t>(position_)]))
            loaded_ = *system;
    // The label is 1-based: position 0 shows "Record 1".
    record_->setText(position_ < 0 ? QStringLiteral("New record") : QStringLiteral("Record %1").arg(position_ + 1));
    system_name_->setText(qt_text(loaded_.system_name));
    datum_box_->setText(qt_text(loaded_.datum));
    local_box_->setText(qt_text(loaded_.local_transform));
    projection_box_->setText(qt_text(loaded_.projection.name));
    select_text(datums_, loaded_.datum);
    // The local-transform list holds only the current datum's transforms, so it must be refilled
    // before the stored local transform can be selected.
    fill_local_transforms(qt_text(loaded_.datum));
    select_text(locals_, loaded_.local_transform);
    select_text(projections_, loaded_.projection.name);
    // A stored projection name that is not in the transform list is put in the edit text, so it
    // still shows and is saved unchanged.
    if (projections_->currentIndex() < 0)
        projections_->setEditText(qt_text(loaded_.projection.name));
    select_text(types_, loaded_.projection.type);
    // This decides which parameter rows are visible for the stored type before their texts are
    // filled.
    show_parameters(qt_text(loaded_.projection.type));
    for (int i = 0; i < editors::parameter_count; ++i)
        parameters_[static_cast<size_t>(i)]->setText(qt_text(loaded_.projection.parameters[static_cast<size_t>(i)]));
    // loading_ is cleared before set_changed(false); otherwise that call would return early and
    // leave save and undo enabled.
    loading_ = false;
    projection_edited_ = false;
    set_changed(false);
}

void CoordSystemDialog::fill_local_transforms(const QString& datum)
{
    locals_->clear();
    for (const auto& name : editors::local_datum_transforms(connection_, datum.toStdString()))
        locals_->addItem(qt_text(name));
    locals_->setCurrentIndex(-1);
}

// A row is shown only where the method names a parameter for it. With no names for the method,
// every label is blanked and every row hidden. visible_parameters later reads this hidden state to
// decide which values are checked and saved.
void CoordSystemDialog::show_parameters(const QString& method)
{
    const auto names = editors::method_parameters(connection_, method.toStdString());
    for (int i = 0; i < editors::parameter_count; ++i) {
        const std::string name = names ? (*names)[static_cast<size_t>(i)] : std::string();
        labels_[static_cast<size_t>(i)]->setText(qt_text(name));
        labels_[static_cast<size_t>(i)]->setVisible(!name.empty());
        parameters_[static_cast<size_t>(i)]->setVisible(!name.empty());
    }
    type_box_->setText(method);
}

// Keeps the list, the mirror box and the local-transform entries in step with the chosen datum.
// The local-transform box keeps its text until a transform is picked.
void CoordSystemDialog::choose_datum(const QString& datum)
{
    select_text(datums_, datum.toStdString());
    datum_box_->setText(datum);
    fill_local_transforms(datum);
    set_changed(true);
}

void CoordSystemDialog::choose_projection(const QString& name)
{
    // The guard stops select_text's edit-text change from counting as a projection edit.
    // projection_edited_ is false because the values come from the stored transform record.
    loading_ = true;
    select_text(projections_, name.toStdString());
    projection_box_->setText(name);
    loading_ = false;
    projection_edited_ = false;
    // When the name has a transform record, its type and parameters replace the shown ones;
    // otherwise the current type and parameters stay.
    if (const auto record = editors::transform_record(connection_, name.toStdString())) {
        // findText here uses Qt's default exact, case-sensitive match, unlike select_text. A type
        // not found leaves no entry selected.
        types_->setCurrentIndex(types_->findText(qt_text(record->type)));
        show_parameters(qt_text(record->type));
        for (int i = 0; i < editors::parameter_count; ++i)
            parameters_[static_cast<size_t>(i)]->setText(qt_text(record->parameters[static_cast<size_t>(i)]));
    }
    set_changed(true);
}

void CoordSystemDialog::choose_projection_type(const QString& method)
{
    types_->setCurrentIndex(types_->findText(method));
    show_parameters(method);
    // A new type changes which parameters apply, so the projection counts as edited.
    projection_edited_ = true;
    set_changed(true);
}

void CoordSystemDialog::set_changed(bool changed)
{
    // While loading, the flag and the buttons are left untouched. Outside loading, save and undo
    // are enabled exactly when there are changes.
    if (loading_)
        return;
    changed_ = changed;
    save_->setEnabled(changed);
    undo_->setEnabled(changed);
}

std::array<bool, editors::parameter_count> CoordSystemDialog::visible_parameters() const
{
    std::array<bool, editors::parameter_count> visible {};
    // isHidden reflects setVisible calls even before the dialog is shown, whereas isVisible would
    // report false for every row then.
    for (int i = 0; i < editors::parameter_count; ++i)
        visible[static_cast<size_t>(i)] = !parameters_[static_cast<size_t>(i)]->isHidden();
    return visible;
}

editors::ParameterTexts CoordSystemDialog::parameter_labels() const
{
    editors::ParameterTexts labels;
    for (int i = 0; i < editors::parameter_count; ++i)
        labels[static_cast<size_t>(i)] = labels_[static_cast<size_t>(i)]->text().toStdString();
    return labels;
}

editors::CoordSystem CoordSystemDialog::shown_values() const
{
    // The projection name comes from the combo's text, whether typed or selected; only the
    // parameter texts are trimmed.
    editors::CoordSystem shown {system_name_->text().toStdString(),
                                datum_box_->text().toStdString(),
                                local_box_->text().toStdString(),
                                {projections_->currentText().toStdString(), type_box_->text().toStdString(), {}}};
    for (int i = 0; i < editors::parameter_count; ++i)
        shown.projection.parameters[static_cast<size_t>(i)] =
            parameters_[static_cast<size_t>(i)]->text().trimmed().toStdString();
    return shown;
}

bool CoordSystemDialog::save_edit()
{
    editors::CoordSystem shown = shown_values();
    const auto visible = visible_parameters();
    // Each step stops the save on a nonzero status and returns false, leaving the changes shown
    // and the changed flag set.
    if (editors::validate_projection(host_, shown, visible, parameter_labels()) != 0)
        return false;
    auto& database = *session_.database;
    if (editors::save_reference_projection(connection_, database, host_, loaded_, shown, visible) != 0)
        return false;
    // The second projection write runs only when the parameters, type or name were edited by hand,
    // not when a stored projection was merely chosen.
    if (projection_edited_ && editors::save_quoravel_projection(database, host_, shown, visible) != 0)
        return false;
    // -1 marks a new record for save_coord_system_row.
    int id = position_ < 0 ? -1 : ids_[static_cast<size_t>(position_)];
    const bool added = id < 0;
    if (editors::save_coord_system_row(session_, host_, id, shown) != 0)
        return false;
    // Stored longitudes, latitudes and location keys follow the system's projection and datum.
    if (!added && editors::geographic_depends(loaded_, shown) && host_.ask_yes_no(editors::recalc_question, "Quoravel"))
        derived::recalc_geographic_coordinates(session_, connection_, host_);
    reload_ids();
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    // The saved record is found again by id. If the id is not in the reloaded list, the first
    // record is shown instead, or a new record when the list is empty.
    position_ = found == ids_.end() ? (ids_.empty() ? -1 : 0) : static_cast<int>(found - ids_.begin());
    // The projection list is refilled because the save may have added a transform name. loading_
    // suppresses the edit-text handler during clear and addItem.
    loading_ = true;
    projections_->clear();
    for (const auto& name : editors::table_keys(connection_, "transform"))
        projections_->addItem(qt_text(name));
    loading_ = false;
    // Redisplays the stored values and clears the changed flag, so a successful save always leaves
    // a clean state.
    show_record();
    return true;
}

void CoordSystemDialog::undo_edit()
{
    // Undo redisplays the stored record. From a blank new record it moves to the first record when
    // one exists.
    if (position_ < 0 && !ids_.empty())
        position_ = 0;
    show_record();
}

void CoordSystemDialog::add_record()
{
    // Pending changes are saved first; a failed save cancels the add.
    if (changed_ && !save_edit())
        return;
    position_ = -1;
    show_record();
}

void CoordSystemDialog::delete_record()
{
    // Acts only on an existing record, and a nonzero status from the delete leaves everything as
    // it was.
    if (position_ < 0 || position_ >= record_count())
        return;
    if (editors::delete_coord_system(session_, host_, ids_[static_cast<size_t>(position_)]) != 0)
        return;
    reload_ids();
    // Stays at the same index, clamped to the new last record: deleting the third of 3 records at
    // position 2 shows position 1.
    position_ = ids_.empty() ? -1 : std::min(position_, record_count() - 1);
    show_record();
}

void CoordSystemDialog::close_dialog()
{
    // Writes the transform table and reopens the kept coord_sys table before accepting the dialog.
    geodesy::save_transform_table(connection_, host_);
    session_.tables.reopen(*session_.database, db::KeptTable::coord_sys);
    accept();
}

} // namespace app
