// Opening and closing the kept recordsets.
#include "db/kept_recordsets.h"

#include "db/engine/error.h"

namespace db {
namespace {

struct KeptSource
{
    KeptTable table;
    int step_code;
    const char* table_name;
    const char* sql;
};

// In opening order.
constexpr KeptSource kept_sources[kept_table_count] = {
    {KeptTable::base_stations, 2000, "D:BaseStations", "SELECT * FROM [D:BaseStations]"},
    {KeptTable::location, 2001, "D:Location", "SELECT * FROM [D:Location] ORDER BY Quadval_XY"},
    {KeptTable::readings, 2002, "D:Readings", "SELECT * FROM [D:Readings]"},
    {KeptTable::source_files, 2004, "D:SourceFiles", "SELECT * FROM [D:SourceFiles]"},
    {KeptTable::meters, 2006, "M:Valid", "SELECT * FROM [M:Valid] ORDER BY SerialNo,DriftCorrDate"},
    {KeptTable::countries, 2007, "LookUp:Countries", "SELECT * FROM [LookUp:Countries]"},
    {KeptTable::maps, 2008, "LookUp:Maps", "SELECT * FROM [LookUp:Maps]"},
    {KeptTable::licences, 2009, "LookUp:Licences", "SELECT * FROM [LookUp:Licences]"},
    {KeptTable::sources, 2010, "LookUp:Sources", "SELECT * FROM [LookUp:Sources]"},
    {KeptTable::coord_sys, 2012, "LookUp:CoordSys", "SELECT * FROM [LookUp:CoordSys]"},
    {KeptTable::coord_param, 2011, "LookUp:CoordParam", "SELECT * FROM [LookUp:CoordParam]"},
    {KeptTable::operators, 2013, "LookUp:Operators", "SELECT * FROM [LookUp:Operators]"},
};

const KeptSource& source_of(KeptTable table)
{
    for (const auto& source : kept_sources)
        if (source.table == table)
            return source;
    throw Error("Unknown kept table");
}

} // namespace

int KeptRecordsets::step_code(KeptTable table)
{
    return source_of(table).step_code;
}
const char* KeptRecordsets::source(KeptTable table)
{
    return source_of(table).sql;
}
const char* KeptRecordsets::table_name(KeptTable table)
{
    return source_of(table).table_name;
}

void KeptRecordsets::open_all(Database& database, int& open_status)
{
    for (const auto& source : kept_sources) {
        open_status = source.step_code;
        open(database, source.table);
    }
    open_status = 0;
}

void KeptRecordsets::open(Database& database, KeptTable table)
{
    close(table);
    recordsets_[static_cast<size_t>(table)] = database.open_recordset(source(table), RecordsetType::dynaset);
}

void KeptRecordsets::reopen(Database& database, KeptTable table) noexcept
{
    try {
        open(database, table);
    } catch (const Error&) {
        close(table);
    }
}

void KeptRecordsets::refresh(Database& database, KeptTable table) noexcept
{
    try {
        if (Recordset* kept = recordset(table)) {
            kept->move_first();
            return;
        }
    } catch (const Error&) {
        // Reopened below.
    }
    reopen(database, table);
}

void KeptRecordsets::close(KeptTable table)
{
    auto& recordset = recordsets_[static_cast<size_t>(table)];
    if (!recordset)
        return;
    try {
        recordset->close();
    } catch (const Error&) {
        // Closing never fails the caller; the recordset is released either way.
    }
    recordset.reset();
}

void KeptRecordsets::close_all()
{
    for (const auto& source : kept_sources)
        close(source.table);
}

Recordset& KeptRecordsets::operator[](KeptTable table)
{
    Recordset* kept = recordset(table);
    if (kept == nullptr)
        throw Error(std::string("The table ") + table_name(table) + " is not open.");
    return *kept;
}

std::map<std::string, Recordset*> KeptRecordsets::by_table_name()
{
    std::map<std::string, Recordset*> result;
    for (const auto& source : kept_sources)
        if (Recordset* kept = recordset(source.table))
            result[source.table_name] = kept;
    return result;
}

} // namespace db
