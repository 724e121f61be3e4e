// The field database's kept recordsets, as a table of sources and codes.
#include "field/brackfell_tables.h"

#include "db/engine/error.h"

namespace field {
namespace {

// Pairs each kept recordset's SQL with the progress code shown while it opens.
struct KeptSource
{
    const char* sql;
    int code;
};

// In FieldTable order; the last two codes are the same, as the field logger has always had them.
constexpr KeptSource kept_sources[field_table_count] = {
    {"SELECT * FROM Readings", 3000},
    {"SELECT * FROM [D:BaseStations]", 3001},
    {"SELECT * FROM [M:Valid] ORDER BY SerialNo,DriftCorrDate", 3003},
    {"SELECT * FROM [Lookup:Country]", 3004},
    {"SELECT * FROM [LookUp:Sources]", 3005},
    {"SELECT * FROM [LookUp:CoordParam]", 3006},
    {"SELECT * FROM [LookUp:CoordSys]", 3007},
    {"SELECT * FROM [LookUp:Operators]", 3008},
    {"SELECT * FROM [LookUp:Maps]", 3009},
    {"SELECT * FROM [LookUp:Licences]", 3010},
    {"SELECT * FROM [Lookup:Updated]", 3010},
};

} // namespace

void BrackfellTables::open_all(db::Database& database, int& progress_code)
{
    // Recordsets opened before a throw stay open, and later slots keep whatever they held.
    for (int i = 0; i < field_table_count; ++i) {
        progress_code = kept_sources[i].code;
        recordsets_[static_cast<size_t>(i)] = database.open_recordset(kept_sources[i].sql);
    }
    progress_code = 0;
}

void BrackfellTables::close_all() noexcept
{
    // Every slot is reset even when close throws, so is_open is false for all tables afterwards.
    for (auto& recordset : recordsets_) {
        try {
            if (recordset)
                recordset->close();
        } catch (...) {
            // Closing ignores every error.
        }
        recordset.reset();
    }
}

void BrackfellTables::reopen(db::Database& database, FieldTable table)
{
    auto& kept = recordsets_[index(table)];
    // The old recordset is released before the new one opens. If the open throws, the slot stays
    // empty and operator[] then throws for that table.
    kept.reset();
    kept = database.open_recordset(source(table));
}

db::Recordset& BrackfellTables::operator[](FieldTable table)
{
    auto& kept = recordsets_[index(table)];
    if (!kept)
        throw db::Error(std::string("The field database's recordset \"") + source(table) + "\" is not open.");
    return *kept;
}

int BrackfellTables::step_code(FieldTable table)
{
    return kept_sources[index(table)].code;
}

const char* BrackfellTables::source(FieldTable table)
{
    return kept_sources[index(table)].sql;
}

} // namespace field
