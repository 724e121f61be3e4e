// The kept recordsets of the open field database: one updatable recordset per table the
// exchange walks, opened in a fixed order with a progress code each, so that a failure leaves
// the code of the table that could not be opened. Owns nothing but the recordsets.
#pragma once

#include "db/engine/database.h"
#include "db/engine/recordset.h"

#include <array>
#include <memory>

namespace field {

enum class FieldTable
{
    readings,
    base_stations,
    meters,
    country,
    sources,
    coord_param,
    coord_sys,
    operators,
    maps,
    licences,
    updated,
};

inline constexpr int field_table_count = 11;

class BrackfellTables
{
public:
    // Opens every kept recordset in order, setting `progress_code` to each step's code before
    // opening it and to 0 after the last. Throws db::Error, leaving the failing step's code.
    void open_all(db::Database& database, int& progress_code);
    // Closes the recordsets that are open, ignoring errors.
    void close_all() noexcept;
    void reopen(db::Database& database, FieldTable table);
    bool is_open(FieldTable table) const { return recordsets_[index(table)] != nullptr; }
    // The open recordset; throws db::Error when it is closed.
    db::Recordset& operator[](FieldTable table);

    static int step_code(FieldTable table);
    static const char* source(FieldTable table);

private:
    static size_t index(FieldTable table) { return static_cast<size_t>(table); }
    std::array<std::unique_ptr<db::Recordset>, field_table_count> recordsets_;
};

} // namespace field
