// The rows of the results grid, read as they are needed: one statement over the last query
// whose rows are fetched in blocks, each row as the grid's cell texts (lookup IDs as names,
// numbers in the grid's formats). A million-row result opens at once.
#pragma once

#include "db/engine/database.h"
#include "db/lookup_names.h"
#include "query/query_definition.h"

#include <memory>
#include <string>
#include <vector>

namespace db {
class Query;
}

namespace output {

class ResultRows
{
public:
    // Prepares the statement; throws db::Error.
    ResultRows(db::Database& database, const db::LookupNames& names, const query::CurrentQuery& current);
    ~ResultRows();
    ResultRows(const ResultRows&) = delete;
    ResultRows& operator=(const ResultRows&) = delete;

    // The column headings after the row number: "Country", "Map", ... or "File Name", ...
    static std::vector<std::string> headings(int query_kind);
    int query_kind() const { return kind_; }

    // Up to `count` further rows; fewer at the end. Throws db::Error.
    std::vector<std::vector<std::string>> fetch(int count);
    bool at_end() const { return at_end_; }

private:
    const db::LookupNames& names_;
    int kind_;
    std::unique_ptr<db::Query> rows_;
    bool at_end_ = false;
};

} // namespace output
