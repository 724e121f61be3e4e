// The file parameters editor without widgets: loading, checks, set-based writes, recalculations
// and the deletion of a file. Never touches a widget; every value reaches SQL bound.
#include "editors/file_parameters.h"

#include "core/dates.h"
#include "core/number_format.h"
#include "core/status.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/query.h"
#include "derived/bouguer.h"
#include "derived/geographic_coordinates.h"
#include "derived/reading_values.h"
#include "derived/repeats.h"

namespace editors {
namespace {

// The order must match the FileList values, because every lookup indexes this array, and the ids
// arrays of loaded and shown files, by the enum value. The four entries with on_location true must
// stay consecutive from country, in the column order load_first_field_reading reads.
const std::array<FileListSource, file_list_count> sources = {{
    {"[D:BaseStations]", "BSName", "BaseStation", false, "No base station has been selected"},
    {"[LookUp:Operators]", "Operator", "Operator", false, "No operator has been selected"},
    {"[LookUp:Sources]", "Source", "Source", false, "No source has been selected"},
    {"[LookUp:Countries]", "Country", "Country", true, "No country has been selected"},
    {"[LookUp:Maps]", "MapName", "Map", true, "No map has been selected"},
    {"[LookUp:CoordSys]", "CoordSystemName", "CoordinateSystem", true, "No coordsys has been selected"},
    {"[LookUp:Licences]", "LName", "LicenceID", true, "No licence has been selected"},
}};

int id_or_none(const db::Value& value)
{
    // A null ID becomes -1, the "none" value that check_file_values refuses.
    return value.is_null() ? -1 : value.as_int();
}

// The first field reading of the file: its date, meter, and the IDs it and its location carry.
void load_first_field_reading(db::Database& database, LoadedFile& loaded)
{
    // StationNumber > 0 selects field readings, and the lowest ReadingID counts as the first.
    db::Query first(database,
                    "SELECT ReadingTime, MeterID, BaseStation, Operator, Source, LocationID FROM [D:Readings] "
                    "WHERE FileNameID = ?1 AND StationNumber > 0 ORDER BY ReadingID LIMIT 1");
    first.bind(1, std::int64_t {loaded.file_id});
    // A file with no field readings keeps has_field_readings false and the default IDs of a fresh
    // LoadedFile.
    if (!first.next())
        return;
    loaded.has_field_readings = true;
    if (!first.is_null(0))
        loaded.date = core::format_date(first.value(0).as_date(), "dd-mmm-yyyy");
    const db::Value meter_id = first.value(1);
    loaded.ids[static_cast<size_t>(FileList::base_station)] = id_or_none(first.value(2));
    loaded.ids[static_cast<size_t>(FileList::operator_name)] = id_or_none(first.value(3));
    loaded.ids[static_cast<size_t>(FileList::source)] = id_or_none(first.value(4));
    const db::Value location_id = first.value(5);
    // The serial is looked up only for a non-null MeterID. A missing [M:Valid] row leaves meter
    // empty.
    if (!meter_id.is_null()) {
        db::Query meter(database, "SELECT SerialNo FROM [M:Valid] WHERE ID = ?1");
        meter.bind(1, std::int64_t {meter_id.as_int()});
        if (meter.next())
            loaded.meter = meter.value(0).as_text();
    }
    if (location_id.is_null())
        return;
    db::Query location(database,
                       "SELECT Country, Map, CoordinateSystem, LicenceID FROM [D:Location] WHERE LocationID = ?1");
    location.bind(1, std::int64_t {location_id.as_int()});
    if (!location.next())
        return;
    // Location columns 0 to 3 map, in order, onto FileList::country and the three lists after it.
    for (int i = 0; i < 4; ++i)
        loaded.ids[static_cast<size_t>(FileList::country) + static_cast<size_t>(i)] = id_or_none(location.value(i));
}

bool parse_factor(const std::string& text, double& value)
{
    return core::parse_number(core::trim_blanks(text), value);
}

// "UPDATE table SET f1 = ?1, f2 = ?2 ... WHERE <where with ?n>" for the changed fields of one
// table, the values bound; nothing when none of its fields changed.
void write_changed_fields(db::Database& database, const FileChanges& changes, const ShownFile& shown, bool on_location,
                          int file_id)
{
    // Example: only the operator and source changed. The readings pass builds "Operator = ?1,
    // Source = ?2", and the file ID is bound to ?3.
    std::string set;
    std::vector<db::Value> values;
    for (int i = 0; i < file_list_count; ++i) {
        const auto& source = sources[static_cast<size_t>(i)];
        if (source.on_location != on_location || !changes.lists[static_cast<size_t>(i)])
            continue;
        values.emplace_back(shown.ids[static_cast<size_t>(i)]);
        // Placeholders are numbered by the count of values after each push, so they start at ?1.
        set += (set.empty() ? "" : ", ") + std::string(source.target_field) + " = ?" + std::to_string(values.size());
    }
    // The factor has its own statement, on the readings pass only. It runs before the empty-set
    // return, so a changed factor is saved even when no list changed.
    if (!on_location && changes.factor) {
        // Base readings carry no levelled value: only the field readings get the factor.
        db::Query factor(database,
                         std::string("UPDATE [D:Readings] SET LevellingFactor = ?1 WHERE FileNameID = ?2 AND ") +
                             derived::field_reading_sql);
        factor.bind(1, db::Value(changes.new_factor));
        factor.bind(2, std::int64_t {file_id});
        factor.execute();
    }
    if (set.empty())
        return;
    // The file ID's placeholder comes right after the value placeholders.
    const std::string key = "?" + std::to_string(values.size() + 1);
    // The location pass updates every location that any reading of the file refers to.
    const std::string sql = on_location ? "UPDATE [D:Location] SET " + set +
            " WHERE LocationID IN (SELECT LocationID FROM [D:Readings] WHERE "
            "FileNameID = " +
            key + ")"
                                        : "UPDATE [D:Readings] SET " + set + " WHERE FileNameID = " + key;
    db::Query update(database, sql);
    for (size_t i = 0; i < values.size(); ++i)
        update.bind(static_cast<int>(i) + 1, values[i]);
    update.bind(static_cast<int>(values.size()) + 1, std::int64_t {file_id});
    update.execute();
}

enum class RepeatFlags
{
    stale,
    current // the geographic recalculation has just flagged them
};

// The repeat flags (unless current), then the levelled, averaged and complete Bouguer values.
int recalc_chain(db::Session& session, core::Host& host, RepeatFlags flags = RepeatFlags::stale)
{
    if (flags == RepeatFlags::stale && derived::recalc_repeats_and_duplicates(session, host) != core::status::success)
        return core::status::failure;
    for (auto* routine :
         {derived::recalc_levelled_bouguer, derived::recalc_averaged_bouguer, derived::recalc_complete_bouguer})
        if (routine(session, host) != core::status::success)
            return core::status::failure;
    return core::status::success;
}

void reload_names(db::Session& session)
{
    db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
}

} // namespace

const FileListSource& file_list_source(FileList list)
{
    // Indexed by the enum value, so this relies on the order of sources.
    return sources[static_cast<size_t>(list)];
}

std::string LoadedFile::level_factor_text() const
{
    // Shows various_text, or the single factor with three decimals: 1.5 shows as "1.500".
    return various() ? various_text : core::format_number(levelling_factor, "0.000");
}

std::vector<db::ComboEntry> file_list_entries(db::Database& database, FileList list)
{
    const auto& source = file_list_source(list);
    return db::fill_combo_distinct(database, source.bracketed_table, "ID", source.name_field);
}

int load_file_parameters(db::Session& session, core::Host& host, int file_id, LoadedFile& loaded)
{
    // Resetting first means a failed load leaves no values from a file loaded earlier.
    loaded = LoadedFile {};
    loaded.file_id = file_id;
    try {
        auto& database = *session.database;
        db::Query name(database, "SELECT FileName FROM [D:SourceFiles] WHERE ID = ?1");
        name.bind(1, std::int64_t {file_id});
        if (name.next())
            loaded.file_name = name.value(0).as_text();
        // Count(StationNumber) counts every reading with a station number, base readings included.
        db::Query count(database, "SELECT Count(StationNumber) AS Num FROM [D:Readings] WHERE FileNameID = ?1");
        count.bind(1, std::int64_t {file_id});
        if (count.next())
            loaded.reading_count = count.integer(0);
        // The distinct non-null factors of the field readings, in ascending order.
        db::Query factors(database,
                          std::string("SELECT DISTINCT LevellingFactor FROM [D:Readings] WHERE FileNameID = ?1 AND ") +
                              derived::field_reading_sql + " AND LevellingFactor IS NOT NULL ORDER BY LevellingFactor");
        factors.bind(1, std::int64_t {file_id});
        while (factors.next())
            loaded.factors.push_back(factors.real(0));
        // A single distinct factor becomes the factor; otherwise 0.0. When various() holds,
        // no_factor replaces it.
        loaded.levelling_factor = loaded.factors.size() == 1 ? loaded.factors.front() : 0.0;
        if (loaded.various())
            loaded.levelling_factor = no_factor;
        // Called inside the try block, so its database errors are reported the same way.
        load_first_field_reading(database, loaded);
    } catch (const db::Error& error) {
        host.message("An error occurred while loading the file parameters : " + error.description());
        return core::status::failure;
    }
    return core::status::success;
}

std::string check_file_values(const ShownFile& shown)
{
    // The first missing list in sources order wins: with no operator and no map chosen, only the
    // operator message comes back.
    for (int i = 0; i < file_list_count; ++i)
        if (shown.ids[static_cast<size_t>(i)] < 0)
            return sources[static_cast<size_t>(i)].missing_message;
    double factor = 0;
    // A box still reading various_text passes; any other text must parse as a number.
    if (shown.level_factor_text != various_text && !parse_factor(shown.level_factor_text, factor))
        return invalid_factor_message;
    return {};
}

bool FileChanges::any() const
{
    // The split matches the on_location flags in sources: the factor and the three reading lists
    // go to [D:Readings], the four location lists to [D:Location].
    return readings_written() || locations_written();
}

bool FileChanges::readings_written() const
{
    return factor || changed(FileList::base_station) || changed(FileList::operator_name) || changed(FileList::source);
}

bool FileChanges::locations_written() const
{
    return changed(FileList::country) || changed(FileList::map) || changed(FileList::coord_system) ||
        changed(FileList::licence);
}

FileChanges file_changes(const LoadedFile& loaded, const ShownFile& shown)
{
    FileChanges changes;
    for (size_t i = 0; i < changes.lists.size(); ++i)
        changes.lists[i] = shown.ids[i] != loaded.ids[i];
    double factor = 0;
    // A value equal to the box as it was shown is no change, however many digits the stored
    // factor has; any other value is saved as typed.
    double shown_factor = 0;
    // Example: a stored 1.23456 is shown as "1.235". Leaving the box as it is, or typing "1.2350",
    // gives no change; typing "1.24" saves 1.24. While the loaded factor is various, any number
    // typed counts as a change. A box still reading various_text changes nothing.
    if (shown.level_factor_text != various_text && parse_factor(shown.level_factor_text, factor)) {
        changes.new_factor = factor;
        changes.factor =
            loaded.various() || !parse_factor(loaded.level_factor_text(), shown_factor) || factor != shown_factor;
    }
    return changes;
}

int save_file_record(reduction::ReductionContext& context, const LoadedFile& loaded, const ShownFile& shown)
{
    auto& host = context.host;
    auto& session = context.session;
    if (const std::string problem = check_file_values(shown); !problem.empty()) {
        host.message(problem);
        return core::status::failure;
    }
    const FileChanges changes = file_changes(loaded, shown);
    // With nothing changed, the function returns success before setting busy or writing.
    if (!changes.any())
        return core::status::success;
    host.busy(true);
    int result = core::status::success;
    try {
        auto& database = *session.database;
        // Both passes share one transaction and are committed together; the kept recordsets are
        // refreshed only after the commit.
        db::BulkTransaction transaction(database);
        write_changed_fields(database, changes, shown, false, loaded.file_id);
        write_changed_fields(database, changes, shown, true, loaded.file_id);
        transaction.commit();
        session.tables.refresh(database, db::KeptTable::readings);
        session.tables.refresh(database, db::KeptTable::location);
    } catch (const db::Error& error) {
        // After a database error, busy is cleared and the recalculations are not attempted.
        host.message("An error occurred while saving the file parameters : " + error.description());
        host.busy(false);
        return core::status::failure;
    }
    // Each later step runs only while everything before it has succeeded.
    if (changes.recalc_geographic() &&
        derived::recalc_geographic_coordinates(session, context.connection, host) != core::status::success)
        result = core::status::failure;
    if (result == core::status::success && changes.reduce_file()) {
        host.set_status("Reducing " + loaded.file_name);
        host.pump();
        if (reduction::reduce_data_file(context, loaded.file_name) == core::status::failure)
            result = core::status::failure;
    }
    if (result == core::status::success && changes.recalc_chain())
        result = recalc_chain(session, host, changes.recalc_geographic() ? RepeatFlags::current : RepeatFlags::stale);
    // The status is reset and busy cleared on every path past the write, including a failed step.
    host.set_status("Ready");
    host.busy(false);
    return result;
}

int perform_file_reductions(reduction::ReductionContext& context, const LoadedFile& loaded)
{
    context.host.busy(true);
    const int result = reduction::reduce_data_file(context, loaded.file_name);
    context.host.busy(false);
    // The completion message is shown only on success; a failure is returned without a message
    // here.
    if (result == core::status::success)
        context.host.message(reductions_complete);
    return result;
}

std::string delete_question(const std::string& file_name)
{
    return "Delete the file " + file_name + " with all its readings, and the locations no other file uses?";
}

int delete_file_data(reduction::ReductionContext& context, const LoadedFile& loaded)
{
    auto& host = context.host;
    auto& session = context.session;
    // With no file loaded, the question is never asked; a "no" answer also returns stopped without
    // a change.
    if (loaded.file_id < 0 || !host.ask_yes_no(delete_question(loaded.file_name), "Delete All Data For This File"))
        return core::status::stopped;
    host.busy(true);
    try {
        auto& database = *session.database;
        {
            db::BulkTransaction transaction(database);
            // Readings are deleted first so the location cleanup no longer sees them. The cleanup
            // removes every location no reading refers to, not only this file's. IS NOT NULL
            // matters because NOT IN against a list containing a NULL matches no rows.
            for (const char* sql :
                 {"DELETE FROM [D:Readings] WHERE FileNameID = ?1", "DELETE FROM [D:SourceFiles] WHERE ID = ?1",
                  "DELETE FROM [D:Location] WHERE LocationID NOT IN (SELECT LocationID FROM "
                  "[D:Readings] WHERE LocationID IS NOT NULL)"}) {
                db::Query statement(database, sql);
                // Only statements containing ?1 get the file ID; the location cleanup has no
                // placeholder.
                if (std::string_view(sql).find("?1") != std::string_view::npos)
                    statement.bind(1, std::int64_t {loaded.file_id});
                statement.execute();
            }
            transaction.commit();
        }
        for (auto table : {db::KeptTable::readings, db::KeptTable::source_files, db::KeptTable::location})
            session.tables.reopen(database, table);
        reload_names(session);
    } catch (const db::Error& error) {
        host.message("An error occurred while deleting the data of the file : " + error.description());
        host.busy(false);
        return core::status::failure;
    }
    // The chain runs with the repeat flags stale, and any result other than success is returned as
    // failure.
    const int result = recalc_chain(session, host);
    host.busy(false);
    return result == core::status::success ? core::status::success : core::status::failure;
}

} // namespace editors
