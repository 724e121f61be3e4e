// The upload of the field database, inside one transaction across both databases.
#include "field/upload.h"

#include "core/dates.h"
#include "core/number_format.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "db/location_key.h"
#include "db/lookup_names.h"
#include "db/schema.h"
#include "derived/follow_ups.h"
#include "derived/reading_values.h"
#include "field/exchange.h"
#include "field/file_list.h"
#include "field/validation.h"
#include "geodesy/projection_definitions.h"
#include "import/error.h"
#include "import/point_projector.h"
#include "import/records.h"
#include "import/transaction_guard.h"
#include "reduction/reduction.h"

#include <cmath>
#include <optional>
#include <set>
#include <unordered_set>

namespace field {
namespace {

namespace sf = db::schema::field;
using db::KeptTable;

// The line end of the report box.
constexpr const char* crlf = "\r\n";
// Dates are counted in days, and a day has 86,400,000 ms, so this is half a millisecond in days
// (about 5.79e-9). It sets the time window in which a stored reading counts as the same reading.
constexpr double half_millisecond = 0.5 / 86400000.0;

// mapped_table_info indexes this array by the MappedTable value, so the rows must follow that
// enumeration's order. The last member marks the projection-name tables, which try
// fallback_projection_name when an exact name is missing.
constexpr MappedTableInfo mapped_tables[mapped_table_count] = {
    {"[LookUp:CoordParam]", "ProjectionName", KeptTable::coord_param, true},
    {"[LookUp:CoordSys]", "CoordSystemName", KeptTable::coord_sys, true},
    {"[LookUp:Sources]", "Source", KeptTable::sources, false},
    {"[LookUp:Operators]", "Operator", KeptTable::operators, false},
    {"[D:BaseStations]", "BSName", KeptTable::base_stations, false},
    {"[Lookup:Country]", "Country", KeptTable::countries, false},
    {"[LookUp:Maps]", "MapName", KeptTable::maps, false},
    {"[LookUp:Licences]", "LName", KeptTable::licences, false},
};

// Fields copied from a field reading to a survey reading under the same name.
constexpr const char* copied_reading_fields[] = {
    "Grav",          "SD",      "Error", "Tiltx", "Tilty",   "Temp",    "ETC", "Dur", "Rej",
    "TiltCorrected", "Reading", "TideC", "AbsG",  "FreeAir", "Bouguer", "Use"};

// This is true for NaN or infinity, for the field logger's -1e32 (anything below -1e30), and for
// -99999. For example, -1e32 is missing, while -99998 is a position.
bool missing_position(double value)
{
    return !std::isfinite(value) || value < -1e30 || value == -99999.0;
}

// Copies every field of `from` that `to` has under the same name, except the keys `ID` and
// `MeterID`; CoordinateSystem is translated through `systems` when given.
void copy_common_fields(db::Recordset& from, db::Recordset& to, const IdMap* systems)
{
    // The loop walks the target's fields, so fields that only the source has are dropped. A
    // db::Error from field_index is taken to mean the source lacks the field. ID and MeterID are
    // skipped so the target keeps its own keys. A non-null CoordinateSystem becomes the survey ID
    // from `systems`, and an unmapped ID throws.
    for (int i = 0; i < to.field_count(); ++i) {
        const std::string name = to.field_name(i);
        if (db::same_name(name, "ID") || db::same_name(name, "MeterID"))
            continue;
        int source = -1;
        try {
            source = from.field_index(name);
        } catch (const db::Error&) {
            continue; // the field table lacks it
        }
        db::Value value = from.value(source);
        if (systems && db::same_name(name, sf::coordinate_system) && !value.is_null())
            value = systems->translate(value.as_int());
        to.set_value(i, value);
    }
}

// The survey meters the field database's meters lack are added, every field copied.
int upload_new_meters(FieldContext& context)
{
    // A meter matches on its serial number and drift correction date, and a null serial is
    // searched as 0. A meter already in the survey table is left unchanged. The return value is
    // the number of rows added.
    auto& survey_meters = context.session.tables[KeptTable::meters];
    auto meters = context.link.database->open_recordset("SELECT * FROM [M:Valid] ORDER BY SerialNo,DriftCorrDate",
                                                        db::RecordsetType::snapshot);
    int added = 0;
    for (; !meters->eof(); meters->move_next()) {
        const db::Value serial = meters->value(sf::serial_no);
        survey_meters.find_first(
            meter_criterion(serial.is_null() ? 0 : serial.as_int(), meters->value(sf::drift_corr_date)));
        if (!survey_meters.no_match())
            continue;
        survey_meters.add_new();
        copy_common_fields(*meters, survey_meters, nullptr);
        survey_meters.update();
        ++added;
    }
    return added;
}

// The readings' meter heights of the field logger's station table, by station.
std::unordered_map<long long, double> station_meter_heights(db::Database& database)
{
    // An older file without LookUp:MeterHeight gives an empty map, so readings without their own
    // height fall back to 0. Rows with a null station or height are skipped, and a later row for
    // the same station replaces an earlier one.
    std::unordered_map<long long, double> heights;
    if (!database.has_table(db::schema::field_table::meter_height))
        return heights;
    auto rows =
        database.open_recordset("SELECT Station, MeterHeight FROM [LookUp:MeterHeight]", db::RecordsetType::snapshot);
    for (; !rows->eof(); rows->move_next())
        if (!rows->value(0).is_null() && !rows->value(1).is_null())
            heights[rows->value(0).as_int()] = rows->value(1).as_double();
    return heights;
}

// One Upload serves one run. ids_ and heights_ are filled in run before any file is processed.
// points_, new_points_ and updated_points_ count one file at a time, and total_ adds them up
// across files.
class Upload
{
public:
    // The projector works from the session's kept CoordSys table, so it sees the systems
    // map_lookups adds later in the run.
    Upload(FieldContext& context, bool validate)
        : context_(context)
        , validate_(validate)
        , host_(context.host)
        , field_(*context.link.database)
        , projector_(context.connection, context.session.tables[KeptTable::coord_sys])
    { }

