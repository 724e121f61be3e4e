// The conversion of an Access database, described by a Source, into a new database file of
// ours: every user table with its fields, rows and indexes, and the file's relations. The new
// file is written under a temporary name and takes the target's name only when everything
// arrived, so that a failure leaves no partial file behind.
#pragma once

#include "convert/source.h"
#include "core/host.h"
#include "db/engine/structure.h"

#include <optional>
#include <string>
#include <vector>

namespace convert {

struct ConvertedTable
{
    std::string name;
    long long rows = 0;
};

struct ConversionSummary
{
    std::vector<ConvertedTable> tables;
    // What was left out, each with its kind: "query Monthly totals", "field Employees.Photo
    // (OLE object)", "relation CustomersOrders (referential integrity not enforced)" ...
    std::vector<std::string> skipped;
};

// The field of ours for an Access field; nothing for a type that is not converted (binary, OLE
// object, attachment), with the reason in `reason`. A default value that is not a plain
// number, yes/no word or quoted text is left out and noted in `reason` too.
std::optional<db::FieldDef> target_field(const SourceField& field, std::string& reason);

// Writes the database described by `source` into the new file `target` (an existing file of
// that name is replaced only on success). 0; -1 when something could not be read or written,
// after the message "An error occurred while converting the Access database : " with the
// description. The status bar names each table and the progress bar follows the rows.
int convert_database(Source& source, const std::string& target, core::Host& host, ConversionSummary& summary);

// The summary shown after a conversion: tables with their rows, then what was skipped.
std::string summary_text(const std::string& source_path, const std::string& target_path,
                         const ConversionSummary& summary);

} // namespace convert
