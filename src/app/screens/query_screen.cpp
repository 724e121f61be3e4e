// The query screen's controls, their invalidation of the built query, and the calls into the
// query and polygons libraries.
#include "app/screens/query_screen.h"

#include "app/parts/polygon_chart.h"
#include "app/parts/screen_parts.h"
#include "db/engine/error.h"
#include "db/lookup_names.h"
#include "polygons/polygon_store.h"
#include "query/query_run.h"
#include "query/saved_queries.h"

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {
namespace {

// The parent takes the check box into Qt's parent-child tree and deletes it with itself; the
// object name gives the control an identity that does not depend on its caption.
QCheckBox* make_check(QWidget* parent, const char* name, const char* caption)
{
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The text defaults to empty; the polygon tab's buffer box is the only caller here that passes a
// starting value ("50").
QLineEdit* make_text(QWidget* parent, const char* name, const QString& text = {})
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QComboBox* make_list(QWidget* parent, const char* name)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    // Gives every list a width of at least 24 characters; the "Report On" list lowers this to 10
    // afterwards.
    list->setMinimumContentsLength(24);
    return list;
}

// Builds a flat, two-column list of polygon names and their numbers. The name column stretches,
// and the last-section stretch is turned off so that the "Number" column does not take the spare
// width. Root decoration is off because the items are never nested.
QTreeWidget* make_polygon_list(QWidget* parent, const char* name, const char* caption)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setHeaderLabels({QString::fromLatin1(caption), QStringLiteral("Number")});
    list->setRootIsDecorated(false);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    return list;
}

// Converts the box's text to a std::string through QString::toStdString, which gives UTF-8.
std::string text_of(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

// The tick state is always copied. The selection is copied only when an entry is current and
// carries item data. After fill_list, the index is -1, so `selected` stays empty until the user
// picks an entry.
query::ListCriterion list_criterion(const QCheckBox* box, const QComboBox* list)
{
    query::ListCriterion criterion;
    criterion.checked = box->isChecked();
    if (list->currentIndex() >= 0 && list->currentData().isValid())
        criterion.selected = list->currentData().toInt();
    return criterion;
}

// Entries that carry item_data keep it as the item's data, which list_criterion later reads as the
// selected id. Entries without it get text only. The list ends with nothing selected, so a choice
// from an earlier filling never carries over.
void fill_list(QComboBox* list, const std::vector<db::ComboEntry>& entries)
{
    list->clear();
    for (const db::ComboEntry& entry : entries) {
        if (entry.item_data)
            list->addItem(QString::fromStdString(entry.text), *entry.item_data);
        else
            list->addItem(QString::fromStdString(entry.text));
    }
    list->setCurrentIndex(-1);
}

// findData returns -1 for an id that is not in the list. An unknown id therefore clears the
// selection, exactly as a missing id does.
void select_id(QComboBox* list, const std::optional<int>& id)
{
    list->setCurrentIndex(id ? list->findData(*id) : -1);
}

} // namespace

// The tab builders run before anything else here because each one creates its criterion controls,
// stores them in members, and connects them to invalidate through watch.
QueryScreen::QueryScreen(QWidget* parent) : QWidget(parent), tabs_(new QTabWidget(this))
{
    setObjectName(QStringLiteral("Frame_query_database"));
    tabs_->setObjectName(QStringLiteral("SSTab_query"));
    tabs_->addTab(build_date_tab(), QStringLiteral("Date and Station"));
    tabs_->addTab(build_source_tab(), QStringLiteral("Source"));
    tabs_->addTab(build_location_tab(), QStringLiteral("Location"));
    tabs_->addTab(build_polygon_tab(), QStringLiteral("Polygons"));

    query_name_ = make_list(this, "Combo_query_name");
    // The list is editable so that a new name can be typed for save_query.
    query_name_->setEditable(true);
    matches_ = make_text(this, "Text_num_matches");
    // The box is filled only by show_matches and emptied by invalidate.
    matches_->setReadOnly(true);
    report_on_ = make_list(this, "Combo_query_table");
    report_on_->setMinimumContentsLength(10);
    report_on_->addItems({QStringLiteral("Locations"), QStringLiteral("Readings")});
    // Starts with no selection, so read_form reports -1 until the user chooses a table.
    report_on_->setCurrentIndex(-1);
    watch(report_on_);

    auto* run = make_button(this, "Command_run_query", "Run Query", "Counts the rows that match the criteria");
    auto* save = make_button(this, "Command_save_query", "Save Query", "Saves the criteria under the query name");
    auto* report = make_button(this, "Command_generate_report", "Generate Report");
    auto* table = make_button(this, "Command_display_table", "Display Table");
    auto* output = make_button(this, "Command_output_data", "Output Data");
    // "Done" only emits done_clicked (connected below); this screen does no other work for it.
    auto* done = make_button(this, "Command_done_query", "Done");

    auto* below = new QGridLayout();
    below->addWidget(new QLabel(QStringLiteral("Query Name"), this), 0, 0);
    below->addWidget(query_name_, 0, 1);
    below->addWidget(new QLabel(QStringLiteral("Matches"), this), 0, 2);
    below->addWidget(matches_, 0, 3);
    below->addWidget(new QLabel(QStringLiteral("Report On"), this), 0, 4);
    below->addWidget(report_on_, 0, 5);
    auto* buttons = new QHBoxLayout();
    for (QPushButton* button : {run, save, report, table, output})
        buttons->addWidget(button);
    // The stretch pushes "Done" to the right-hand end, away from the five action buttons.
    buttons->addStretch();
    buttons->addWidget(done);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(make_caption(this, "Label_Frame_query_database", "Query Database"));
    // Stretch factor 1 gives the tabs all the spare height.
    layout->addWidget(tabs_, 1);
    layout->addLayout(below);
    layout->addLayout(buttons);

    connect(run, &QPushButton::clicked, this, &QueryScreen::run_query);
    connect(save, &QPushButton::clicked, this, &QueryScreen::save_query);
    connect(done, &QPushButton::clicked, this, &QueryScreen::done_clicked);
    // `activated` is emitted only for the user's own picks. The setCurrentIndex calls in
    // fill_query_names and save_query therefore do not load a query; save_query calls choose_query
    // itself.
    connect(query_name_, &QComboBox::activated, this,
            [this](int index) { choose_query(query_name_->itemText(index)); });
}

// Builds four rows, each with a check box, its text box and a Reset button. Row i sends index i (0
// to 3) to reset_limits.
QWidget* QueryScreen::build_date_tab()
{
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    start_date_ = make_check(tab, "Check_query_start_date", "Collected After");
    end_date_ = make_check(tab, "Check_query_end_date", "Collected Before");
    start_station_ = make_check(tab, "Check_query_start_station", "Min Station");
    end_station_ = make_check(tab, "Check_query_end_station", "Max Station");
    start_date_text_ = make_text(tab, "Text_query_start_date");
    end_date_text_ = make_text(tab, "Text_query_end_date");
    start_station_text_ = make_text(tab, "Text_query_start_station");
    end_station_text_ = make_text(tab, "Text_query_end_station");
    // The order of this array fixes the reset index of each row: 0 is the start date, 1 the end
    // date, 2 the minimum station and 3 the maximum station.
    const std::pair<QCheckBox*, QLineEdit*> rows[] = {{start_date_, start_date_text_},
                                                      {end_date_, end_date_text_},
                                                      {start_station_, start_station_text_},
                                                      {end_station_, end_station_text_}};
    for (int i = 0; i < 4; ++i) {
        // The object names become "Command_reset_limits_0" through "Command_reset_limits_3"; the
        // location tab continues with 4 and 5.
        auto* reset = make_button(tab, QStringLiteral("Command_reset_limits_%1").arg(i), QStringLiteral("Reset Limit"),
                                  QStringLiteral("Fills the box from the data"));
        grid->addWidget(rows[i].first, i, 0);
        grid->addWidget(rows[i].second, i, 1);
        grid->addWidget(reset, i, 2);
        watch(rows[i].first);
        watch(rows[i].second);
        // `i` is captured by value, so each button keeps its own row index after the loop ends.
        connect(reset, &QPushButton::clicked, this, [this, i] { reset_limits(i); });
    }
    // The empty row and column below and to the right take the spare space, which keeps the
    // controls packed at the top left.
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(3, 1);
    return tab;
}

// Rows of a check box and its list; the lists span `list_columns` grid columns.
void QueryScreen::add_choice_rows(QWidget* tab, QGridLayout* grid, std::span<const ChoiceRow> rows, int list_columns)
{
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        // `rows` is const, but ChoiceRow holds references to member pointers. The assignments
        // below therefore store the new widgets in members such as source_ and country_.
        const ChoiceRow& row = rows[static_cast<size_t>(i)];
        row.check = make_check(tab, row.check_name, row.caption);
        row.list = make_list(tab, row.list_name);
        grid->addWidget(row.check, i, 0);
        // The source tab passes 1; the location tab passes 3, so its lists cover the same columns
        // 1 to 3 as the label, Minimum and Maximum columns of the window rows.
        grid->addWidget(row.list, i, 1, 1, list_columns);
        watch(row.check);
        watch(row.list);
    }
}

