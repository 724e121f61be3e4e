// What the conversion reads: the description of an Access database (its user tables with
// their fields and indexes, its relations, the objects it holds that are not converted) and
// the rows of each table. The Access file reader fills it in the program; tests fill it from
// their own descriptions. Nothing here writes.
#pragma once

#include "db/engine/value.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace convert {

// The field types of an Access table.
enum class SourceType
{
    yes_no,
    byte,
    integer, // 16-bit
    long_integer, // 32-bit
    counter, // 32-bit, assigned by the engine (AutoNumber)
    currency,
    single,
    real, // double precision
    date_time,
    text,
    memo,
    replication_id, // a GUID
    decimal,
    binary,
    ole_object,
    attachment, // the newer format's multi-valued and attachment fields
};

struct SourceField
{
    std::string name;
    SourceType type = SourceType::text;
    int size = 0; // characters, for text fields
    bool required = false;
    bool allow_zero_length = true;
    std::string default_value; // as Access keeps it: "0", "Yes", "\"text\"", "Now()", or empty
};

struct SourceIndex
{
    std::string name;
    std::vector<std::string> fields;
    bool unique = false;
    bool primary = false;
};

struct SourceTable
{
    std::string name;
    std::vector<SourceField> fields;
    std::vector<SourceIndex> indexes;
    long long row_count = 0; // as the file states it; the rows read must match it
};

// A relation as the file keeps it: primary table and fields, foreign table and fields.
struct SourceRelation
{
    std::string name;
    std::string table;
    std::vector<std::string> fields;
    std::string foreign_table;
    std::vector<std::string> foreign_fields;
    bool enforced = true; // referential integrity
    bool update_cascade = false;
};

// Rows of one table, one at a time: a value per field of the table's description, in its
// order (null, yes/no, 32-bit integer, double, text in UTF-8, or a date as its raw day number).
class RowReader
{
public:
    virtual ~RowReader() = default;
    // False after the last row. Throws SourceError when a row cannot be read.
    virtual bool next(std::vector<db::Value>& row) = 0;
};

class Source
{
public:
    virtual ~Source() = default;
    // The user tables, in the file's order.
    virtual const std::vector<SourceTable>& tables() const = 0;
    virtual const std::vector<SourceRelation>& relations() const = 0;
    // Objects that are not converted, each as "query Monthly totals", "form Orders",
    // "system table MSysObjects" ...
    virtual const std::vector<std::string>& other_objects() const = 0;
    // Throws SourceError when the table cannot be read.
    virtual std::unique_ptr<RowReader> rows(const SourceTable& table) = 0;
};

// A source that cannot be read: a damaged, incomplete or encrypted file. The text is shown to
// the user after the conversion's own message.
class SourceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace convert
