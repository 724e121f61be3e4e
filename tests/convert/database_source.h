// A conversion Source filled from a database file of ours, so that a survey database of any
// structure (the upgrade's older survey among them) can be fed through the conversion.
#pragma once

#include "convert/source.h"
#include "db/engine/database.h"

namespace testing_support {

class DatabaseSource : public convert::Source
{
public:
    // Describes every table of `database` except the engine's hidden ones, and its relations.
    explicit DatabaseSource(db::Database& database);

    const std::vector<convert::SourceTable>& tables() const override { return tables_; }
    const std::vector<convert::SourceRelation>& relations() const override { return relations_; }
    const std::vector<std::string>& other_objects() const override { return others_; }
    std::unique_ptr<convert::RowReader> rows(const convert::SourceTable& table) override;

    std::vector<convert::SourceTable>& edit_tables() { return tables_; }
    std::vector<std::string>& edit_other_objects() { return others_; }

private:
    db::Database& database_;
    std::vector<convert::SourceTable> tables_;
    std::vector<convert::SourceRelation> relations_;
    std::vector<std::string> others_;
};

} // namespace testing_support