    int run();

private:
    void append(const std::string& text) { context_.view.append_report(text); }
    void check_projections();
    void upload_file(const std::string& file_name);
    int file_meter(const std::string& file_name);
    void upload_reading(db::Recordset& reading, int file_id, int meter_id, const std::string& label);
    int store_location(db::Recordset& reading, const std::string& label, double reading_time);
    void give_defaults(int file_id);

    FieldContext& context_;
    bool validate_;
    core::Host& host_;
    db::Database& field_;
    import::PointProjector projector_;
    IdMaps ids_;
    std::unordered_map<long long, double> heights_;
    long long points_ = 0;
    long long new_points_ = 0;
    long long updated_points_ = 0;
    long long total_ = 0;
};

// Every coordinate system of the field readings must convert before a reading is written.
void Upload::check_projections()
{
    // Only field stations (Station > 0) are checked, because base readings take their base
    // station's system. A null or unmapped system throws before anything is written. The set calls
    // use_system once per survey system.
    std::set<int> systems;
    for (const std::string& file_name : context_.files) {
        auto used = field_.open_recordset("SELECT DISTINCT CoordSystem FROM Readings WHERE FileName=" +
                                              db::quote_text(file_name) + " AND Station > 0",
                                          db::RecordsetType::snapshot);
        for (; !used->eof(); used->move_next())
            systems.insert(ids_[MappedTable::coord_sys].translate(used->value(0), "CoordSystem",
                                                                  "a reading of the file " + file_name));
    }
    for (int id : systems)
        projector_.use_system(id);
}

int Upload::file_meter(const std::string& file_name)
{
    // The file's meter comes from the first reading whose MeterID is in M:Valid. The survey meter
    // is found by serial and drift correction date, and its survey ID goes into every reading of
    // the file.
    auto meter = field_.open_recordset("SELECT * FROM Readings INNER JOIN [M:Valid] ON Readings.MeterID = "
                                       "[M:Valid].MeterID WHERE Readings.FileName=" +
                                           db::quote_text(file_name),
                                       db::RecordsetType::snapshot);
    if (meter->eof())
        throw import::ImportError("The meter of the data file " + file_name +
                                  " is not in the Brackfell database's meter table");
    const db::Value serial = meter->value(sf::serial_no);
    const int serial_number = serial.is_null() ? 0 : serial.as_int();
    auto& survey_meters = context_.session.tables[KeptTable::meters];
    // The date is qualified with its table so the join's M:Valid column is read.
    survey_meters.find_first(meter_criterion(serial_number, meter->value("[M:Valid].DriftCorrDate")));
    if (survey_meters.no_match())
        throw import::ImportError("The meter " + core::integer_text(serial_number) + " of the data file " + file_name +
                                  " has not been validated in Quoravel");
    return survey_meters.value(sf::id).as_int();
}

// A base station's easting and northing are in its own coordinate system. Without one they
// cannot be labelled, and the upload stops; a base station without a grid position needs none
// (the location then keeps the system it has).
std::optional<int> base_station_system(db::Recordset& base, const std::string& label, bool no_grid_position)
{
    // A null system gives nullopt only for a base station that has neither easting nor northing;
    // any other case without a system throws.
    const db::Value system = base.value(sf::coordinate_system);
    if (!system.is_null())
        return system.as_int();
    if (no_grid_position)
        return std::nullopt;
    throw import::ImportError("The base station " + base.value(sf::bs_name).as_text() +
                              " has an easting and northing but no coordinate system, so the position of " + label +
                              " cannot be stored: give the base station its coordinate system");
}

// The third argument is unused. The return value is the survey LocationID that the reading is
// stored with.
int Upload::store_location(db::Recordset& reading, const std::string& label, double)
{
    const int station = reading.value("Station").as_int();
    // The system of the location's easting and northing: the reading's own for a field station;
    // for a base reading the base station's (nothing when it has none and no grid position).
    std::optional<int> system;
    double easting = 0.0, northing = 0.0, elevation = 0.0;
    import::GeographicPoint point;
    // The projection gets the raw easting and northing. Missing values are replaced only
    // afterwards, in what is stored.
    if (station > 0) {
        system = ids_[MappedTable::coord_sys].translate(reading.value("CoordSystem"), "CoordSystem", label);
        const auto number = [&](const char* name) {
            const db::Value value = reading.value(name);
            if (value.is_null())
                throw import::ImportError(label + " has no value in its field " + name);
            return value.as_double();
        };
        easting = number("XCoord");
        northing = number("YCoord");
        elevation = number("Elev");
        point = projector_.project(*system, easting, northing);
        // The field logger's -1e32 means no value: stored as the database's missing value.
        for (double* coordinate : {&easting, &northing, &elevation})
            if (missing_position(*coordinate))
                *coordinate = core::no_value;
    } else {
        // The base station is looked up by its survey ID, which comes from the field ID through
        // the map.
        const int base = ids_[MappedTable::base_stations].translate(reading.value("BaseStation"), "BaseStation", label);
        auto& bases = context_.session.tables[KeptTable::base_stations];
        bases.find_first("ID = " + core::integer_text(base));
        if (bases.no_match())
            throw import::ImportError("The base station " + core::integer_text(base) + " of " + label +
                                      " is not in the Quoravel database");
        const auto number = [&](const char* name) {
            const db::Value value = bases.value(name);
            // A null field becomes -1e32, so missing_position treats it as missing.
            return value.is_null() ? -1e32 : value.as_double();
        };
        easting = number("Easting");
        northing = number("Northing");
        elevation = number("Elevation");
        point = {number("Longitude"), number("Latitude")};
        if (missing_position(point.longitude) || missing_position(point.latitude))
            throw import::ImportError("The base station " + bases.value(sf::bs_name).as_text() +
                                      " has no longitude and latitude, so the position of " + label + " is not known");
        // The grid position counts as missing only when both easting and northing are missing.
        system = base_station_system(bases, label, missing_position(easting) && missing_position(northing));
    }
    // A location is keyed by its longitude and latitude, so readings at the same point share one
    // row.
    const db::LocationKey key = db::make_location_key(point.longitude, point.latitude);
    auto& locations = context_.session.tables[KeptTable::location];
    locations.find_first(import::location_criterion(point.longitude, point.latitude));
    // Only a new location gets the default Bouguer fields. An existing one is edited, so its
    // Bouguer values stay as they are.
    if (locations.no_match()) {
        const import::NewLocation defaults;
        locations.add_new();
        locations.set_value(sf::bouguer, defaults.bouguer);
        locations.set_value(sf::complete_bouguer, defaults.complete_bouguer);
        locations.set_value(sf::bouguer_density, defaults.bouguer_density);
        locations.set_value(sf::near_zone, defaults.near_zone);
        locations.set_value(sf::far_zone, defaults.far_zone);
        locations.set_value(sf::variable_density, defaults.variable_density);
        locations.set_value(sf::variable_density_bouguer, defaults.variable_density_bouguer);
    } else {
        locations.edit();
    }
    // The later reading of a key writes its values over the earlier one's.
    locations.set_value(sf::country,
                        ids_[MappedTable::countries].translate(reading.value("Country"), "Country", label));
    locations.set_value(sf::map, ids_[MappedTable::maps].translate(reading.value("Map"), "Map", label));
    locations.set_value(sf::licence_id,
                        ids_[MappedTable::licences].translate(reading.value("Licence"), "Licence", label));
    // Without a system, the location keeps the one it already has, or none for a new row.
    if (system)
        locations.set_value(sf::coordinate_system, *system);
    locations.set_value(sf::easting, easting);
    locations.set_value(sf::northing, northing);
    locations.set_value(sf::elevation, elevation);
    locations.set_value(sf::longitude, point.longitude);
    locations.set_value(sf::latitude, point.latitude);
    locations.set_value(sf::quadval_x, key.quad_val_x);
    locations.set_value(sf::quadval_y, key.quad_val_y);
    locations.set_value(sf::quadval_xy, key.quad_val_xy());
    locations.update();
    // The cursor moves to the row just written, so LocationID is read from it; for a new row, that
    // is the ID given on update.
    locations.move_to_bookmark(locations.last_modified());
    return locations.value(sf::location_id).as_int();
}

// Station, LineNumber, GridNumber, Date and Time must all be non-null, or the upload stops with
// `label`. The location is stored first so its ID can go into the reading.
void Upload::upload_reading(db::Recordset& reading, int file_id, int meter_id, const std::string& label)
{
    const auto whole = [&](const char* name) {
        const db::Value value = reading.value(name);
        if (value.is_null())
            throw import::ImportError(label + " has no value in its field " + name);
        return value.as_int();
    };
    const int station = whole("Station");
    const int line = whole("LineNumber");
    const int grid = whole("GridNumber");
    const db::Value date = reading.value("Date");
    const db::Value time = reading.value("Time");
    if (date.is_null() || time.is_null())
        throw import::ImportError(label + " has no value in its field " + (date.is_null() ? "Date" : "Time"));
    // Date and Time are summed, so the day comes from Date and the fraction from Time, then
    // rounded to whole milliseconds.
    const double reading_time = core::normalise_to_milliseconds(date.as_date() + time.as_date());
    const int location_id = store_location(reading, label, reading_time);

    db::Value height = reading.value(sf::meter_height);
    // The meter height comes from the reading's own MeterHeight, else from the station table, else
    // 0.
    if (height.is_null()) {
        const auto found = heights_.find(station);
        height = found == heights_.end() ? db::Value(0.0) : db::Value(found->second);
    }
    import::FieldValues fields = {
        {sf::file_name_id, file_id},
        {sf::station_number, station},
        {sf::line_number, line},
        {sf::grid_number, grid},
        {sf::meter_id, meter_id},
        {sf::reading_time, db::Value::date(reading_time)},
        {sf::location_id, location_id},
        {sf::source, ids_[MappedTable::sources].translate(reading.value("Source"), "Source", label)},
        {sf::base_station,
         ids_[MappedTable::base_stations].translate(reading.value("BaseStation"), "BaseStation", label)},
        {sf::operator_id, ids_[MappedTable::operators].translate(reading.value("Operator"), "Operator", label)},
        {sf::is_levelled, db::Value(true)},
        {sf::meter_height, height},
    };
    for (const char* name : copied_reading_fields)
        fields.emplace_back(name, reading.value(name));
    // A stored reading with the same station, line and grid, and a time in [t − 0.5 ms, t + 0.5
    // ms), is updated instead of duplicated. For example, t = 45000.5 matches times from 45000.5 −
    // 5.79e-9 up to, but not including, 45000.5 + 5.79e-9.
    const std::string criterion = std::string(sf::station_number) + " = " + core::integer_text(station) + " AND " +
        sf::line_number + " = " + core::integer_text(line) + " AND " + sf::grid_number + " = " +
        core::integer_text(grid) + " AND " + sf::reading_time +
        " >= " + core::exact_number(reading_time - half_millisecond) + " AND " + sf::reading_time + " < " +
        core::exact_number(reading_time + half_millisecond);
    const import::ReadingRecord stored =
        import::store_reading(context_.session.tables[KeptTable::readings], criterion, fields);
    ++points_;
    // store_reading reports whether it added a row, and the matching counter goes up.
    ++(stored.added ? new_points_ : updated_points_);
}

void Upload::upload_file(const std::string& file_name)
{
    host_.set_status("Processing data file : " + file_name);
    host_.pump();
    append("Processing data file : " + file_name + crlf + crlf);
    // The source file record is found or added first, and the meter is resolved before any reading
    // is written. A missing meter therefore stops the upload before this file's readings.
    const import::FileRecord file = import::find_or_add_source_file(context_.session.tables[KeptTable::source_files],
                                                                    file_name, context_.clock.now());
    const int meter_id = file_meter(file_name);
    auto readings =
        field_.open_recordset("SELECT * FROM Readings WHERE FileName=" + db::quote_text(file_name) + " ORDER BY Time",
                              db::RecordsetType::snapshot);
    // These counters are reset for each file; total_ keeps the sum across files.
    points_ = new_points_ = updated_points_ = 0;
    {
        // The scope ends the progress meter before the screen refreshes and the counts are
        // reported.
        core::ProgressMeter progress(host_, readings->record_count());
        long long number = 0;
        for (; !readings->eof(); readings->move_next()) {
            ++number;
            upload_reading(*readings, file.id, meter_id,
                           "the reading " + core::integer_text(number) + " of the file " + file_name);
            progress.step(number);
        }
    }
    context_.view.refresh();
    append("Number of points uploaded : " + core::integer_text(points_) + ", New points : " +
           core::integer_text(new_points_) + ", Updated points : " + core::integer_text(updated_points_) + crlf + crlf);
    total_ += points_;
    host_.set_status("Reducing data for : " + file_name);
    host_.pump();
    // Defaults are set before the reduction so that it reads complete rows.
    give_defaults(file.id);
    reduction::ReductionContext reduction {context_.session, context_.connection, host_, context_.reduction_folder,
                                           context_.base_method};
    // Its outcome does not stop the upload; the Bouguer chain runs once after the last file.
    reduction::reduce_data_file(reduction, file_name, reduction::LocationFollowUp::by_caller);
    // The reduction may change the base method, which is stored back so that the next file and the
    // caller keep the choice.
    context_.base_method = reduction.base_method;
}

// The fields the field logger does not have get the values a new reading has: the density
// of the Bouguer values, no levelling factor, and values the program computes. What an earlier
// upload or an edit gave a reading stays.
void Upload::give_defaults(int file_id)
{
    // `file` ends in " AND ", so the missing-value condition from derived::missing_sql follows it.
    // Only rows where the field is missing get the default.
    const std::string file = " WHERE FileNameID = " + core::integer_text(file_id) + " AND ";
    for (const auto& [field, value] : {std::pair {"BouguerDensity", core::general_number(derived::default_density)},
                                       std::pair {"LevellingFactor", std::string("0")}})
        context_.session.database->execute("UPDATE [D:Readings] SET " + std::string(field) + " = " + value + file +
                                           derived::missing_sql(field));
    context_.session.database->execute(std::string("UPDATE [D:Readings] SET Provenance = '") + derived::computed + "'" +
                                       file + "Provenance IS NULL");
}

// This tells the error handler whether the failure came from the commit itself. If so, the survey
// database may already hold the data while the field database does not.
enum class Phase
{
    uploading,
    committing,
};

// The steps run inside one guarded transaction over the session's workspace, which holds both
// databases. Meters come before the lookups, the lookups before the readings, and the follow-ups
// before the optional clear and download. Anything that throws before the commit undoes every
// step, the purge and the clear included. The return value is 0 or -1.
int Upload::run()
{
    host_.set_status("Processing Brackfell Database");
    host_.busy(true);
    host_.pump();
    Phase phase = Phase::uploading;
    int status = 0;
    try {
        import::TransactionGuard transaction(context_.session.workspace);
        // Removed inside the transaction, so that an upload that is refused or fails removes nothing.
        const long long purged = purge_incomplete_readings(field_);
        // On the early return, the reload of the name lists below is skipped.
        if (validate_ && validate_brackfell(context_) != 0) {
            host_.busy(false);
            return -1; // validation has said why; the guard undoes the removal
        }
        // The report goes on from the validation's: every note of the run stays in view.
        context_.view.show_report();
        if (purged > 0)
            append(incomplete_readings_removed(purged) + crlf);
        host_.set_status("Check that all meters have been validated");
        host_.pump();
        const int meters = upload_new_meters(context_);
        append("Valid Machines uploaded, " + core::integer_text(meters) + " new machines loaded" + crlf + crlf);
        host_.set_status("Upload the Brackfell lookup tables");
        host_.pump();
        ids_ = map_lookups(context_);
        // The reductions read the name lists (the base stations among them): they include the
        // rows just added.
        db::load_lookup_names(*context_.session.database, context_.session.tables.by_table_name(),
                              context_.session.names);
        check_projections();
        heights_ = station_meter_heights(field_);
        for (const std::string& file_name : context_.files)
            upload_file(file_name);
        // The reductions stored the used readings; the rest, and the readings of other files at the
        // locations this upload moved or raised, follow from what is stored now.
        const std::vector<std::string> stale =
            derived::run_follow_ups(context_.session, host_, derived::bouguer_chain());
        // Values left stale abort the whole upload, so nothing is committed.
        if (!stale.empty())
            throw import::ImportError(derived::stale_values_message("The readings were uploaded", stale));
        append("Total number of points uploaded : " + core::integer_text(total_) + crlf + crlf);
        append(std::string("Finished uploading data. Data will now be removed from Brackfell.") + crlf + crlf);
        // The clear and the download run in the same transaction, so a failure after them restores
        // the field readings.
        if (host_.ask_yes_no(delete_question, "")) {
            host_.set_status("Delete the data from the Brackfell database");
            host_.pump();
            clear_brackfell(context_);
            host_.set_status("Download the lookup tables to the Brackfell database");
            host_.pump();
            download_tables(context_);
        }
        host_.set_status("Finished Importing the Brackfell database");
        phase = Phase::committing;
        transaction.commit();
    } catch (const std::exception& error) {
        status = -1;
        host_.busy(false);
        if (phase == Phase::committing)
            host_.message("An error occurred while saving the uploaded Brackfell data\n" +
                          import::error_description(error) +
                          "\nThe Quoravel database may already hold the uploaded data while the Brackfell database "
                          "is unchanged: upload the Brackfell database again to complete the upload.");
        else
            host_.message("An error occurred while uploading the Brackfell data\nData uploading has been "
                          "cancelled\n" +
                          import::error_description(error));
    }
    // The name lists follow the rows that exist now, after a commit or a rollback alike.
    try {
        // The lists are reloaded after a commit and after a rollback alike; a failure here is only
        // reported and does not change the status.
        db::load_lookup_names(*context_.session.database, context_.session.tables.by_table_name(),
                              context_.session.names);
    } catch (const db::Error& error) {
        host_.message("An error occurred while reloading the lookup lists: " + error.description());
    }
    host_.busy(false);
    if (status == 0)
        host_.message(upload_done);
    return status;
}

} // namespace

// An unknown field ID has no default: it throws, naming the table.
int IdMap::translate(long long field_id) const
{
    const auto found = ids_.find(field_id);
    if (found == ids_.end())
        throw import::ImportError("The ID " + core::integer_text(field_id) + " of the Brackfell table " + table_ +
                                  " has no row there to map to the Quoravel database");
    return found->second;
}

// A null value throws, naming the reading and the field.
int IdMap::translate(const db::Value& value, const std::string& field, const std::string& reading) const
{
    if (value.is_null())
        throw import::ImportError(reading + " has no value in its field " + field);
    return translate(value.as_int());
}

// The enumeration value is the index into mapped_tables.
const MappedTableInfo& mapped_table_info(MappedTable table)
{
    return mapped_tables[static_cast<int>(table)];
}

std::string fallback_projection_name(const std::string& name)
{
    struct Fallback
    {
        const char* part;
        const char* name;
    };
    static constexpr Fallback fallbacks[] = {
        {"UTM29", "UTM zone 29N"},
        {"UTM30", "UTM zone 30N"},
        {"HGauss", "*Portugese National Grid  HG (Greenwich)"},
    };
    // The name is matched by substring, and the first listed part that occurs wins. For example,
    // "WGS84 UTM30" gives "UTM zone 30N"; a name that matches nothing gives the empty text, which
    // map_lookup_table treats as having no fallback.
    for (const auto& fallback : fallbacks)
        if (name.find(fallback.part) != std::string::npos)
            return fallback.name;
    return {};
}

// Each field row is matched to a survey row by name, with a null name matched as the empty text. A
// row with no match is added with its common fields copied, its CoordinateSystem translated
// through `coordinate_systems`. The map then links the field ID to the survey ID. Rows without an
// ID are skipped, so any reading that refers to them fails at translate.
MapResult map_lookup_table(FieldContext& context, MappedTable table, const IdMap& coordinate_systems)
{
    const MappedTableInfo& info = mapped_table_info(table);
    MapResult result {IdMap(info.field_table), 0};
    auto& survey = context.session.tables[info.survey_table];
    const auto find = [&](const std::string& name) {
        survey.find_first(std::string(info.name_field) + " = " + db::quote_text(name));
        return !survey.no_match();
    };
    auto rows = context.link.database->open_recordset(std::string("SELECT * FROM ") + info.field_table,
                                                      db::RecordsetType::snapshot);
    for (; !rows->eof(); rows->move_next()) {
        const db::Value id = rows->value("ID");
        const db::Value name_value = rows->value(info.name_field);
        if (id.is_null())
            continue;
        const std::string name = name_value.is_null() ? std::string() : name_value.as_text();
        bool found = find(name);
        if (!found && info.projection_names) {
            const std::string fallback = fallback_projection_name(name);
            found = !fallback.empty() && find(fallback);
        }
        if (!found) {
            survey.add_new();
            copy_common_fields(*rows, survey, &coordinate_systems);
            survey.update();
            // This moves the cursor to the added row, so the ID read below belongs to it.
            survey.move_to_bookmark(survey.last_modified());
            ++result.inserted;
        }
        // Field rows with the same name map to the same survey row.
        result.ids.set(id.as_int(), survey.value("ID").as_int());
    }
    return result;
}

// Tables are mapped in enumeration order. Each call gets the CoordSys map as it stands at that
// point, so only tables mapped after CoordSys have their CoordinateSystem translated.
IdMaps map_lookups(FieldContext& context)
{
    IdMaps ids;
    for (int i = 0; i < mapped_table_count; ++i) {
        const auto table = static_cast<MappedTable>(i);
        MapResult result = map_lookup_table(context, table, ids[MappedTable::coord_sys]);
        ids.maps[i] = std::move(result.ids);
        // Newly added systems are synced into the reference projections from the survey's kept
        // tables before any later table or reading uses them.
        if (table == MappedTable::coord_sys && result.inserted > 0) {
            geodesy::sync_reference_projections(context.connection, context.host,
                                                context.session.tables[KeptTable::coord_sys],
                                                context.session.tables[KeptTable::coord_param]);
        }
    }
    return ids;
}

int upload_brackfell(FieldContext& context)
{
    // This returns -1 without a message when either database is closed or no file is listed. It
    // uploads without validating first.
    if (!context.link.is_open() || !context.session.database_open || context.files.empty())
        return -1;
    return Upload(context, false).run();
}

int check_and_upload_brackfell(FieldContext& context)
{
    // This has the same preconditions, but validate_brackfell runs inside the transaction before
    // anything is uploaded.
    if (!context.link.is_open() || !context.session.database_open || context.files.empty())
        return -1;
    return Upload(context, true).run();
}

} // namespace field
