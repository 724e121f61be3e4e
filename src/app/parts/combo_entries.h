// Drop-down lists filled from the core's ComboEntry lists, with the row's ID as item data, and
// the selection by ID: the editors' lists all work this way.
#pragma once

#include "db/lookup_names.h"

#include <vector>

class QComboBox;

namespace app {

// Replaces the entries; nothing is selected afterwards.
void fill_combo(QComboBox* combo, const std::vector<db::ComboEntry>& entries);
// Selects the entry whose item data is `id`; none when no entry has it.
void select_combo_id(QComboBox* combo, int id);
// The item data of the selected entry; -1 when nothing is selected.
int selected_combo_id(const QComboBox* combo);

} // namespace app
