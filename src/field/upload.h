// The upload of the field database into the survey database: new meters, the lookup entries
// the survey database lacks, then for each listed file its data-file row, a location per
// reading found or created by its location key, its readings inserted or updated by their
// natural key, and its reduction. All of it is one transaction across both databases (the
// survey database commits first), so an error leaves both as they were and a repeated
// upload is harmless: it finds everything by name and key again.
#pragma once

#include "db/kept_recordsets.h"
#include "field/brackfell_tables.h"
#include "field/field_link.h"

#include <string>
#include <unordered_map>

namespace field {

// Field IDs of one lookup table to survey IDs. An unmapped ID is an error naming the table
// and the ID.
class IdMap
{
public:
    explicit IdMap(std::string table = {}) : table_(std::move(table)) { }
    void set(long long field_id, int survey_id) { ids_[field_id] = survey_id; }
    // Throws import::ImportError for an ID without a mapped row.
    int translate(long long field_id) const;
    // `value` of field `field` of the reading `reading` (for the message of a null).
    int translate(const db::Value& value, const std::string& field, const std::string& reading) const;
    size_t size() const { return ids_.size(); }
    const std::string& table() const { return table_; }

private:
    std::string table_;
    std::unordered_map<long long, int> ids_;
};

// The mapped lookup tables, in mapping order.
enum class MappedTable
{
    coord_param,
    coord_sys,
    sources,
    operators,
    base_stations,
    countries,
    maps,
    licences,
};
inline constexpr int mapped_table_count = 8;

struct MappedTableInfo
{
    const char* field_table; // bracketed
    const char* name_field;
    db::KeptTable survey_table;
    bool projection_names; // the UTM29 / UTM30 / HGauss fallbacks apply
};
const MappedTableInfo& mapped_table_info(MappedTable table);

struct IdMaps
{
    IdMap maps[mapped_table_count];
    IdMap& operator[](MappedTable table) { return maps[static_cast<int>(table)]; }
    const IdMap& operator[](MappedTable table) const { return maps[static_cast<int>(table)]; }
};

struct MapResult
{
    IdMap ids;
    int inserted = 0;
};
// Maps one field lookup table onto its survey table, inserting the rows the survey table
// lacks (every field but ID, CoordinateSystem translated through `coordinate_systems`).
// Throws db::Error or import::ImportError.
MapResult map_lookup_table(FieldContext& context, MappedTable table, const IdMap& coordinate_systems);
// Maps every table in order; after new coordinate systems the projections are synchronised.
IdMaps map_lookups(FieldContext& context);

// The survey name a field coordinate-system or projection name is looked up under when its own
// name is absent ("UTM29" → "UTM zone 29N", "UTM30" → "UTM zone 30N", "HGauss" → the
// Portuguese grid); empty for other names.
std::string fallback_projection_name(const std::string& name);

// "Upload Data" after the caller's validation: 0 committed, -1 after the message (both databases
// then as they were, unless the failure came between the two commits, when the message says
// so). The incomplete readings the field database still holds are removed in the same
// transaction, and the report goes on from what it holds.
int upload_brackfell(FieldContext& context);
// The same with validate_brackfell run inside the transaction, after the incomplete readings
// are removed (as listing the files removes them on the upload screen): a validation that
// fails or that the user refuses undoes their removal, so the field database is as it was.
int check_and_upload_brackfell(FieldContext& context);

inline constexpr const char* upload_done = "Brackfell Data has been uploaded";
inline constexpr const char* delete_question = "Delete the data from the Brackfell database?";

} // namespace field
