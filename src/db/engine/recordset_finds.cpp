// Keyset recordsets over SQLite: FindFirst, FindNext, FindLast and FindPrevious with a
// criterion, run as SQL so that indexes serve them, and the positions they match.
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/engine/recordset_keys.h"
#include "db/engine/sql_translator.h"
#include "db/engine/statement.h"

#include <algorithm>

namespace db {

using detail::bind_parameters;
using detail::null_key;

// Returns a prepared statement that lists, for each row matching a criterion shape, the rowid of
// every table in FROM order. Column 0 is the first table's key and column n is slot n's key.
// Statements are cached by the parameterized shape, so criteria that differ only in their literals
// share one statement.
detail::Statement& Recordset::find_statement(const std::string& shape)
{
    // A cached statement is reset before it is handed back, so binding and stepping start from the
    // beginning.
    if (auto found = find_statements_.find(shape); found != find_statements_.end()) {
        found->second->reset();
        return *found->second;
    }
    std::string select = "SELECT ";
    for (size_t slot = 0; slot < stride_; ++slot)
        select += (slot ? ", " : "") + bracket_name(table_aliases_[slot]) + ".rowid";
    // The cache is bounded: once 64 shapes are held, all of them are dropped before the new one is
    // added.
    constexpr size_t most_shapes = 64;
    if (find_statements_.size() >= most_shapes)
        find_statements_.clear();
    auto statement = std::make_unique<detail::Statement>(
        database_->handle(), select + " FROM " + from_clause_ + " WHERE (" + database_->translated(shape) + ")");
    return *find_statements_.emplace(shape, std::move(statement)).first->second;
}

// The live positions of the rows matching a criterion, ascending. The result is kept until
// the database changes, so FindNext after FindFirst steps through it instead of asking again.
const std::vector<long long>& Recordset::matching_positions(std::string_view criterion)
{
    require_open();
    // A repeated criterion on an unchanged database (same generation) reuses the earlier positions
    // without running SQL.
    if (last_find_.valid && last_find_.generation == database_->generation() && last_find_.criterion == criterion)
        return last_find_.positions;
    // The index maps a first-table key to every position that holds it. Over a join, one key can
    // sit at several positions.
    build_position_index();
    // Literals are taken out as parameters, so the remaining SQL serves as the cache key.
    const auto parameters = parameterize_criterion(criterion);
    auto& statement = find_statement(parameters.sql);
    bind_parameters(statement, parameters);
    database_->before_read();
    std::vector<long long> positions;
    try {
        while (statement.step()) {
            // Each match is checked against the other slots of every position that shares its
            // first key. For example, with stride 2, keys_ = [5,9, 5,null_key] and a match (5,
            // NULL), position 0 fails on slot 1 and position 1 is kept.
            const auto [first, last] = positions_by_key_.equal_range(statement.column_int64(0));
            for (auto it = first; it != last; ++it) {
                bool all_match = true;
                for (size_t slot = 1; slot < stride_ && all_match; ++slot) {
                    const std::int64_t key = keys_[static_cast<size_t>(it->second) * stride_ + slot];
                    const int column = static_cast<int>(slot);
                    all_match =
                        statement.column_is_null(column) ? key == null_key : key == statement.column_int64(column);
                }
                if (all_match && is_live(it->second))
                    positions.push_back(it->second);
            }
        }
    } catch (const Error&) {
        statement.reset();
        throw;
    }
    statement.reset();
    // SQL returns rows in its own order; sorting lets find() use binary search.
    std::sort(positions.begin(), positions.end());
    last_find_.criterion.assign(criterion);
    last_find_.generation = database_->generation();
    last_find_.positions = std::move(positions);
    last_find_.valid = true;
    return last_find_.positions;
}

void Recordset::find(std::string_view criterion, bool forward, bool from_current)
{
    const auto& positions = matching_positions(criterion);
    long long best = -1;
    if (!from_current && !positions.empty()) {
        best = forward ? positions.front() : positions.back();
    } else if (from_current && forward) {
        const auto next = std::upper_bound(positions.begin(), positions.end(), position_);
        best = next == positions.end() ? -1 : *next;
    } else if (from_current) {
        const auto next = std::lower_bound(positions.begin(), positions.end(), position_);
        best = next == positions.begin() ? -1 : *(next - 1);
    }
    no_match_ = best == -1;
    // Only a successful find drops a pending edit and moves. A failed one leaves both the position
    // and the pending values as they were.
    if (!no_match_) {
        cancel_update();
        position_ = best;
    }
}

void Recordset::find_first(std::string_view criterion)
{
    find(criterion, true, false);
}
void Recordset::find_last(std::string_view criterion)
{
    find(criterion, false, false);
}
void Recordset::find_next(std::string_view criterion)
{
    find(criterion, true, true);
}
void Recordset::find_previous(std::string_view criterion)
{
    find(criterion, false, true);
}

} // namespace db
