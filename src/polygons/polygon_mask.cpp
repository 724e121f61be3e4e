// Building the polygon mask inside the database engine: one INSERT ... SELECT whose condition
// calls the polygon selection through a function of the connection.
#include "polygons/polygon_mask.h"

#include "db/engine/error.h"
#include "db/schema.h"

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

} // namespace

std::string polygon_clause_for(const std::string& selection_clause)
{
    return selection_clause.find(" WHERE ") == std::string::npos ? polygon_clause_where : polygon_clause_and;
}

PolygonMask build_polygon_mask(db::Database& database, const std::string& selection_clause,
                               const PolygonSelection& selection)
{
    // A table of the connection, not of the file: a query on a file opened for reading builds
    // its mask too, and the file is never changed by it.
    database.execute_native("CREATE TEMP TABLE IF NOT EXISTS PolygonMask (LocationID INTEGER)");
    database.execute_native("DELETE FROM temp.PolygonMask");

    std::optional<std::string> failure;
    PolygonMask result;
    {
        db::BulkTransaction transaction(database);
        FunctionScope scope(database, [&selection, &failure](const std::optional<double>* arguments) {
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
