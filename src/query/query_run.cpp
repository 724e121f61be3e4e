// The query run.
#include "query/query_run.h"

#include "db/engine/error.h"
#include "db/engine/query.h"
#include "polygons/polygon_mask.h"
#include "polygons/polygon_test.h"

namespace query {
namespace {

// The buffer distance in degrees: metres times 0.00001.
constexpr double degrees_per_metre = 0.00001;

// Ends the hourglass on every path.
class Busy
{
public:
    // The constructor turns the busy indicator on and the destructor turns it off, so it is
    // cleared on every return and when an exception leaves the scope; copying is deleted so only
    // one object ever switches it off.
    explicit Busy(core::Host& host) : host_(host) { host_.busy(true); }
    ~Busy() { host_.busy(false); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    core::Host& host_;
};

} // namespace

long long count_selection(db::Database& database, const std::string& selection_clause)
{
    // The clause is appended straight after "COUNT(*)", so it must bring its own leading space and
    // its FROM part.
    db::Query count(database, "SELECT COUNT(*)" + selection_clause);
    long long rows = 0;
    // Only the first column of the first row is used; a query that returns no row leaves the count
    // at 0.
    if (count.next())
        rows = count.integer(0);
    // Any further rows are read to the end so the query is fully consumed before it goes out of
    // scope.
    while (count.next()) { }
    return rows;
}

long long run_query(db::Database& database, const polygons::LoadedPolygons& loaded, const QueryForm& form,
                    QueryDefinition& definition, CurrentQuery& current, core::Host& host)
{
    std::string selection;
    // build_query_selection has already shown its message, and `current` is not touched, so the
    // previous "Matches" stays.
    if (build_query_selection(form, definition, selection, host) != 0)
        return -1;
    // The new clause is stored and the old polygon clause and count are cleared before any
    // database work, so a throw below cannot leave a stale count beside the new clause.
    current.selectionClause = selection;
    current.polygonClause.clear();
    current.matches.reset();
    // Created after validation, so the busy indicator covers only the database work.
    Busy busy(host);
    try {
        // Only a flag of exactly 1 uses polygons; any other value counts the plain selection.
        if (definition.UsePolygons != 1) {
            current.matches = count_selection(database, selection);
            return *current.matches;
        }
        const polygons::PolygonSelection polygons(loaded, definition.included, definition.excluded,
                                                  static_cast<double>(definition.PolygonBuffer) * degrees_per_metre);
        const polygons::PolygonMask mask = polygons::build_polygon_mask(database, selection, polygons, host);
        current.polygonClause = mask.clause;
        current.matches = mask.count;
        return mask.count;
    } catch (const db::Error& error) {
        host.message("An error occurred while running the query: " + error.description());
    } catch (const std::exception& error) {
        host.message(std::string("An error occurred while running the query: ") + error.what());
    }
    // Reached only after an exception; the selection clause stays set, but without a count
    // has_matches() is false.
    current.polygonClause.clear();
    current.matches.reset();
    return -1;
}

} // namespace query
