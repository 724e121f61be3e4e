// The SQL dialect of the program's statements, mapped onto SQLite: a tokenizer that
// leaves strings and bracketed names intact, the statement translation, the quoting
// helper for text values, and the split of a SELECT into the parts recordsets need.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// Text as an SQL string literal with apostrophes doubled: O'Brien -> 'O''Brien'.
// Every text value put into SQL or a criterion goes through here.
std::string quote_text(std::string_view text);

// A table, field, index, relation or trigger name in brackets, for names that hold colons or
// blanks: [D:Readings]. Every name put into SQL text goes through here. SQLite has no escape
// for "]" inside brackets, so a name holding "]" or a NUL is refused (db::Error).
std::string bracket_name(std::string_view name);

// Translates one statement of the program's dialect into SQLite's:
//   DELETE * FROM -> DELETE FROM;  DISTINCTROW -> DISTINCT;  True/Yes -> 1, False/No -> 0;
//   "text" -> 'text';  SELECT ... INTO T FROM ... -> CREATE TABLE T AS SELECT ... FROM ...;
//   UPDATE A INNER JOIN B ON c SET x = e [WHERE w] -> UPDATE A SET x = e FROM B WHERE (c) [AND (w)];
//   = ANY ( -> IN (;  qualified SET targets lose their table;  CDATE/CDate call the engine's
//   date function. Throws db::Error on an unterminated string or bracket.
std::string translate_sql(std::string_view sql);

struct TableReference
{
    std::string name; // without brackets
    std::string alias; // the name the statement uses for it (the name itself when no alias)
};

// A SELECT statement (already translated) cut into its parts.
struct SelectParts
{
    bool distinct = false;
    std::string select_list;
    std::string from_clause; // after FROM, up to WHERE / GROUP / ORDER / HAVING / LIMIT
    std::string where_clause; // without the WHERE keyword; empty when none
    std::string tail; // GROUP BY ... ORDER BY ... as written
    std::string order_by; // ORDER BY ... alone, empty when none
    std::vector<TableReference> tables;
    // True when the result rows cannot be traced to table rows: grouping, DISTINCT,
    // aggregates, compound selects, sub-selects in FROM.
    bool aggregated = false;
};

// Splits a translated SELECT; throws db::Error when the text is not a single SELECT.
SelectParts split_select(std::string_view translated_sql);

// Removes one level of brackets: "[D:Readings]" -> "D:Readings".
std::string unbracket(std::string_view name);

} // namespace db

namespace db {

// A statement with its literal strings and numbers taken out as parameters, so that
// criteria that differ only in their values share one prepared statement.
struct ParameterizedSql
{
    std::string sql;
    std::vector<std::string> texts; // parameter values, in order
    std::vector<unsigned char> numeric; // per parameter: 1 when it was a number
};
ParameterizedSql parameterize(std::string_view translated_sql);

} // namespace db

namespace db {

// A find criterion in the program's dialect with its literal strings and numbers taken out
// as anonymous parameters ("?"), before translation: criteria that differ only in their
// values share one shape, translated and prepared once.
ParameterizedSql parameterize_criterion(std::string_view criterion);

// For each item of a select list: the column an item such as MIN([T].Field) or MAX(Field)
// reads (the result keeps that column's type); empty for any other item.
struct AggregateSource
{
    std::string table;
    std::string field;
};
std::vector<AggregateSource> aggregate_sources(std::string_view select_list);

// A recordset source that is a bare table name ("LookUp:Countries" or "[LookUp:Countries]"):
// the name without brackets; nothing for any other text.
std::optional<std::string> bare_table_source(std::string_view source);

} // namespace db
