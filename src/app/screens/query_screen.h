// Screen 5, Frame_query_database: the query screen with its four tabs of criteria, the query
// name, the match count and the buttons. It reads its controls into a query::QueryForm and
// calls the query library; it owns no query logic of its own.
#pragma once

#include "core/host.h"
#include "db/session.h"
#include "polygons/polygon_types.h"
#include "query/query_criteria.h"
#include "query/query_definition.h"

#include <QWidget>

#include <span>

class QChartView;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QTabWidget;
class QTreeWidget;

namespace app {

// What the screen works on, owned by the main window.
struct QueryContext
{
    db::Session* session = nullptr;
    polygons::LoadedPolygons* loaded = nullptr;
    polygons::CurrentPolygon* current_polygon = nullptr;
    query::QueryDefinition* definition = nullptr;
    query::CurrentQuery* current = nullptr;
    core::Host* host = nullptr;
};

class QueryScreen : public QWidget
{
    Q_OBJECT

public:
    explicit QueryScreen(QWidget* parent = nullptr);

    void set_context(const QueryContext& context) { context_ = context; }

    // Entering the screen: four criteria unticked, the lists filled, the range boxes reset,
    // the polygon names listed, the polygon lists renumbered by name, and the query invalid.
    void enter_query_screen();
    // The controls as plain data, and back.
    query::QueryForm read_form() const;
    void show_query_definition(const query::QueryDefinition& definition);
    void reset_limits(int index);
    void run_query();
    void save_query();
    // Loads the saved query of that name and shows it.
    void choose_query(const QString& name);
    // 0: "Add To Inclusion List", 1: "Add To Exclusion List".
    void add_polygon(int list);
    // A criterion changed: no valid query, an empty "Matches" box.
    void invalidate();

signals:
    void done_clicked();

private:
    QWidget* build_date_tab();
    struct ChoiceRow
    {
        QCheckBox*& check;
        QComboBox*& list;
        const char* check_name;
        const char* caption;
        const char* list_name;
    };
    void add_choice_rows(QWidget* tab, QGridLayout* grid, std::span<const ChoiceRow> rows, int list_columns);
    QWidget* build_source_tab();
    QWidget* build_location_tab();
    QWidget* build_polygon_tab();
    void fill_lists();
    void fill_query_names(bool distinct_sorted);
    void show_polygon(int position);
    void set_polygon_lists(const std::vector<query::PolygonListItem>& included,
                           const std::vector<query::PolygonListItem>& excluded);
    static std::vector<query::PolygonListItem> list_items(const QTreeWidget* list);
    void remove_item_named(QTreeWidget* list, const QString& name);
    void show_matches();
    void watch(QCheckBox* box);
    void watch(QComboBox* list);
    void watch(QLineEdit* text);

    QueryContext context_;
    QTabWidget* tabs_;
    QCheckBox *start_date_, *end_date_, *start_station_, *end_station_;
    QLineEdit *start_date_text_, *end_date_text_, *start_station_text_, *end_station_text_;
    QCheckBox *source_, *operator_, *meter_, *file_;
    QComboBox *source_list_, *operator_list_, *meter_list_, *file_list_;
    QCheckBox *country_, *map_, *licence_, *coordsys_, *limits_, *geo_limits_;
    QComboBox *country_list_, *map_list_, *licence_list_, *coordsys_list_;
    QLineEdit *min_east_, *max_east_, *min_north_, *max_north_;
    QLineEdit *min_lon_, *max_lon_, *min_lat_, *max_lat_;
    QCheckBox* use_polygons_;
    QLineEdit* buffer_;
    QComboBox* polygon_name_;
    QTreeWidget *include_, *exclude_;
    QChartView* chart_;
    QComboBox* query_name_;
    QLineEdit* matches_;
    QComboBox* report_on_;
};

} // namespace app
