// Building the polygon mask inside the database engine: one INSERT ... SELECT whose condition
// calls the polygon selection through a function of the connection.
#include "polygons/polygon_mask.h"

#include "db/engine/error.h"
#include "db/engine/query.h"
#include "db/schema.h"

#include <algorithm>
#include <optional>

namespace polygons {
namespace {

constexpr const char* test_function = "quoravel_in_polygons";

// Ends the connection's function on every path.
class FunctionScope
{
public:
    FunctionScope(db::Database& database, db::Database::NumberFunction function) : database_(database)
    {
        database_.define_function(test_function, 2, std::move(function));
    }
    ~FunctionScope() { database_.remove_function(test_function, 2); }
    FunctionScope(const FunctionScope&) = delete;
    FunctionScope& operator=(const FunctionScope&) = delete;

private:
    db::Database& database_;
};

// The rows tested between two reports of progress (and chances to stop).
constexpr long long rows_between_reports = 4096;

long long selection_rows(db::Database& database, const std::string& selection_clause)
{
    db::Query count(database, "SELECT COUNT(*)" + selection_clause);
    const long long rows = count.next() ? count.integer(0) : 0;
    while (count.next()) { }
    return rows;
}

} // namespace

std::string polygon_clause_for(const std::string& selection_clause)
{
    return selection_clause.find(" WHERE ") == std::string::npos ? polygon_clause_where : polygon_clause_and;
}

PolygonMask build_polygon_mask(db::Database& database, const std::string& selection_clause,
                               const PolygonSelection& selection, core::Host& host)
{
    const long long total = std::max(selection_rows(database, selection_clause), 1LL);
    long long tested = 0;
    // A table of the connection, not of the file: a query on a file opened for reading builds
    // its mask too, and the file is never changed by it.
    database.execute_native("CREATE TEMP TABLE IF NOT EXISTS PolygonMask (LocationID INTEGER)");
    database.execute_native("DELETE FROM temp.PolygonMask");

    std::optional<std::string> failure;
    PolygonMask result;
    {
        db::BulkTransaction transaction(database);
        FunctionScope scope(database, [&](const std::optional<double>* arguments) {
            if (failure)
                return std::optional<double>(0.0);
            if (++tested % rows_between_reports == 0) {
                host.progress(static_cast<int>(std::min(tested * 100 / total, 100LL)));
                host.pump();
                if (db::stop_requested() && !failure)
                    failure = db::stopped_description;
            }
            if (failure || !arguments[0] || !arguments[1])
                return std::optional<double>(0.0);
            try {
                return std::optional<double>(point_in_selection(selection, *arguments[0], *arguments[1]) ? 1.0 : 0.0);
            } catch (const std::exception& error) {
                failure = error.what();
                return std::optional<double>(0.0);
            }
        });
        const bool has_where = selection_clause.find(" WHERE ") != std::string::npos;
        database.execute("INSERT INTO PolygonMask (LocationID) SELECT [D:Location].LocationID" + selection_clause +
                         (has_where ? " AND " : " WHERE ") + test_function +
                         "([D:Location].Longitude, [D:Location].Latitude) = 1");
        result.count = database.rows_affected();
        if (failure)
            throw PolygonError(*failure);
        transaction.commit();
    }
    if (result.count > 0)
        result.clause = polygon_clause_for(selection_clause);
    return result;
}

} // namespace polygons
