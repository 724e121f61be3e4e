// The shared record routines of the importers.
#include "import/records.h"

#include "core/dates.h"
#include "core/file_paths.h"
#include "core/number_format.h"
#include "db/engine/error.h"
#include "db/engine/sql_translator.h"
#include "db/location_key.h"
#include "db/schema.h"
#include "import/import_log.h"
#include "import/line_reader.h"

namespace import {

namespace field = db::schema::field;

// Wraps the general-date text of the day number in CDATE so that a recordset criterion compares it
// as a date.
std::string cdate_term(double day_number)
{
    return "CDATE(\"" + core::format_general_date(day_number) + "\")";
}

std::optional<int> find_source_file(db::Recordset& files, const std::string& name)
{
    // find_first moves the recordset's current row, so the caller's position is lost.
    files.find_first(std::string(field::file_name) + " = " + db::quote_text(name));
    if (files.no_match())
        return std::nullopt;
    return files.value(field::id).as_int();
}

// Stores the name and today's date, with the time dropped by date_part, in a new row or over the
// existing one, then searches again for the ID rather than relying on the current row after
// update.
FileRecord find_or_add_source_file(db::Recordset& files, const std::string& name, double today)
{
    FileRecord record;
    const std::string criterion = std::string(field::file_name) + " = " + db::quote_text(name);
    files.find_first(criterion);
    // The first search decides between adding and editing, so importing the same name again edits
    // its row instead of adding a second one.
    record.added = files.no_match();
    if (record.added)
        files.add_new();
    else
        files.edit();
    files.set_value(field::file_name, name);
    files.set_value(field::upload_date, db::Value::date(core::date_part(today)));
    files.update();
    // The same criterion is searched again; failing to find the row just stored is reported as an
    // engine error.
    files.find_first(criterion);
    if (files.no_match())
        throw db::Error("The data file " + name + " could not be found after it was stored");
    record.id = files.value(field::id).as_int();
    return record;
}

// Only whether the snapshot has a first row is tested, so one matching reading is enough.
bool file_has_readings(db::Database& database, int file_id)
{
    auto rows =
        database.open_recordset("SELECT ReadingID FROM [D:Readings] WHERE FileNameID = " + core::integer_text(file_id),
                                db::RecordsetType::snapshot);
    return !rows->eof();
}

// Returns check untouched, with no question asked, when the file is not stored yet or holds no
// reading; only a "yes" deletes, and deleted is the number of rows the DELETE removed.
ReloadCheck ask_and_delete_file_readings(core::Host& host, db::Database& database, db::Recordset& files,
                                         const std::string& stored_name, std::string_view question)
{
    ReloadCheck check;
    const std::optional<int> id = find_source_file(files, stored_name);
    if (!id || !file_has_readings(database, *id))
        return check;
    switch (host.ask_yes_no_cancel(question)) {
    case core::Answer::no:
        check.choice = ReloadChoice::skip;
        return check;
    case core::Answer::cancel:
        check.choice = ReloadChoice::cancel;
        return check;
    case core::Answer::yes:
        break;
    }
    database.execute("DELETE * FROM [D:Readings] WHERE FileNameID = " + core::integer_text(*id));
    check.deleted = static_cast<int>(database.rows_affected());
    check.choice = ReloadChoice::reload;
    return check;
}

// The question names `name` while the search uses `stored_name`; choice tells the caller whether
// to skip this file or stop the whole import, and a file record is stored only for a reload or a
// first import.
std::optional<FileRecord> record_reloaded_file(core::Host& host, db::Database& database, db::Recordset& files,
                                               const std::string& name, const std::string& stored_name, double today,
                                               const ReloadLog& texts, ImportLog& log, ReloadChoice& choice)
{
    choice = ask_and_delete_file_readings(host, database, files, stored_name, reload_question(name)).choice;
    switch (choice) {
    case ReloadChoice::skip:
        log.append("Import of " + name + " skipped\n\n");
        return std::nullopt;
    case ReloadChoice::cancel:
        log.append(texts.cancelled);
        return std::nullopt;
    case ReloadChoice::reload:
        log.append(texts.reloaded);
        break;
    case ReloadChoice::first_import:
        break;
    }
    const FileRecord record = find_or_add_source_file(files, stored_name, today);
    // texts.added and texts.updated are supplied by the caller, chosen by whether
    // find_or_add_source_file had to add the row.
    log.append(record.added ? texts.added : texts.updated);
    return record;
}

std::string reload_question(std::string_view name)
{
    return "There is already data for the file " + std::string(name) +
        "in the database. Do you wish to reload the data file?\n(Note the previous data will be deleted if you "
        "continue)";
}

// The name part of the path is converted the same way as file lines, and the converted name is
// what gets stored and searched; the log notes when the Latin-1 reading changed it.
std::string stored_file_name_of(const std::string& path, ImportLog& log)
{
    const std::string raw = core::file_name_part(path);
    std::string name = to_utf8(raw);
    if (name != raw)
        log.append("The file name " + name + " is not UTF-8: it was read as Latin-1 and is stored so\n");
    return name;
}

// Engine errors carry their own description; any other exception gives what().
std::string error_description(const std::exception& error)
{
    if (const auto* engine_error = dynamic_cast<const db::Error*>(&error))
        return engine_error->description();
    return error.what();
}

// Matches on the key text, then adds a sign test for each coordinate on which key_side reports a
// side: "< 0" for a negative side and ">= 0" for a positive one, while a side of 0 adds none.
std::string location_criterion(double longitude, double latitude)
{
    std::string criterion = std::string(field::quadval_xy) + " = " +
        db::quote_text(db::make_location_key(longitude, latitude).quad_val_xy());
    const std::pair<const char*, double> coordinates[] = {{field::longitude, longitude}, {field::latitude, latitude}};
    for (const auto& [name, degrees] : coordinates) {
        const int side = db::key_side(degrees);
        if (side != 0)
            criterion += std::string(" AND ") + name + (side < 0 ? " < 0" : " >= 0");
    }
    return criterion;
}

// A location found by key and signs is returned as it is stored, so its fields are not updated;
// only a new row receives every field of `location`.
LocationRecord find_or_add_location(db::Recordset& locations, const NewLocation& location)
{
    const db::LocationKey key = db::make_location_key(location.longitude, location.latitude);
    const std::string criterion = location_criterion(location.longitude, location.latitude);
    LocationRecord record;
    locations.find_first(criterion);
    if (locations.no_match()) {
        locations.add_new();
        locations.set_value(field::country, location.country);
        locations.set_value(field::map, location.map);
        locations.set_value(field::coordinate_system, location.coordinate_system);
        locations.set_value(field::easting, location.easting);
        locations.set_value(field::northing, location.northing);
        locations.set_value(field::elevation, location.elevation);
        locations.set_value(field::longitude, location.longitude);
        locations.set_value(field::latitude, location.latitude);
        locations.set_value(field::quadval_xy, key.quad_val_xy());
        locations.set_value(field::quadval_x, key.quad_val_x);
        locations.set_value(field::quadval_y, key.quad_val_y);
        locations.set_value(field::far_zone, location.far_zone);
        locations.set_value(field::near_zone, location.near_zone);
        locations.set_value(field::bouguer, location.bouguer);
        locations.set_value(field::complete_bouguer, location.complete_bouguer);
        locations.set_value(field::bouguer_density, location.bouguer_density);
        locations.set_value(field::variable_density, location.variable_density);
        locations.set_value(field::variable_density_bouguer, location.variable_density_bouguer);
        locations.update();
        record.added = true;
        // The row just stored, without a second search by its key.
        locations.move_to_bookmark(locations.last_modified());
    }
    // On a match the current row is the one find_first landed on; on an add it is the bookmarked
    // new row.
    record.location_id = locations.value(field::location_id).as_int();
    return record;
}

// A reduced reading is identified by its exact reading time and station number together.
std::string reduced_reading_criterion(double reading_time, int station_number)
{
    return std::string(field::reading_time) + " = " + cdate_term(reading_time) + " AND " + field::station_number +
        " = " + core::integer_text(station_number);
}

// Adds or edits the row matching the caller's criterion and writes the fields in the order given;
// on an edit, fields not in `fields` keep their stored values, and the ID is read from the row
// just written.
ReadingRecord store_reading(db::Recordset& readings, std::string_view criterion, const FieldValues& fields)
{
    ReadingRecord record;
    readings.find_first(criterion);
    record.added = readings.no_match();
    if (record.added)
        readings.add_new();
    else
        readings.edit();
    for (const auto& [name, value] : fields)
        readings.set_value(name, value);
    readings.update();
    readings.move_to_bookmark(readings.last_modified());
    record.reading_id = readings.value(field::reading_id).as_int();
    return record;
}

// A meter row matches only on both its serial number and its exact drift-correction date.
std::optional<int> find_meter(db::Recordset& meters, int serial_number, double drift_corr_date)
{
    meters.find_first(std::string(field::serial_no) + " = " + core::integer_text(serial_number) + " AND " +
                      field::drift_corr_date + " = " + cdate_term(drift_corr_date));
    if (meters.no_match())
        return std::nullopt;
    return meters.value(field::id).as_int();
}

// find_last picks the last matching row in the recordset's own order, so which row counts as
// newest depends on how the recordset is sorted.
std::optional<int> find_newest_meter(db::Recordset& meters, int serial_number, double on_or_before)
{
    meters.find_last(std::string(field::serial_no) + " = " + core::integer_text(serial_number) +
                     " AND [M:Valid].DriftCorrDate <= " + cdate_term(on_or_before) + " ");
    if (meters.no_match())
        return std::nullopt;
    return meters.value(field::id).as_int();
}

} // namespace import
