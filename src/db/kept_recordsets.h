// The kept recordsets of an open survey database: one updatable recordset per main
// table, opened in a fixed order with a step code each, so that a failure leaves the code
// of the table that could not be opened. Whole-table recalculations close and reopen the
// recordset of the table they rewrite.
#pragma once

#include "db/engine/database.h"
#include "db/engine/recordset.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace db {

enum class KeptTable
{
    base_stations,
    location,
    readings,
    source_files,
    meters,
    countries,
    maps,
    licences,
    sources,
    coord_sys,
    coord_param,
    operators,
};

inline constexpr int kept_table_count = 12;

class KeptRecordsets
{
public:
    // Opens every kept recordset in order, setting open_status to each step code before
    // opening it and to 0 after the last. Throws db::Error, leaving the failing step's code.
    void open_all(Database& database, int& open_status);
    // Closes the recordsets that are open, ignoring errors.
    void close_all();

    void open(Database& database, KeptTable table);
    // Opens it again after a whole-table rewrite; a failure leaves it closed (the next use
    // reports that the table is not open) rather than ending the rewrite with an error.
    void reopen(Database& database, KeptTable table) noexcept;
    // After statements that changed values but added or removed no row: the kept recordset
    // stays valid (it reads values afresh), so it only moves back to its first row, as a
    // reopened one would stand; a closed one is reopened.
    void refresh(Database& database, KeptTable table) noexcept;
    void close(KeptTable table);
    bool is_open(KeptTable table) const { return recordset(table) != nullptr; }
    // The open recordset; throws db::Error when it is closed.
    Recordset& operator[](KeptTable table);
    // The open kept recordsets by table name, for routines that look tables up by name.
    std::map<std::string, Recordset*> by_table_name();

    static int step_code(KeptTable table);
    static const char* source(KeptTable table);
    static const char* table_name(KeptTable table);

private:
    Recordset* recordset(KeptTable table) const { return recordsets_[static_cast<size_t>(table)].get(); }
    std::array<std::unique_ptr<Recordset>, kept_table_count> recordsets_;
};

} // namespace db
