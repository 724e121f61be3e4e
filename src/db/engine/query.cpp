// Prepared statements for bulk passes.
#include "db/engine/query.h"

#include "db/engine/error.h"
#include "db/engine/statement.h"

namespace db {

Query::Query(Database& database, std::string_view sql)
    : database_(database)
    , statement_(std::make_unique<detail::Statement>(database.handle(), database.translated(sql)))
    , writes_(sqlite3_stmt_readonly(statement_->handle()) == 0)
{ }

Query::~Query() = default;

void Query::bind(int index, const Value& value)
{
    statement_->bind(index, value);
}
void Query::bind(int index, std::int64_t value)
{
    statement_->bind_int64(index, value);
}

bool Query::next()
{
    if (!stepping_ && writes_)
        database_.before_write();
    stepping_ = true;
    try {
        if (statement_->step())
            return true;
    } catch (const Error&) {
        stepping_ = false;
        if (writes_)
            database_.after_failed_write();
        throw;
    }
    sqlite3_reset(statement_->handle());
    stepping_ = false;
    if (writes_)
        database_.after_write(sqlite3_changes64(database_.handle()));
    return false;
}

void Query::execute()
{
    if (writes_)
        database_.before_write();
    try {
        while (statement_->step()) { }
    } catch (const Error&) {
        if (writes_)
            database_.after_failed_write();
        throw;
    }
    sqlite3_reset(statement_->handle());
    if (writes_)
        database_.after_write(sqlite3_changes64(database_.handle()));
}

Value Query::value(int column) const
{
    return statement_->column_value(column, statement_->column_declared_type(column));
}

double Query::real(int column) const
{
    return sqlite3_column_double(statement_->handle(), column);
}
std::int64_t Query::integer(int column) const
{
    return statement_->column_int64(column);
}
bool Query::is_null(int column) const
{
    return statement_->column_is_null(column);
}

long long count_rows(Database& database, std::string_view bracketed_table)
{
    Query count(database, "SELECT Count(*) FROM " + std::string(bracketed_table));
    const long long rows = count.next() ? count.integer(0) : 0;
    while (count.next()) { }
    return rows;
}

} // namespace db
