// Prepared statements: binding program values, reading columns by declared type.
#include "db/engine/statement.h"

#include "core/dates.h"
#include "db/engine/database.h"
#include "db/engine/error.h"

#include <cctype>

namespace db::detail {

void check(sqlite3* connection, int code, const std::string& sql)
{
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return;
    if ((code & 0xff) == SQLITE_INTERRUPT)
        throw Error(stopped_description, sql, code);
    std::string message = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
    throw Error(message, sql, code);
}

Statement::Statement(sqlite3* connection, const std::string& sql) : connection_(connection), sql_(sql)
{
    const char* tail = nullptr;
    check(connection_, sqlite3_prepare_v2(connection_, sql.c_str(), static_cast<int>(sql.size()), &statement_, &tail),
          sql);
    for (; tail != nullptr && *tail != '\0'; ++tail)
        if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail)))
            more_statements_ = true;
    if (statement_ == nullptr)
        throw Error("The statement is empty", sql);
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

void Statement::bind(int index, const Value& value)
{
    int code = SQLITE_OK;
    switch (value.kind()) {
    case ValueKind::null:
        code = sqlite3_bind_null(statement_, index);
        break;
    case ValueKind::boolean:
        code = sqlite3_bind_int(statement_, index, value.as_bool() ? 1 : 0);
        break;
    case ValueKind::integer:
        code = sqlite3_bind_int(statement_, index, value.as_int());
        break;
    case ValueKind::real:
        code = sqlite3_bind_double(statement_, index, value.as_double());
        break;
    case ValueKind::date:
        code = sqlite3_bind_double(statement_, index, core::normalise_to_milliseconds(value.as_date()));
        break;
    case ValueKind::text: {
        const std::string text = value.as_text();
        code = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    check(connection_, code, sql_);
}

void Statement::bind_int64(int index, sqlite3_int64 value)
{
    check(connection_, sqlite3_bind_int64(statement_, index, value), sql_);
}

bool Statement::step()
{
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    sqlite3_reset(statement_);
    check(connection_, code, sql_);
    return false;
}

void Statement::reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

void Statement::run()
{
    while (step()) { }
    sqlite3_reset(statement_);
}

int Statement::column_count() const
{
    return sqlite3_column_count(statement_);
}

namespace {
std::string text_or_empty(const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

std::string Statement::column_name(int column) const
{
    return text_or_empty(sqlite3_column_name(statement_, column));
}

std::string Statement::column_table(int column) const
{
    return text_or_empty(sqlite3_column_table_name(statement_, column));
}

std::string Statement::column_origin(int column) const
{
    return text_or_empty(sqlite3_column_origin_name(statement_, column));
}

std::string Statement::column_declared_type(int column) const
{
    return text_or_empty(sqlite3_column_decltype(statement_, column));
}

sqlite3_int64 Statement::column_int64(int column) const
{
    return sqlite3_column_int64(statement_, column);
}

bool Statement::column_is_null(int column) const
{
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Value Statement::column_value(int column, const std::string& declared_type) const
{
    if (declared_type.empty())
        return column_value(column, nullptr);
    const FieldType type = field_type_from_declared(declared_type);
    return column_value(column, &type);
}

Value Statement::column_value(int column, const FieldType* type) const
{
    const int storage = sqlite3_column_type(statement_, column);
    if (storage == SQLITE_NULL)
        return {};
    if (type != nullptr) {
        switch (*type) {
        case FieldType::yes_no:
            return Value(sqlite3_column_int64(statement_, column) != 0);
        case FieldType::integer:
            if (storage == SQLITE_INTEGER)
                return Value(static_cast<int>(sqlite3_column_int64(statement_, column)));
            break;
        case FieldType::single:
        case FieldType::real:
            return Value(sqlite3_column_double(statement_, column));
        case FieldType::date:
            return Value::date(sqlite3_column_double(statement_, column));
        case FieldType::text:
        case FieldType::memo:
            break;
        }
    }
    switch (storage) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 number = sqlite3_column_int64(statement_, column);
        if (number >= INT32_MIN && number <= INT32_MAX)
            return Value(static_cast<int>(number));
        return Value(static_cast<double>(number));
    }
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(statement_, column));
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return Value(std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))));
    }
    }
}

} // namespace db::detail