QWidget* QueryScreen::build_source_tab()
{
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    // Each row binds references to members that are still unset; add_choice_rows assigns them.
    const ChoiceRow rows[] = {
        {source_, source_list_, "Check_query_source", "Data Source", "Combo_query_source"},
        {operator_, operator_list_, "Check_query_operator", "Operator", "Combo_query_operator"},
        {meter_, meter_list_, "Check_query_meter", "Gravity Meter", "Combo_query_meter"},
        {file_, file_list_, "Check_query_file_name", "File Name", "Combo_query_file_name"},
    };
    // The four rows take grid rows 0 to 3, so the stretch goes on row 4.
    add_choice_rows(tab, grid, rows, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(2, 1);
    return tab;
}

QWidget* QueryScreen::build_location_tab()
{
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    const ChoiceRow rows[] = {
        {country_, country_list_, "Check_query_country", "Country", "Combo_query_country"},
        {map_, map_list_, "Check_query_map", "Map Sheet", "Combo_query_map"},
        {licence_, licence_list_, "Check_query_licence", "Licence", "Combo_query_licence"},
        {coordsys_, coordsys_list_, "Check_query_coordsys", "Coord System", "Combo_query_coordsys"},
    };
    // The choice rows take grid rows 0 to 3; the two coordinate windows start at row 4.
    add_choice_rows(tab, grid, rows, 3);
    limits_ = make_check(tab, "Check_query_limits", "Easting/Northing Window");
    geo_limits_ = make_check(tab, "Check_query_geo_limits", "Longitude/Latitude Window");
    min_east_ = make_text(tab, "Text_query_min_east");
    max_east_ = make_text(tab, "Text_query_max_east");
    min_north_ = make_text(tab, "Text_query_min_north");
    max_north_ = make_text(tab, "Text_query_max_north");
    min_lon_ = make_text(tab, "Text_query_min_lon");
    max_lon_ = make_text(tab, "Text_query_max_lon");
    min_lat_ = make_text(tab, "Text_query_min_lat");
    max_lat_ = make_text(tab, "Text_query_max_lat");
    // Each window has a check box, two axis captions, four bound boxes and the index it sends to
    // reset_limits.
    const struct
    {
        QCheckBox* check;
        const char* x_label;
        const char* y_label;
        QLineEdit *x_min, *x_max, *y_min, *y_max;
        int index;
    } windows[] = {
        {limits_, "Easting", "Northing", min_east_, max_east_, min_north_, max_north_, 4},
        {geo_limits_, "Longitude", "Latitude", min_lon_, max_lon_, min_lat_, max_lat_, 5},
    };
    // Each window takes three rows: a heading row (check box, Minimum, Maximum), an x row and a y
    // row. The easting/northing window uses rows 4 to 6, the longitude/latitude window uses rows 7
    // to 9, and the loop leaves `row` at 10.
    int row = 4;
    for (const auto& window : windows) {
        grid->addWidget(window.check, row, 0);
        grid->addWidget(new QLabel(QStringLiteral("Minimum"), tab), row, 2);
        grid->addWidget(new QLabel(QStringLiteral("Maximum"), tab), row, 3);
        grid->addWidget(new QLabel(QString::fromLatin1(window.x_label), tab), row + 1, 1);
        grid->addWidget(window.x_min, row + 1, 2);
        grid->addWidget(window.x_max, row + 1, 3);
        grid->addWidget(new QLabel(QString::fromLatin1(window.y_label), tab), row + 2, 1);
        grid->addWidget(window.y_min, row + 2, 2);
        grid->addWidget(window.y_max, row + 2, 3);
        auto* reset = make_button(tab, QStringLiteral("Command_reset_limits_%1").arg(window.index),
                                  QStringLiteral("Reset Limits"), QStringLiteral("Fills the window from the data"));
        // The window's Reset button sits at the end of its x row, in column 4.
        grid->addWidget(reset, row + 1, 4);
        // The index is copied into a local because `windows` is a local array. A lambda that
        // captured `window` by reference would point at dead storage once this function returns.
        const int index = window.index;
        connect(reset, &QPushButton::clicked, this, [this, index] { reset_limits(index); });
        watch(window.check);
        for (QLineEdit* edit : {window.x_min, window.x_max, window.y_min, window.y_max})
            watch(edit);
        row += 3;
    }
    // `row` is 10 here, the first row after both windows.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(5, 1);
    return tab;
}

QWidget* QueryScreen::build_polygon_tab()
{
    auto* tab = new QWidget(this);
    auto* grid = new QGridLayout(tab);
    use_polygons_ = make_check(tab, "Check_query_polygons", "Use Polygons");
    // The buffer box starts at "50", and read_form copies it as text.
    buffer_ = make_text(tab, "Text_polygon_buffer", QStringLiteral("50"));
    polygon_name_ = make_list(tab, "Combo_polygon_name");
    // The "_0" and "_1" suffixes match the `list` argument that these buttons send to add_polygon.
    auto* add_include = make_button(tab, "Command_add_polygon_0", "Add To Inclusion List");
    auto* add_exclude = make_button(tab, "Command_add_polygon_1", "Add To Exclusion List");
    include_ = make_polygon_list(tab, "ListView_include", "Included Polygons");
    exclude_ = make_polygon_list(tab, "ListView_exclude", "Excluded Polygons");
    chart_ = make_polygon_chart(tab, QStringLiteral("Chart_boundary"));
    grid->addWidget(use_polygons_, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Buffer Distance"), tab), 1, 0);
    grid->addWidget(buffer_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Name"), tab), 2, 0);
    grid->addWidget(polygon_name_, 2, 1);
    grid->addWidget(add_include, 3, 0);
    grid->addWidget(add_exclude, 3, 1);
    grid->addWidget(include_, 4, 0);
    grid->addWidget(exclude_, 4, 1);
    // The chart spans rows 0 to 4 of column 2 and takes all the spare width.
    grid->addWidget(chart_, 0, 2, 5, 1);
    grid->setColumnStretch(2, 1);
    // Only the check box and the buffer box are watched. Picking a name in polygon_name_ only
    // redraws the chart; changes to the two polygon lists call invalidate themselves.
    watch(use_polygons_);
    watch(buffer_);
    connect(add_include, &QPushButton::clicked, this, [this] { add_polygon(0); });
    connect(add_exclude, &QPushButton::clicked, this, [this] { add_polygon(1); });
    for (QTreeWidget* list : {include_, exclude_}) {
        // Clicking an item removes it. takeTopLevelItem detaches the item, `delete` frees it, and
        // the query is invalidated because its polygon lists have changed.
        connect(list, &QTreeWidget::itemClicked, this, [this, list](QTreeWidgetItem* item) {
            delete list->takeTopLevelItem(list->indexOfTopLevelItem(item));
            invalidate();
        });
    }
    // currentIndexChanged passes the new index, which is -1 when the list is cleared; show_polygon
    // then draws an empty chart.
    connect(polygon_name_, &QComboBox::currentIndexChanged, this, &QueryScreen::show_polygon);
    return tab;
}

void QueryScreen::watch(QCheckBox* box)
{
    // Every watched control ends in invalidate. Setting a control from code therefore clears the
    // built query too, which is why reset_limits writes only the boxes that change.
    connect(box, &QCheckBox::toggled, this, &QueryScreen::invalidate);
}

void QueryScreen::watch(QComboBox* list)
{
    connect(list, &QComboBox::currentIndexChanged, this, &QueryScreen::invalidate);
}

void QueryScreen::watch(QLineEdit* text)
{
    connect(text, &QLineEdit::textChanged, this, &QueryScreen::invalidate);
}

void QueryScreen::invalidate()
{
    // context_.current is checked because controls can change before set_context supplies a
    // current query.
    if (context_.current)
        context_.current->invalidate();
    matches_->clear();
}

void QueryScreen::show_matches()
{
    // With no current query, the box is emptied instead of showing a count.
    matches_->setText(context_.current ? QString::fromStdString(context_.current->matches_text()) : QString());
}

void QueryScreen::fill_lists()
{
    // Fills each criterion list from the distinct key/name pairs of its table. A db::Error from
    // any lookup ends the loop, leaving the later lists and the query names unfilled;
    // enter_query_screen catches the error.
    db::Database& database = *context_.session->database;
    const struct
    {
        QComboBox* list;
        const char* table;
        const char* key;
        const char* name;
    } lists[] = {
        {source_list_, "[LookUp:Sources]", "ID", "Source"},
        {country_list_, "[LookUp:Countries]", "ID", "Country"},
        {map_list_, "[LookUp:Maps]", "ID", "MapName"},
        {coordsys_list_, "[LookUp:CoordSys]", "ID", "ProjectionName"},
        {operator_list_, "[LookUp:Operators]", "ID", "Operator"},
        {licence_list_, "[LookUp:Licences]", "ID", "LName"},
        {meter_list_, "[M:Valid]", "", "SerialNo"},
        {file_list_, "[D:SourceFiles]", "ID", "FileName"},
    };
    // The meter list is read and restored by its text, not by item data (see read_form and
    // show_query_definition).
    for (const auto& list : lists)
        fill_list(list.list, db::fill_combo_distinct(database, list.table, list.key, list.name));
    fill_query_names(true);
}

void QueryScreen::fill_query_names(bool distinct_sorted)
{
    // Asks the query library for the saved names, with distinct_sorted passed through. Afterwards
    // no name is selected, so a stale name is not offered for loading.
    query_name_->clear();
    for (const std::string& name : query::saved_query_names(*context_.session->database, distinct_sorted))
        query_name_->addItem(QString::fromStdString(name));
    query_name_->setCurrentIndex(-1);
}

void QueryScreen::enter_query_screen()
{
    core::Host& host = *context_.host;
    // Only four of the eight list check boxes are cleared on entry; the meter, file, licence and
    // coordinate-system boxes keep their state.
    for (QCheckBox* box : {source_, country_, map_, operator_})
        box->setChecked(false);
    // The busy state is dropped for the error message so the message is not shown under it, then
    // raised again for the remaining steps.
    host.busy(true);
    try {
        fill_lists();
    } catch (const db::Error& error) {
        host.busy(false);
        host.message("An error occurred while filling the query lists: " + error.description());
        host.busy(true);
    }
    // Each reset reads the whole form and writes back only the boxes whose text changed.
    for (int index : {-1, -2, 4, 5})
        reset_limits(index);

    // While the names are refilled, the blocker stops currentIndexChanged from calling
    // show_polygon once per added name; show_polygon is called once at the end instead. The
    // blocker lasts until this function returns.
    const QSignalBlocker quiet(polygon_name_);
    polygon_name_->clear();
    for (const polygons::LoadedPolygon& polygon : context_.loaded->polygons)
        polygon_name_->addItem(QString::fromStdString(polygon.name));
    // The first polygon is selected when any are loaded; otherwise nothing is selected and the
    // chart is empty.
    polygon_name_->setCurrentIndex(context_.loaded->count() > 0 ? 0 : -1);
    show_polygon(polygon_name_->currentIndex());

    // The polygons may have been reloaded since the lists were made: numbers follow the names.
    std::vector<query::PolygonListItem> included = list_items(include_);
    std::vector<query::PolygonListItem> excluded = list_items(exclude_);
    // Both lists are renumbered against the loaded polygons, using the copies read from the tree
    // widgets, and the dropped names are gathered into one list for a single message.
    // set_polygon_lists then writes the results back to the trees.
    std::vector<std::string> dropped = query::renumber_polygon_list(included, *context_.loaded);
    for (std::string& name : query::renumber_polygon_list(excluded, *context_.loaded))
        dropped.push_back(std::move(name));
    set_polygon_lists(included, excluded);
    // A final invalidate leaves the query invalid even when no control actually changed.
    invalidate();
    // The busy state ends before the message about dropped polygons is shown.
    host.busy(false);
    if (!dropped.empty()) {
        std::string text = "These polygons are no longer in the database and have been taken off the polygon lists:";
        for (const std::string& name : dropped)
            text += "\n" + name;
        host.message(text);
    }
}

query::QueryForm QueryScreen::read_form() const
{
    // Every control is copied whatever its tick state; the text boxes are read even when their
    // check box is clear. report_on is -1 when no table is chosen.
    query::QueryForm form;
    form.report_on = report_on_->currentIndex();
    form.start_date = start_date_->isChecked();
    form.start_date_text = text_of(start_date_text_);
    form.end_date = end_date_->isChecked();
    form.end_date_text = text_of(end_date_text_);
    form.start_station = start_station_->isChecked();
    form.start_station_text = text_of(start_station_text_);
    form.end_station = end_station_->isChecked();
    form.end_station_text = text_of(end_station_text_);
    form.source = list_criterion(source_, source_list_);
    form.operator_name = list_criterion(operator_, operator_list_);
    form.meter = meter_->isChecked();
    // meter_text stays empty when no meter is selected, instead of holding an empty string.
    if (meter_list_->currentIndex() >= 0)
        form.meter_text = meter_list_->currentText().toStdString();
    form.file = list_criterion(file_, file_list_);
    form.country = list_criterion(country_, country_list_);
    form.map = list_criterion(map_, map_list_);
    form.licence = list_criterion(licence_, licence_list_);
    form.coordsys = list_criterion(coordsys_, coordsys_list_);
    form.limits = limits_->isChecked();
    form.min_east = text_of(min_east_);
    form.max_east = text_of(max_east_);
    form.min_north = text_of(min_north_);
    form.max_north = text_of(max_north_);
    form.geo_limits = geo_limits_->isChecked();
    form.min_lon = text_of(min_lon_);
    form.max_lon = text_of(max_lon_);
    form.min_lat = text_of(min_lat_);
    form.max_lat = text_of(max_lat_);
    form.polygons = use_polygons_->isChecked();
    form.buffer_text = text_of(buffer_);
    form.included = list_items(include_);
    form.excluded = list_items(exclude_);
    return form;
}

void QueryScreen::show_query_definition(const query::QueryDefinition& definition)
{
    // form_from_definition needs the loaded polygons to build the form's polygon lists.
    const query::QueryForm form = query::form_from_definition(definition, *context_.loaded);
    report_on_->setCurrentIndex(form.report_on);
    const std::tuple<QCheckBox*, bool, QLineEdit*, const std::string*> boxes[] = {
        {start_date_, form.start_date, start_date_text_, &form.start_date_text},
        {end_date_, form.end_date, end_date_text_, &form.end_date_text},
        {start_station_, form.start_station, start_station_text_, &form.start_station_text},
        {end_station_, form.end_station, end_station_text_, &form.end_station_text},
    };
    for (const auto& [box, checked, text, value] : boxes) {
        box->setChecked(checked);
        // A date or station box is overwritten only when its criterion is ticked, so an unticked
        // criterion keeps the text the box already had.
        if (checked)
            text->setText(QString::fromStdString(*value));
    }
    const std::tuple<QCheckBox*, QComboBox*, const query::ListCriterion*> lists[] = {
        {source_, source_list_, &form.source},
        {operator_, operator_list_, &form.operator_name},
        {file_, file_list_, &form.file},
        {country_, country_list_, &form.country},
        {map_, map_list_, &form.map},
        {licence_, licence_list_, &form.licence},
        {coordsys_, coordsys_list_, &form.coordsys},
    };
    for (const auto& [box, list, criterion] : lists) {
        box->setChecked(criterion->checked);
        // select_id clears the list when the criterion has no id, or when the id is not in the
        // list.
        select_id(list, criterion->selected);
    }
    meter_->setChecked(form.meter);
    // findText gives -1 when the saved meter is not in the current list, and the list is then left
    // with nothing selected.
    meter_list_->setCurrentIndex(form.meter_text ? meter_list_->findText(QString::fromStdString(*form.meter_text))
                                                 : -1);
    limits_->setChecked(form.limits);
    geo_limits_->setChecked(form.geo_limits);
    const std::pair<QLineEdit*, const std::string*> windows[] = {
        {min_east_, &form.min_east},   {max_east_, &form.max_east}, {min_north_, &form.min_north},
        {max_north_, &form.max_north}, {min_lon_, &form.min_lon},   {max_lon_, &form.max_lon},
        {min_lat_, &form.min_lat},     {max_lat_, &form.max_lat},
    };
    // Unlike the date and station boxes, all eight window bounds are always overwritten.
    for (const auto& [edit, value] : windows)
        edit->setText(QString::fromStdString(*value));
    buffer_->setText(QString::fromStdString(form.buffer_text));
    use_polygons_->setChecked(form.polygons);
    // The polygon lists are replaced only for a query that uses polygons; otherwise the current
    // lists stay.
    if (form.polygons)
        set_polygon_lists(form.included, form.excluded);
    // The setters above may already have invalidated the query; this call covers the case where
    // every control kept its value.
    invalidate();
}

void QueryScreen::reset_limits(int index)
{
    // Without an open session, nothing is reset. enter_query_screen calls this function too.
    if (!context_.session || !context_.session->database)
        return;
    query::QueryForm form = read_form();
    // The library updates the form read from the controls; a non-zero result leaves every box
    // untouched.
    if (query::reset_limits(*context_.session->database, index, form, *context_.host) != 0)
        return;
    const std::pair<QLineEdit*, const std::string*> boxes[] = {
        {start_date_text_, &form.start_date_text},
        {end_date_text_, &form.end_date_text},
        {start_station_text_, &form.start_station_text},
        {end_station_text_, &form.end_station_text},
        {min_east_, &form.min_east},
        {max_east_, &form.max_east},
        {min_north_, &form.min_north},
        {max_north_, &form.max_north},
        {min_lon_, &form.min_lon},
        {max_lon_, &form.max_lon},
        {min_lat_, &form.min_lat},
        {max_lat_, &form.max_lat},
    };
    // All twelve boxes are compared, but only those whose text differs are set. For example, when
    // only the start date changes, the other eleven boxes fire no textChanged and cause no extra
    // invalidate.
    for (const auto& [edit, value] : boxes) {
        const QString text = QString::fromStdString(*value);
        if (edit->text() != text)
            edit->setText(text);
    }
}

void QueryScreen::run_query()
{
    if (!context_.session || !context_.session->database)
        return;
    // The library builds the definition and the current query from the form; show_matches then
    // reads the count from context_.current.
    query::run_query(*context_.session->database, *context_.loaded, read_form(), *context_.definition,
                     *context_.current, *context_.host);
    show_matches();
}

void QueryScreen::save_query()
{
    if (!context_.session || !context_.session->database)
        return;
    // The name is trimmed before saving; a non-zero result from the library stops here.
    const std::string name = query_name_->currentText().trimmed().toStdString();
    if (query::save_query(*context_.session->database, *context_.loaded, name, read_form(), *context_.definition,
                          *context_.current, *context_.host) != 0)
        return;
    try {
        // The names are reread without the distinct_sorted option, so the list can hold several
        // entries with the same name.
        fill_query_names(false);
    } catch (const db::Error& error) {
        context_.host->message("An error occurred while listing the saved queries: " + error.description());
        return;
    }
    int chosen = -1; // the last entry of that name
    // The last case-insensitive match wins. For example, with "Alpha" and "alpha" in the list,
    // saving "ALPHA" chooses index 1.
    for (int i = 0; i < query_name_->count(); ++i) {
        if (query_name_->itemText(i).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            chosen = i;
    }
    query_name_->setCurrentIndex(chosen);
    // setCurrentIndex does not emit `activated`, so the saved query is loaded and shown
    // explicitly.
    if (chosen >= 0)
        choose_query(query_name_->itemText(chosen));
}

void QueryScreen::choose_query(const QString& name)
{
    if (!context_.session || !context_.session->database)
        return;
    // The trimmed name is loaded into context_.definition; the controls are updated only when the
    // library returns 0.
    if (query::load_query_definition(*context_.session->database, *context_.loaded, name.trimmed().toStdString(),
                                     *context_.definition, *context_.host) == 0)
        show_query_definition(*context_.definition);
}

void QueryScreen::add_polygon(int list)
{
    // Nothing is added when no polygon is selected.
    const int position = polygon_name_->currentIndex();
    if (position < 0)
        return;
    const QString name = polygon_name_->currentText();
    QTreeWidget* target = list == 0 ? include_ : exclude_;
    QTreeWidget* other = list == 0 ? exclude_ : include_;
    if (target->findItems(name, Qt::MatchExactly, 0).isEmpty())
        target->addTopLevelItem(new QTreeWidgetItem({name, QString::number(position + 1)}));
    // The polygon is always taken off the other list, so a name never stays in both lists.
    remove_item_named(other, name);
    invalidate();
}

void QueryScreen::remove_item_named(QTreeWidget* list, const QString& name)
{
    // findItems returns every exact match in column 0; each match is detached and freed.
    for (QTreeWidgetItem* item : list->findItems(name, Qt::MatchExactly, 0))
        delete list->takeTopLevelItem(list->indexOfTopLevelItem(item));
}

std::vector<query::PolygonListItem> QueryScreen::list_items(const QTreeWidget* list)
{
    std::vector<query::PolygonListItem> items;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        // toInt yields 0 when the number column does not parse as an integer.
        items.push_back({item->text(0).toStdString(), item->text(1).toInt()});
    }
    return items;
}

void QueryScreen::set_polygon_lists(const std::vector<query::PolygonListItem>& included,
                                    const std::vector<query::PolygonListItem>& excluded)
{
    const std::pair<QTreeWidget*, const std::vector<query::PolygonListItem>*> lists[] = {{include_, &included},
                                                                                         {exclude_, &excluded}};
    for (const auto& [list, items] : lists) {
        // clear() deletes the old items. This function does not invalidate the query; its callers
        // do.
        list->clear();
        for (const query::PolygonListItem& item : *items)
            list->addTopLevelItem(
                new QTreeWidgetItem({QString::fromStdString(item.name), QString::number(item.number)}));
    }
}

void QueryScreen::show_polygon(int position)
{
    // Nothing is drawn until set_context has supplied the loaded polygons and the current polygon.
    if (!context_.loaded || !context_.current_polygon)
        return;
    if (position < 0) {
        draw_polygon_chart(chart_, {});
        return;
    }
    // The library sets the current polygon from the list position, and the chart is drawn from
    // that polygon.
    polygons::select_current_polygon(*context_.loaded, position, *context_.current_polygon);
    draw_polygon_chart(chart_, *context_.current_polygon);
}

} // namespace app
