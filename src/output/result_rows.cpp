// The results grid's rows.
#include "output/result_rows.h"

#include "db/engine/query.h"
#include "output/fixed_number.h"
#include "output/selection.h"

namespace output {
namespace {

// Both statements list their columns in the order that fetch reads them by index and that headings
// names them.
const char* const location_select = "SELECT [D:Location].Country, [D:Location].Map, [D:Location].Easting, "
                                    "[D:Location].Northing, [D:Location].Elevation, [D:Location].Bouguer";
const char* const reading_select = "SELECT [D:Readings].FileNameID, [D:Readings].BaseStation, [D:Readings].Source, "
                                   "[D:Readings].Operator, [D:Location].Easting, [D:Location].Northing, "
                                   "[D:Location].Elevation";

std::string name_of(const db::Query& rows, int column, const db::NameList& list)
{
    return rows.is_null(column) ? std::string() : list.name(static_cast<int>(rows.integer(column)));
}

std::string number_of(const db::Query& rows, int column, int decimals)
{
    std::string text;
    if (!rows.is_null(column))
        append_fixed(text, rows.real(column), decimals);
    return text;
}

} // namespace

// kind_ is declared before rows_, so it is already set when the statement text is chosen here.
// names_ is held by reference, so the lookup names must outlive this object.
ResultRows::ResultRows(db::Database& database, const db::LookupNames& names, const query::CurrentQuery& current)
    : names_(names)
    , kind_(output::query_kind(current))
    , rows_(std::make_unique<db::Query>(
          database, (kind_ == query::readings_query ? reading_select : location_select) + full_selection(current)))
{ }

// Defined here because the header only declares db::Query, and std::unique_ptr needs the complete
// type to delete it.
ResultRows::~ResultRows() = default;

std::vector<std::string> ResultRows::headings(int query_kind)
{
    if (query_kind == query::readings_query)
        return {"File Name", "Base Station", "Source", "Operator", "Easting", "Northing", "Elevation"};
    return {"Country", "Map", "Easting", "Northing", "Elevation", "Bouguer"};
}

std::vector<std::vector<std::string>> ResultRows::fetch(int count)
{
    std::vector<std::vector<std::string>> block;
    const db::Query& rows = *rows_;
    // Once next() has reported the end, at_end_ stops later calls from stepping the statement
    // again, and they return an empty block.
    while (!at_end_ && static_cast<int>(block.size()) < count) {
        if (!rows_->next()) {
            at_end_ = true;
            break;
        }
        // A null Operator shows "N/A"; other null IDs and null numbers show empty text. Eastings
        // and northings get 1 decimal, elevations 2 and Bouguer 3.
        if (kind_ == query::readings_query) {
            block.push_back({name_of(rows, 0, names_.files), name_of(rows, 1, names_.base_stations),
                             name_of(rows, 2, names_.sources),
                             rows.is_null(3) ? std::string("N/A") : name_of(rows, 3, names_.operators),
                             number_of(rows, 4, 1), number_of(rows, 5, 1), number_of(rows, 6, 2)});
        } else {
            block.push_back({name_of(rows, 0, names_.countries), name_of(rows, 1, names_.maps), number_of(rows, 2, 1),
                             number_of(rows, 3, 1), number_of(rows, 4, 2), number_of(rows, 5, 3)});
        }
    }
    return block;
}

} // namespace output
