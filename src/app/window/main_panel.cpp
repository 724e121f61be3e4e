// The main panel's pages in screen-number order, 0 to 7.
#include "app/window/main_panel.h"

#include "app/help/whats_new_frame.h"
#include "app/screens/data_screen.h"
#include "app/screens/import_screen.h"
#include "app/screens/lookup_screen.h"
#include "app/screens/main_screen.h"
#include "app/screens/open_screen.h"
#include "app/screens/query_screen.h"
#include "app/screens/statistics_screen.h"
#include "app/screens/store_screen.h"

namespace app {

MainPanel::MainPanel(QWidget* parent)
    : QStackedWidget(parent)
    , open_(new OpenScreen(this))
    , main_(new MainScreen(this))
    , store_(new StoreScreen(this))
    , import_(new ImportScreen(this))
    , statistics_(new StatisticsScreen(this))
    , query_(new QueryScreen(this))
    , lookup_(new LookupScreen(this))
    , data_(new DataScreen(this))
{
    setObjectName(QStringLiteral("mainmenu"));
    for (QWidget* screen :
         std::initializer_list<QWidget*> {open_, main_, store_, import_, statistics_, query_, lookup_, data_})
        addWidget(screen);
    // Not a page: a child above the pages, outside the stack's layout.
    whats_new_ = new WhatsNewFrame(this);
}

} // namespace app
