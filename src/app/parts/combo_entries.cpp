// Drop-down lists with IDs as item data.
#include "app/parts/combo_entries.h"

#include "app/parts/qt_host.h"

#include <QComboBox>

namespace app {

void fill_combo(QComboBox* combo, const std::vector<db::ComboEntry>& entries)
{
    combo->clear();
    for (const auto& entry : entries)
        combo->addItem(qt_text(entry.text), entry.item_data ? QVariant(*entry.item_data) : QVariant());
    combo->setCurrentIndex(-1);
}

void select_combo_id(QComboBox* combo, int id)
{
    combo->setCurrentIndex(id < 0 ? -1 : combo->findData(id));
}

int selected_combo_id(const QComboBox* combo)
{
    const QVariant data = combo->currentIndex() < 0 ? QVariant() : combo->currentData();
    return data.isValid() ? data.toInt() : -1;
}

} // namespace app
