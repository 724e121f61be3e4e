// The coordinate system editor without widgets: lists, checks and writes. Values reach SQL
// bound; the transform table is written through its safe rewrite and a failure is shown.
#include "editors/coordinate_systems.h"

#include "core/processing_error.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/query.h"
#include "geodesy/connection.h"
#include "geodesy/projection_definitions.h"
#include "geodesy/table.h"

namespace editors {
namespace {

// Returns a copy of the text without its surrounding blanks, so typed values compare and store
// without padding.
std::string trimmed(const std::string& text)
{
    return std::string(core::trim_blanks(text));
}

// Turns a zero-based slot index into its field name: index 0 gives "P1" and index 7 gives "P8",
// matching the P1..P8 columns of both tables.
std::string slot_name(int index)
{
    return "P" + std::to_string(index + 1);
}

// Text that does not parse yields 0.0 instead of an error. validate_projection has already refused
// unparsable visible boxes, so only other text reaches this fallback.
double parameter_value(const std::string& text)
{
    double value = 0;
    return core::parse_number(core::trim_blanks(text), value) ? value : 0.0;
}

// Only the shown type is trimmed. Parameters compare as raw text, so a shown "1.0" against a
// loaded "1" counts as a difference. Names are not compared here; callers compare them.
bool projection_differs(const Projection& loaded, const Projection& shown)
{
    if (trimmed(shown.type) != loaded.type)
        return true;
    for (int i = 0; i < parameter_count; ++i)
        if (shown.parameters[static_cast<size_t>(i)] != loaded.parameters[static_cast<size_t>(i)])
            return true;
    return false;
}

// Looks the field up by name on every call. An absent field throws ProcessingError, which
// save_reference_projection catches and shows as a message.
void set_field(geodesy::Table& table, int record, const char* field, std::string value)
{
    const int index = table.find_field(field);
    if (index < 0)
        throw core::ProcessingError(std::string("the transform table has no field ") + field);
    table.set_string(record, index, std::move(value));
}

} // namespace

// Each record's key is its column 0, passed through core::clean_text. Without a connection the
// list is empty.
std::vector<std::string> table_keys(const geodesy::Connection& connection, const char* table_name)
{
    std::vector<std::string> keys;
    if (!connection.connected())
        return keys;
    const geodesy::Table& table = connection.table(table_name);
    for (int i = 0; i < table.record_count(); ++i)
        keys.push_back(core::clean_text(table.get_string(i, 0)));
    return keys;
}

std::vector<std::string> local_datum_transforms(const geodesy::Connection& connection, const std::string& datum)
{
    // The list starts with unknown_transform even without a connection. When the table has no
    // DATUM field, owner is negative and the loop never runs, so only that entry remains.
    std::vector<std::string> names {unknown_transform};
    if (!connection.connected())
        return names;
    const geodesy::Table& transforms = connection.table("ldatum");
    const int owner = transforms.find_field("DATUM");
    for (int i = 0; i < transforms.record_count() && owner >= 0; ++i)
        if (db::same_name(core::trim_blanks(transforms.get_string(i, owner)), core::trim_blanks(datum)))
            names.push_back(core::clean_text(transforms.get_string(i, 0)));
    return names;
}

std::optional<ParameterTexts> method_parameters(const geodesy::Connection& connection, const std::string& method)
{
    if (!connection.connected())
        return std::nullopt;
    const geodesy::Table& table = connection.table("transform_parameters");
    const int record = table.search(trimmed(method));
    if (record < 0)
        return std::nullopt;
    ParameterTexts names;
    for (int i = 0; i < parameter_count; ++i)
        if (const int field = table.find_field(slot_name(i)); field >= 0)
            names[static_cast<size_t>(i)] = trimmed(table.get_string(record, field));
    return names;
}

std::optional<Projection> transform_record(const geodesy::Connection& connection, const std::string& name)
{
    if (!connection.connected())
        return std::nullopt;
    const geodesy::Table& table = connection.table("transform");
    const int record = table.search(trimmed(name));
    if (record < 0)
        return std::nullopt;
    // The name is taken from the record's key in column 0, not from the argument. The type stays
    // empty when the table has no METHOD field.
    Projection projection {table.get_string(record, 0), {}, {}};
    if (const int field = table.find_field("METHOD"); field >= 0)
        projection.type = table.get_string(record, field);
    for (int i = 0; i < parameter_count; ++i) {
        const int field = table.find_field(slot_name(i));
        const std::string text = field < 0 ? std::string() : trimmed(table.get_string(record, field));
        // A missing field or a blank value becomes "0", the same text coord_param_row uses for a
        // null. This lets projections read from the two sources compare equal.
        projection.parameters[static_cast<size_t>(i)] = text.empty() ? "0" : text;
    }
    return projection;
}

std::optional<Projection> coord_param_row(db::Database& database, const std::string& name)
{
    db::Query row(database,
                  "SELECT ProjectionName, ProjectionType, P1, P2, P3, P4, P5, P6, P7, P8 FROM "
                  "[LookUp:CoordParam] WHERE ProjectionName = ?1");
    // The name is bound as given, untrimmed. Columns 2 to 9 hold P1 to P8, hence 2 + i below.
    row.bind(1, db::Value(name));
    if (!row.next())
        return std::nullopt;
    Projection projection {row.value(0).as_text(), row.is_null(1) ? "" : row.value(1).as_text(), {}};
    for (int i = 0; i < parameter_count; ++i)
        projection.parameters[static_cast<size_t>(i)] = row.is_null(2 + i) ? "0" : row.value(2 + i).as_text();
    return projection;
}

std::optional<CoordSystem> load_coord_system(db::Database& database, int id)
{
    db::Query row(database,
                  "SELECT CoordSystemName, DatumName, LocalDatumTransform, ProjectionName FROM "
                  "[LookUp:CoordSys] WHERE ID = ?1");
    row.bind(1, std::int64_t {id});
    if (!row.next())
        return std::nullopt;
    CoordSystem system;
    // Null columns read as empty strings.
    const auto text = [&row](int column) { return row.is_null(column) ? std::string() : row.value(column).as_text(); };
    system.system_name = text(0);
    system.datum = text(1);
    system.local_transform = text(2);
    system.projection.name = text(3);
    // When [LookUp:CoordParam] has no row for the name, the projection keeps only its name, with
    // an empty type and empty parameters.
    if (const auto projection = coord_param_row(database, system.projection.name))
        system.projection = *projection;
    return system;
}

int validate_projection(core::Host& host, const CoordSystem& shown, const std::array<bool, parameter_count>& visible,
                        const ParameterTexts& labels)
{
    // Every check runs even after an earlier failure, so the host shows one message per problem.
    // result only records that at least one check failed.
    int result = 0;
    const auto fail = [&host, &result](const std::string& message) {
        host.message(message);
        result = -1;
    };
    // Pairs each required box with the caption its message uses: a blank datum, for example, gives
    // "The Datum Name is not valid".
    const struct
    {
        const std::string& text;
        const char* label;
    } boxes[] = {{shown.system_name, "Coordinate System"},
                 {shown.datum, "Datum Name"},
                 {shown.local_transform, "Local Datum Transform"}};
    for (const auto& box : boxes)
        if (trimmed(box.text).empty())
            fail(std::string("The ") + box.label + " is not valid");
    if (trimmed(shown.projection.name).empty())
        fail("The Projection Name is not valid");
    if (trimmed(shown.projection.type).empty())
        fail("The Projection Type has not been selected");
    for (int i = 0; i < parameter_count; ++i) {
        double value = 0;
        // Only the parameter boxes visible for the method must parse. Hidden ones are skipped here
        // and written as 0 or empty by the save functions.
        if (visible[static_cast<size_t>(i)] &&
            !core::parse_number(core::trim_blanks(shown.projection.parameters[static_cast<size_t>(i)]), value))
            fail("The " + labels[static_cast<size_t>(i)] + " is not valid");
    }
    return result;
}

int save_quoravel_projection(db::Database& database, core::Host& host, const CoordSystem& shown,
                             const std::array<bool, parameter_count>& visible)
{
    try {
        const std::string name = trimmed(shown.projection.name);
        db::Query find(database, "SELECT ID FROM [LookUp:CoordParam] WHERE ProjectionName = ?1");
        find.bind(1, db::Value(name));
        // Whether a row with the trimmed name exists decides between UPDATE and INSERT. Both
        // statements number their placeholders the same way, so one sequence of binds serves
        // either.
        const bool exists = find.next();
        db::Query write(database,
                        exists ? "UPDATE [LookUp:CoordParam] SET ProjectionType = ?2, P1 = ?3, P2 = ?4, P3 = ?5, P4 = "
                                 "?6, P5 = ?7, P6 = ?8, P7 = ?9, P8 = ?10 WHERE ProjectionName = ?1"
                               : "INSERT INTO [LookUp:CoordParam] (ProjectionName, ProjectionType, P1, P2, P3, P4, P5, "
                                 "P6, P7, P8) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        write.bind(1, db::Value(name));
        write.bind(2, db::Value(trimmed(shown.projection.type)));
        // Parameters are bound as numbers: hidden slots as 0.0, visible ones parsed (an unparsable
        // one would become 0.0).
        for (int i = 0; i < parameter_count; ++i)
            write.bind(3 + i,
                       db::Value(visible[static_cast<size_t>(i)]
                                     ? parameter_value(shown.projection.parameters[static_cast<size_t>(i)])
                                     : 0.0));
        write.execute();
    } catch (const db::Error& error) {
        host.message("An error occurred while saving the projection : " + error.description());
        return -1;
    }
    return 0;
}

int save_reference_projection(geodesy::Connection& connection, db::Database& database, core::Host& host,
                              const CoordSystem& loaded, CoordSystem& shown,
                              const std::array<bool, parameter_count>& visible)
{
    std::string name = trimmed(shown.projection.name);
    const std::string type = trimmed(shown.projection.type);
    // Nothing is written when the trimmed name and the definition both match what was loaded.
    if (name == loaded.projection.name && !projection_differs(loaded.projection, shown.projection))
        return 0;
    if (!connection.connected()) {
        host.message("The projection cannot be saved: the reference tables are not available");
        return -1;
    }
    try {
        geodesy::Table& transforms = connection.table("transform");
        int record = transforms.search(name);
        // A name missing from the table gets a leading "*", unless it already starts with one, and
        // the search is repeated. For example, a missing "UTM50" becomes "*UTM50": that record is
        // overwritten if it exists and added otherwise. rfind('*', 0) tests only the first
        // character.
        if (record < 0 && name.rfind('*', 0) != 0) {
            name = "*" + name;
            record = transforms.search(name);
        }
        // The final name goes back into shown, so the coordinate system row written afterwards
        // stores the same name.
        shown.projection.name = name;
        const bool added = record < 0;
        if (added)
            record = transforms.add_record(name);
        set_field(transforms, record, "METHOD", type);
        // Units are set only on a record added here; an existing record keeps its units.
        if (added) {
            set_field(transforms, record, "UNIT_LENGTH", "m");
            set_field(transforms, record, "UNIT_ANGLE", "degree");
        }
        // Hidden slots are cleared to empty text, which transform_record later reads back as "0".
        for (int i = 0; i < parameter_count; ++i)
            set_field(transforms, record, slot_name(i).c_str(),
                      visible[static_cast<size_t>(i)] ? trimmed(shown.projection.parameters[static_cast<size_t>(i)])
                                                      : std::string());
        // Marks the table so that save_transform_table writes it.
        transforms.set_modified(true);
    } catch (const core::ProcessingError& error) {
        host.message(std::string("An error occurred while saving the projection : ") + error.what());
        return -1;
    }
    // Written at once through the table's safe rewrite; a failure is shown and the table stays
    // marked modified, so the next save tries again.
    geodesy::save_transform_table(connection, host);
    // The [LookUp:CoordParam] row is written after the rewrite, and its result is what this
    // function returns.
    return save_quoravel_projection(database, host, shown, visible);
}

int save_coord_system_row(db::Session& session, core::Host& host, int& id, const CoordSystem& shown)
{
    auto& database = *session.database;
    try {
        // A negative id inserts a row; otherwise the row with that ID is updated, using the extra
        // ?5 placeholder.
        db::Query write(database,
                        id < 0 ? "INSERT INTO [LookUp:CoordSys] (CoordSystemName, DatumName, LocalDatumTransform, "
                                 "ProjectionName) VALUES (?1, ?2, ?3, ?4)"
                               : "UPDATE [LookUp:CoordSys] SET CoordSystemName = ?1, DatumName = ?2, "
                                 "LocalDatumTransform = ?3, ProjectionName = ?4 WHERE ID = ?5");
        write.bind(1, db::Value(trimmed(shown.system_name)));
        write.bind(2, db::Value(trimmed(shown.datum)));
        write.bind(3, db::Value(trimmed(shown.local_transform)));
        write.bind(4, db::Value(trimmed(shown.projection.name)));
        if (id >= 0)
            write.bind(5, std::int64_t {id});
        write.execute();
        if (id < 0) {
            db::Query last(database, "SELECT MAX(ID) FROM [LookUp:CoordSys]");
            // The new row's ID is taken as the largest ID in the table, or -1 when the query
            // returns no row.
            id = last.next() ? static_cast<int>(last.integer(0)) : -1;
        }
    } catch (const db::Error& error) {
        host.message("An error occurred while saving the coordinate system : " + error.description());
        return -1;
    }
    // This runs only after a successful write. The CoordSys and CoordParam kept recordsets are
    // reopened to see the new rows, and the name lists are rebuilt from them.
    session.tables.reopen(database, db::KeptTable::coord_sys);
    session.tables.reopen(database, db::KeptTable::coord_param);
    db::load_lookup_names(database, session.tables.by_table_name(), session.names);
    return 0;
}

int delete_coord_system(db::Session& session, core::Host& host, int id)
{
    auto& database = *session.database;
    try {
        db::Query remove(database, "DELETE FROM [LookUp:CoordSys] WHERE ID = ?1");
        remove.bind(1, std::int64_t {id});
        remove.execute();
    } catch (const db::Error& error) {
        host.message("An error occurred while deleting the coordinate system : " + error.description());
        return -1;
    }
    // Only the CoordSys recordset is reopened; the projection's [LookUp:CoordParam] row is not
    // deleted.
    session.tables.reopen(database, db::KeptTable::coord_sys);
    db::load_lookup_names(database, session.tables.by_table_name(), session.names);
    return 0;
}

bool geographic_depends(const CoordSystem& loaded, const CoordSystem& shown)
{
    // The shown values are trimmed and compared with the loaded values as stored. A change of the
    // system name alone returns false.
    return trimmed(shown.datum) != loaded.datum || trimmed(shown.local_transform) != loaded.local_transform ||
        trimmed(shown.projection.name) != loaded.projection.name ||
        projection_differs(loaded.projection, shown.projection);
}

} // namespace editors
