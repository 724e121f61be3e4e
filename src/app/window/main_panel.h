// The panel `mainmenu`: the eight working screens as pages of one stacked widget, of which
// one shows at a time, and the What's New overlay above them. It builds and holds the
// screens; which one shows and what the status bar says is the main window's business.
#pragma once

#include <QStackedWidget>

namespace app {

class OpenScreen;
class MainScreen;
class StoreScreen;
class ImportScreen;
class StatisticsScreen;
class QueryScreen;
class LookupScreen;
class DataScreen;
class WhatsNewFrame;

class MainPanel : public QStackedWidget
{
    Q_OBJECT

public:
    static constexpr int screen_count = 8;

    explicit MainPanel(QWidget* parent = nullptr);

    OpenScreen* open_screen() const { return open_; }
    MainScreen* main_screen() const { return main_; }
    StoreScreen* store_screen() const { return store_; }
    ImportScreen* import_screen() const { return import_; }
    StatisticsScreen* statistics_screen() const { return statistics_; }
    QueryScreen* query_screen() const { return query_; }
    LookupScreen* lookup_screen() const { return lookup_; }
    DataScreen* data_screen() const { return data_; }
    WhatsNewFrame* whats_new() const { return whats_new_; }

private:
    OpenScreen* open_;
    MainScreen* main_;
    StoreScreen* store_;
    ImportScreen* import_;
    StatisticsScreen* statistics_;
    QueryScreen* query_;
    LookupScreen* lookup_;
    DataScreen* data_;
    WhatsNewFrame* whats_new_;
};

} // namespace app
