// The record routines every importer shares (the reduced-data and XYZ imports, the field
// database upload): the data file's row, the reload question, locations by their key,
// readings by their natural key and the meter configurations. They work on the kept
// recordsets of the open survey database and throw db::Error; the calling import catches
// and words the message. Every text put into a criterion goes through db::quote_text.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "db/engine/recordset.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace import {

class ImportLog;

// A date as the CDATE term of a criterion, built from the day number: CDATE("2024-03-12 10:23:45").
std::string cdate_term(double day_number);

// The D:SourceFiles row of a data file.
struct FileRecord
{
    int id = 0;
    bool added = false; // inserted now (else an existing row was rewritten)
};
// ID of the row whose FileName is `name` (compared without regard to case), or nothing.
std::optional<int> find_source_file(db::Recordset& files, const std::string& name);
// Inserts the row of `name`, or rewrites the FileName and UploadDate of the existing one, with
// UploadDate = the date part of `today`. The row keeps its ID on a rewrite.
FileRecord find_or_add_source_file(db::Recordset& files, const std::string& name, double today);

// Whether any reading names the file.
bool file_has_readings(db::Database& database, int file_id);

// What the user chose about a file that is imported again.
enum class ReloadChoice
{
    first_import, // no stored readings: nothing was asked
    reload, // Yes: the file's readings have been deleted
    skip, // No
    cancel, // Cancel: stop the run
};
struct ReloadCheck
{
    ReloadChoice choice = ReloadChoice::first_import;
    int deleted = 0; // readings deleted on Yes
};
// When `stored_name` has a D:SourceFiles row with readings, asks `question` (Yes/No/Cancel);
// Yes deletes the file's readings ("DELETE * FROM [D:Readings] WHERE FileNameID = " id).
ReloadCheck ask_and_delete_file_readings(core::Host& host, db::Database& database, db::Recordset& files,
                                         const std::string& stored_name, std::string_view question);
// The reload question of a file `name` (which runs straight into "in the database").
std::string reload_question(std::string_view name);

// An import's log lines for a file imported again.
struct ReloadLog
{
    const char* cancelled; // the run stops
    const char* reloaded; // the file's readings were deleted
    const char* added; // the D:SourceFiles row is new
    const char* updated; // the row existed
};
// Asks about a file `name` imported again (its row found by `stored_name`) and, unless the user
// skipped it or cancelled the run, records its D:SourceFiles row; each outcome goes to `log`
// ("Import of <name> skipped" on No). `choice` receives what the user chose.
std::optional<FileRecord> record_reloaded_file(core::Host& host, db::Database& database, db::Recordset& files,
                                               const std::string& name, const std::string& stored_name, double today,
                                               const ReloadLog& texts, ImportLog& log, ReloadChoice& choice);

// The file name of `path` as the database stores it: UTF-8, a name in another encoding read as
// Latin-1 (the log says so; the file itself is still opened by its own name).
std::string stored_file_name_of(const std::string& path, ImportLog& log);

// The description of an error that ends an import: the engine's text for db::Error, else what().
std::string error_description(const std::exception& error);

// A location to add when none has the key of its position.
struct NewLocation
{
    double easting = 0.0;
    double northing = 0.0;
    double longitude = 0.0;
    double latitude = 0.0;
    double elevation = 0.0;
    int coordinate_system = 0;
    int country = 0;
    int map = 0;
    double bouguer = -99999.0;
    double complete_bouguer = -99999.0;
    double bouguer_density = 2.6;
    double near_zone = 0.0;
    double far_zone = 0.0;
    double variable_density = 2.6;
    double variable_density_bouguer = -99999.0;
};
struct LocationRecord
{
    int location_id = 0;
    bool added = false;
};
// The criterion of the stored location of a position: its key (QuadVal_XY), and the sides of
// zero of its longitude and latitude (db::key_side), so that mirrored positions stay apart.
std::string location_criterion(double longitude, double latitude);
// The D:Location row of (longitude, latitude) by location_criterion; when none matches, one is
// added with every field of `location` and the key. An existing row is used unchanged.
LocationRecord find_or_add_location(db::Recordset& locations, const NewLocation& location);

// Field values of a reading, by field name.
using FieldValues = std::vector<std::pair<std::string, db::Value>>;
struct ReadingRecord
{
    int reading_id = 0;
    bool added = false;
};
// The natural key of a reading of a reduced-data file: its time and station number.
std::string reduced_reading_criterion(double reading_time, int station_number);
// Edits the first reading matching `criterion` (from any file) with `fields`, or adds a new
// reading with them when none matches.
ReadingRecord store_reading(db::Recordset& readings, std::string_view criterion, const FieldValues& fields);

// M:Valid lookups on the kept recordset ordered by SerialNo, then DriftCorrDate: the
// configuration of a serial number with that drift-correction date, and the newest one on or
// before a date ("SerialNo = n AND [M:Valid].DriftCorrDate <= CDATE(date)", the last match).
std::optional<int> find_meter(db::Recordset& meters, int serial_number, double drift_corr_date);
std::optional<int> find_newest_meter(db::Recordset& meters, int serial_number, double on_or_before);

} // namespace import
