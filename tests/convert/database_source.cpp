// Reading a database of ours back as an Access description: field types, indexes and
// relations from the structure interface, rows from a snapshot of each table.
#include "convert/database_source.h"

#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "db/engine/structure.h"

namespace testing_support {
namespace {

convert::SourceType source_type(const db::FieldDef& field)
{
    switch (field.type) {
    case db::FieldType::yes_no:
        return convert::SourceType::yes_no;
    case db::FieldType::integer:
        return field.auto_increment ? convert::SourceType::counter : convert::SourceType::long_integer;
    case db::FieldType::single:
        return convert::SourceType::single;
    case db::FieldType::real:
        return convert::SourceType::real;
    case db::FieldType::date:
        return convert::SourceType::date_time;
    case db::FieldType::text:
        return convert::SourceType::text;
    case db::FieldType::memo:
        return convert::SourceType::memo;
    }
    return convert::SourceType::text;
}

class SnapshotRows : public convert::RowReader
{
public:
    SnapshotRows(db::Database& database, const std::string& table)
        : rows_(database.open_recordset("SELECT * FROM " + db::bracket_name(table), db::RecordsetType::snapshot))
    { }

    bool next(std::vector<db::Value>& row) override
    {
        if (started_ && !rows_->eof())
            rows_->move_next();
        started_ = true;
        if (rows_->eof())
            return false;
        row.clear();
        for (int i = 0; i < rows_->field_count(); ++i)
            row.push_back(rows_->value(i));
        return true;
    }

private:
    std::unique_ptr<db::Recordset> rows_;
    bool started_ = false;
};

} // namespace

DatabaseSource::DatabaseSource(db::Database& database) : database_(database)
{
    db::TableDefs tables(database);
    for (const auto& name : database.table_names()) {
        if (name.rfind("MSys", 0) == 0)
            continue;
        const db::TableDef definition = tables.item(name);
        convert::SourceTable table;
        table.name = definition.name;
        for (const auto& field : definition.fields)
            table.fields.push_back({field.name, source_type(field), field.size, field.required, field.allow_zero_length,
                                    field.default_value});
        for (const auto& index : definition.indexes)
            table.indexes.push_back({index.name, index.fields, index.unique, index.primary});
        table.row_count = db::count_rows(database, db::bracket_name(name));
        tables_.push_back(table);
    }
    db::Relations relations(database);
    for (int i = 0; i < relations.count(); ++i) {
        const auto relation = relations.item(i);
        relations_.push_back({relation.name,
                              relation.table,
                              {relation.field},
                              relation.foreign_table,
                              {relation.foreign_name},
                              true,
                              (relation.attributes & db::relation_update_cascade) != 0});
    }
}

std::unique_ptr<convert::RowReader> DatabaseSource::rows(const convert::SourceTable& table)
{
    return std::make_unique<SnapshotRows>(database_, table.name);
}

} // namespace testing_support
