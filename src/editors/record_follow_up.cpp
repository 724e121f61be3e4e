// The editors' follow-up: which rows changed, location keys kept current, and the recalculations
// run when an editor closes.
#include "editors/record_follow_up.h"

#include "core/status.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/query.h"
#include "db/location_key.h"
#include "derived/bouguer.h"
#include "derived/repeats.h"

#include <string>

namespace editors {
namespace {

constexpr const char* position_fields[] = {"Longitude", "Latitude"};
// What a reading's free air and Bouguer are computed from, on the reading and on its location.
constexpr const char* reading_anomaly_inputs[] = {"AbsG", "BouguerDensity", "StationNumber", "LocationID"};
constexpr const char* location_anomaly_inputs[] = {"Latitude", "Elevation"};

// Whether the field at `index` is `table`.`field` of the recordset.
bool is_field(db::Recordset& rows, int index, const std::string& table, const char* field)
{
    // field_index throws db::Error for a name the recordset lacks, which counts as no match.
    // Comparing the index decides which table a written column belongs to when the readings join
    // holds the same bare name on both tables.
    try {
        return rows.field_index(table + "." + field) == index;
    } catch (const db::Error&) {
        return false; // the recordset has no such field
    }
}

// The array's size is a template parameter, so the field lists above pass without a separate
// count.
template <size_t n>
bool is_any_of(db::Recordset& rows, int index, const std::string& table, const char* const (&fields)[n])
{
    for (const char* field : fields)
        if (is_field(rows, index, table, field))
            return true;
    return false;
}

// The bare field name of "Table.Field".
std::string bare_name(const std::string& name)
{
    // Uses the last dot, so "[D:Location].Latitude" gives "Latitude". A name with no dot comes
    // back unchanged.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

// A written field counts as a location field only when "[D:Location].<bare name>" resolves to that
// same index. Any other field, including one whose qualified lookup fails, counts as a reading
// field.
void note_written_fields(RecordEdits& edits, db::Recordset& rows, const std::set<int>& fields)
{
    const std::string location = "[D:Location]";
    for (const int index : fields) {
        const std::string name = bare_name(rows.field_name(index));
        const bool on_location = is_field(rows, index, location, name.c_str());
        (on_location ? edits.locations : edits.readings) = true;
        if (on_location && is_any_of(rows, index, location, position_fields))
            edits.moved_locations.insert(rows.value(location + ".LocationID").as_int());
    }
}

void update_location_key(db::Database& database, long long location_id)
{
    db::Query position(database, "SELECT Longitude, Latitude FROM [D:Location] WHERE LocationID = ?1");
    position.bind(1, std::int64_t {location_id});
    // With no row, or with either coordinate null, nothing is written and the stored key stays as
    // it was.
    if (!position.next() || position.is_null(0) || position.is_null(1))
        return;
    const db::LocationKey key = db::make_location_key(position.real(0), position.real(1));
    // Reading past the single row ends the read before the UPDATE runs on the same database.
    position.next(); // ends the read (one row at most)
    db::Query write(database,
                    "UPDATE [D:Location] SET QuadVal_XY = ?1, QuadVal_X = ?2, QuadVal_Y = ?3 WHERE "
                    "LocationID = ?4");
    write.bind(1, db::Value(key.quad_val_xy()));
    write.bind(2, db::Value(key.quad_val_x));
    write.bind(3, db::Value(key.quad_val_y));
    write.bind(4, std::int64_t {location_id});
    write.execute();
}

namespace {

// The ID of the current row's reading or location.
long long row_id(db::Recordset& rows, const std::string& table, const char* key)
{
    // The qualified name is tried first for the joined readings recordset. A single-table
    // recordset throws on it and is then read by the bare name.
    try {
        return rows.value(table + "." + key).as_int();
    } catch (const db::Error&) {
        return rows.value(key).as_int(); // a recordset of the one table
    }
}

// The anomalies of the readings a write changed an input of, current in the write's transaction.
void recalc_written_anomalies(db::Database& database, db::Recordset& rows, const std::set<int>& fields)
{
    const std::string location = "[D:Location]";
    bool reading_inputs = false, levelling = false, location_inputs = false;
    for (const int index : fields) {
        const std::string name = bare_name(rows.field_name(index));
        // A location field only sets location_inputs. The continue keeps a location column that
        // shares a bare name with a reading input from setting the reading flags.
        if (is_field(rows, index, location, name.c_str())) {
            for (const char* input : location_anomaly_inputs)
                location_inputs = location_inputs || db::same_name(name, input);
            continue;
        }
        for (const char* input : reading_anomaly_inputs)
            reading_inputs = reading_inputs || db::same_name(name, input);
        levelling = levelling || db::same_name(name, "LevellingFactor");
    }
    // Every reading at the location is recomputed. The criterion holds only a formatted integer,
    // so no outside text reaches SQL.
    if (location_inputs)
        derived::recalc_edited_readings(database,
                                        "r.LocationID = " + std::to_string(row_id(rows, location, "LocationID")),
                                        derived::EditedInputs::anomaly_inputs);
    // Both blocks can run for one write. For example, Elevation and AbsG written together
    // recompute the location's readings and then this reading. A write of only LevellingFactor
    // asks for levelling_only.
    if (reading_inputs || levelling)
        derived::recalc_edited_readings(
            database, "r.ReadingID = " + std::to_string(row_id(rows, "[D:Readings]", "ReadingID")),
            reading_inputs ? derived::EditedInputs::anomaly_inputs : derived::EditedInputs::levelling_only);
}

} // namespace

// The notes go into a fresh RecordEdits and are merged only after the key updates and
// recalculations return. A db::Error thrown on the way leaves `edits` untouched.
void follow_row_write(db::Database& database, db::Recordset& rows, const std::set<int>& fields, RecordEdits& edits)
{
    RecordEdits noted;
    note_written_fields(noted, rows, fields);
    for (const long long location : noted.moved_locations)
        update_location_key(database, location);
    recalc_written_anomalies(database, rows, fields);
    edits.readings = edits.readings || noted.readings;
    edits.locations = edits.locations || noted.locations;
    edits.moved_locations.insert(noted.moved_locations.begin(), noted.moved_locations.end());
}

// Any db::Error from the notes, the key writes or the recalculations becomes one host message and
// a failure status.
int note_row_written(db::Database& database, db::Recordset& rows, const std::set<int>& fields, core::Host& host,
                     RecordEdits& edits)
{
    try {
        follow_row_write(database, rows, fields, edits);
    } catch (const db::Error& error) {
        host.message("An error occurred while updating the location key : " + error.description());
        return core::status::failure;
    }
    return core::status::success;
}

int finish_record_edits(db::Session& session, core::Host& host, const RecordEdits& edits, bool always_flag_repeats)
{
    using Routine = int (*)(db::Session&, core::Host&);
    // The steps run in table order. Each carries its own run condition, so the repeat flags can
    // run alone when nothing changed.
    const struct
    {
        Routine routine;
        bool runs;
    } steps[] = {
        {derived::recalc_repeats_and_duplicates, edits.any() || always_flag_repeats},
        {derived::recalc_levelled_bouguer, edits.any()},
        {derived::recalc_averaged_bouguer, edits.any()},
        {derived::recalc_complete_bouguer, edits.any()},
    };
    // The first routine that does not return success stops the chain, and the later steps are not
    // run.
    for (const auto& step : steps)
        if (step.runs && step.routine(session, host) != core::status::success)
            return core::status::failure;
    return core::status::success;
}

} // namespace editors
