// The commands that set a database up and describe it: new, info, check, lookup, coordsys,
// basestation and meter.
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/lookup_kinds.h"
#include "core/dates.h"
#include "core/number_format.h"
#include "db/engine/database.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/recordset.h"
#include "db/engine/structure.h"
#include "db/open_database.h"
#include "db/schema.h"
#include "derived/derived_check.h"
#include "derived/geographic_coordinates.h"
#include "geodesy/connection.h"
#include "geodesy/projection_definitions.h"
#include "geodesy/table.h"
#include "statistics/file_statistics.h"

#include <cstdio>
#include <memory>

namespace cli {

namespace {

using db::KeptTable;

// Counts the rows of the table exactly as the caller spells it in SQL, so the name must arrive
// already bracketed, as show_info passes it; a null count reads as 0, and the count comes back as
// a double that is cast to long long.
long long count_rows(db::Database& database, const std::string& table)
{
    auto count = database.open_recordset("SELECT COUNT(*) FROM " + table, db::RecordsetType::snapshot);
    return count->value(0).is_null() ? 0 : static_cast<long long>(count->value(0).as_double());
}

// Reads the version column of the Version table's first row; an empty table or a null value gives
// an empty string, which both info outputs then print as it is.
std::string structure_version(db::Database& database)
{
    auto version = database.open_recordset("SELECT QuoravelVersion FROM Version", db::RecordsetType::snapshot);
    return version->eof() || version->value(0).is_null() ? std::string() : version->value(0).as_text();
}

// Writes name as an object that holds both min and max; an unset bound becomes JSON null rather
// than a missing key, so a reader always finds both keys.
void write_range(JsonText& out, const char* name, const statistics::Range& range)
{
    out.key(name).begin_object();
    range.minimum ? out.field("min", *range.minimum) : out.key("min").null();
    range.maximum ? out.field("max", *range.maximum) : out.key("max").null();
    out.end_object();
}

// Gives "-" for an empty range, otherwise both bounds joined by " to "; a range that is not empty
// has both ends dereferenced, so it must hold a minimum and a maximum.
std::string range_text(const statistics::Range& range)
{
    return range.empty() ? std::string("-")
                         : core::general_number(*range.minimum) + " to " + core::general_number(*range.maximum);
}

// The range figures with their names, in the order they are shown.
std::vector<std::pair<const char*, const statistics::Range*>> ranges_of(const statistics::Figures& figures)
{
    // The pairs point into figures, so the vector is valid only while that Figures object lives;
    // show_info uses it within a single loop over its own local figures.
    return {{"stations", &figures.stations},
            {"easting", &figures.easting},
            {"northing", &figures.northing},
            {"longitude", &figures.longitude},
            {"latitude", &figures.latitude}};
}

// The counts in one fixed order, shared by the JSON and the text output so that both list them
// alike.
std::vector<std::pair<const char*, long long>> counts_of(const statistics::Figures& figures)
{
    return {{"readings", figures.readings},
            {"locations", figures.locations},
            {"repeats", figures.repeats},
            {"duplicates", figures.duplicates},
            {"disabled", figures.disabled}};
}

// Gathers everything before printing anything: the version, a row count per table, the figures
// computed with std::nullopt (labelled All files in the text), and one row per data file; json
// then chooses one JSON object on stdout, or aligned text whose file list leaves out the meter and
// operator that the JSON carries.
void show_info(CliContext& context, bool json)
{
    db::Database& database = context.database();
    const std::string version = structure_version(database);
    std::vector<std::pair<std::string, long long>> counts;
    // rfind from position 0 tests only the prefix, so only names that begin with MSys are skipped;
    // each name is put in brackets so that names holding spaces or colons still form valid SQL.
    for (const std::string& table : database.table_names())
        if (table.rfind("MSys", 0) != 0) // the engine's own tables
            counts.emplace_back(table, count_rows(database, "[" + table + "]"));
    const statistics::Figures figures = statistics::compute_figures(database, std::nullopt);
    const std::vector<statistics::FileRow> files = statistics::file_rows(database);
    if (json) {
        JsonText out;
        // The object's keys are database, version, tables (name to row count), statistics (the
        // counts, then one min/max object per range) and the files array.
        out.begin_object().field("database", context.session().database_name).field("version", version);
        out.key("tables").begin_object();
        for (const auto& [table, rows] : counts)
            out.field(table, rows);
        out.end_object().key("statistics").begin_object();
        for (const auto& [name, count] : counts_of(figures))
            out.field(name, count);
        for (const auto& [name, range] : ranges_of(figures))
            write_range(out, name, *range);
        out.end_object().begin_array("files");
        for (const statistics::FileRow& file : files) {
            out.begin_object().field("name", file.file_name).field("readings", file.stations);
            // A file without a meter serial gets "meter": null, so every file object has the same
            // keys.
            file.meter_serial ? out.field("meter", *file.meter_serial) : out.key("meter").null();
            out.field("operator", file.operator_name).end_object();
        }
        out.end_array().end_object();
        std::printf("%s\n", out.text().c_str());
        return;
    }
    // Each table line is a name padded to 24 characters and a count right-aligned in 12; a longer
    // name pushes the count to the right rather than being cut.
    std::printf("Database: %s\nStructure version: %s\n\nRows per table:\n", context.session().database_name.c_str(),
                version.c_str());
    for (const auto& [table, rows] : counts)
        std::printf("  %-24s %12lld\n", table.c_str(), rows);
    std::printf("\nAll files:\n");
    for (const auto& [name, count] : counts_of(figures))
        std::printf("  %-24s %12lld\n", name, count);
    // The range lines use the same 24-wide name column, with "-" for a range that holds no value.
    for (const auto& [name, range] : ranges_of(figures))
        std::printf("  %-24s %s\n", name, range_text(*range).c_str());
    std::printf("\nData files:\n");
    for (const statistics::FileRow& file : files)
        std::printf("  %-24s %12lld readings\n", file.file_name.c_str(), file.stations);
}

// The kept recordsets see rows other statements added only after a requery.
void refresh_kept(CliContext& context, std::initializer_list<KeptTable> tables)
{
    // Requeries each named kept recordset of the session in the order given; the tables not named
    // keep what they saw before.
    for (KeptTable table : tables)
        context.session().tables[table].requery();
}

// A null becomes an empty string, so the tab-separated listings keep one column per field even
// where a value is missing.
std::string text_or_empty(const db::Value& value)
{
    return value.is_null() ? std::string() : value.as_text();
}

// --- coordinate systems ---------------------------------------------------------------------

struct CoordsysOptions
{
    // The file to open, bound to the DB positional of coordsys add.
    std::string database;
    std::string name;
    // The "DATUM / PROJECTION" text; when given, add_coordsys splits it and its parts override
    // datum and projection.
    std::string from;
    std::string datum;
    std::string projection;
    // With a method, projection names a new projection built from method and parameters instead of
    // a record of the reference tables.
    std::string method;
    std::vector<double> parameters;
    // Stored as LocalDatumTransform; it stays "<unknown>" unless --transform is given.
    std::string transform = "<unknown>";
};

// Looks key up in the named reference table and returns its record number; a negative result from
// search means it is absent and refuses the command, naming table.csv in the message.
int require_reference_record(geodesy::Connection& connection, const char* table, const std::string& key,
                             const char* what)
{
    const int record = connection.table(table).search(key);
    if (record < 0)
        refuse("The " + std::string(what) + " \"" + key + "\" is not in the reference tables (" + table + ".csv).");
    return record;
}

// The projection row: copied from the reference table's record, or defined by the options.
void add_projection(CliContext& context, const CoordsysOptions& options)
{
    db::Database& database = context.database();
    const LookupKind& projections = lookup_kind("projection");
    // An existing projection of that name is kept as it is and reused, even when --method or
    // --parameters were given; nothing is written for it.
    if (find_named_row(database, projections, options.projection))
        return;
    std::string method = options.method;
    // Zero-initialised, so parameters not given stay 0: --parameters 0,27,0.9996 fills P1 to P3
    // and leaves P4 to P8 at 0.
    std::array<double, 8> values {};
    // Without --method the projection must be a record of the transform reference table, whose
    // METHOD and P1 to P8 are copied; an empty parameter text becomes 0.0.
    if (method.empty()) {
        geodesy::Table& transform = context.connection().table("transform");
        const int record =
            require_reference_record(context.connection(), "transform", options.projection, "projection");
        method = transform.get_string(record, transform.find_field("METHOD"));
        for (int i = 0; i < 8; ++i) {
            const std::string& text = transform.get_string(record, transform.find_field("P" + std::to_string(i + 1)));
            // Text that std::stod cannot read throws std::invalid_argument, which reaches
            // add_coordsys's handler and rolls the transaction back.
            values[static_cast<size_t>(i)] = text.empty() ? 0.0 : std::stod(text);
        }
    } else {
        // With --method the method must be a key of the transform_parameters reference table, and
        // more than eight values are refused before any is copied.
        require_reference_record(context.connection(), "transform_parameters", method, "projection method");
        if (options.parameters.size() > 8)
            refuse("A projection has at most eight parameters (P1 to P8).");
        std::copy(options.parameters.begin(), options.parameters.end(), values.begin());
    }
    // The ID = 0 filter gives a recordset used only to append: the new row's fields are set one by
    // one and written by update.
    auto row = database.open_recordset("SELECT * FROM [LookUp:CoordParam] WHERE ID = 0");
    row->add_new();
    row->set_value("ProjectionName", options.projection);
    row->set_value("ProjectionType", method);
    for (int i = 0; i < 8; ++i)
        row->set_value("P" + std::to_string(i + 1), values[static_cast<size_t>(i)]);
    row->update();
}

// options is taken by value, so splitting --from rewrites a copy and the static options bound to
// the command stay as parsed.
void add_coordsys(CliContext& context, CoordsysOptions options)
{
    if (!options.from.empty()) {
        // Splits at the first " / ": "WGS 84 / UTM zone 35S" gives the datum "WGS 84" and the
        // projection "UTM zone 35S", slash + 3 skipping the three separator characters.
        const size_t slash = options.from.find(" / ");
        if (slash == std::string::npos)
            refuse("--from takes \"DATUM / PROJECTION\", e.g. \"WGS 84 / UTM zone 35S\".");
        options.datum = options.from.substr(0, slash);
        options.projection = options.from.substr(slash + 3);
    }
    // --from overrides separate --datum and --projection; without it both of them must be given.
    if (options.datum.empty() || options.projection.empty())
        refuse("A coordinate system needs --from, or --datum and --projection.");
    if (options.name.size() > 64 || options.projection.size() > 64)
        refuse("Names of coordinate systems and projections have at most 64 characters.");
    db::Database& database = context.database();
    // A duplicate name is refused before anything is written or looked up in the reference tables.
    if (find_named_row(database, lookup_kind("coordsys"), options.name))
        refuse("The coordinate system \"" + options.name + "\" exists already.");
    const int datum = require_reference_record(context.connection(), "datum", options.datum, "datum");
    // The stored datum name is the first field of the reference record found, not the text typed,
    // whatever form search accepted.
    options.datum = context.connection().table("datum").get_string(datum, 0);
    // One transaction covers the projection row, the coordinate system row and the build check:
    // any throw inside, a refusal included, rolls both rows back and is rethrown.
    database.begin_transaction();
    try {
        add_projection(context, options);
        auto row = database.open_recordset("SELECT * FROM [LookUp:CoordSys] WHERE ID = 0");
        row->add_new();
        row->set_value("CoordSystemName", options.name);
        row->set_value("DatumName", options.datum);
        row->set_value("LocalDatumTransform", options.transform);
        row->set_value("ProjectionName", options.projection);
        row->update();
        // Both kept recordsets are requeried so that the sync below sees the rows just added
        // through other recordsets.
        refresh_kept(context, {KeptTable::coord_sys, KeptTable::coord_param});
        geodesy::sync_reference_projections(context.connection(), context.host(),
                                            context.session().tables[KeptTable::coord_sys],
                                            context.session().tables[KeptTable::coord_param]);
        // coord_sys is requeried once more after the sync, so the build reads it as it now stands.
        refresh_kept(context, {KeptTable::coord_sys});
        const int id = require_named_row(database, "coordsys", options.name);
        geodesy::ProjectionHandles handles;
        core::MessageCatcher reason;
        // A nonzero result means the new system cannot be built; the refusal carries the last
        // message caught and, being inside the try, undoes both rows.
        if (geodesy::build_projection(context.connection(), reason, context.session().tables[KeptTable::coord_sys], id,
                                      handles) != 0)
            refuse("The coordinate system \"" + options.name + "\" cannot be built: " + reason.last);
        database.commit_transaction();
    } catch (...) {
        database.rollback();
        throw;
    }
    // Runs after the commit and outside the try, so a failure here leaves the committed rows in
    // place.
    geodesy::save_transform_table(context.connection(), context.host());
    say(context,
        "Added the coordinate system \"" + options.name + "\" (" + options.datum + " / " + options.projection + ").");
}

// Prints one tab-separated line per coordinate system in ID order (name, datum, transform,
// projection), with empty text for nulls and no header line.
void list_coordsys(CliContext& context)
{
    auto rows = context.database().open_recordset(
        "SELECT CoordSystemName, DatumName, LocalDatumTransform, ProjectionName FROM [LookUp:CoordSys] ORDER BY ID",
        db::RecordsetType::snapshot);
    for (; !rows->eof(); rows->move_next())
        std::printf("%s\t%s\t%s\t%s\n", text_or_empty(rows->value(0)).c_str(), text_or_empty(rows->value(1)).c_str(),
                    text_or_empty(rows->value(2)).c_str(), text_or_empty(rows->value(3)).c_str());
}

// --- base stations and meters ---------------------------------------------------------------

struct BaseStationOptions
{
    std::string database;
    std::string name;
    double gravity = 0;
    double easting = 0;
    double northing = 0;
    double elevation = 0;
    // A coordinate system's name, turned into its row ID by add_base_station.
    std::string coordsys;
};

// Checks that the name has 1 to 64 characters and is new, and resolves the coordinate system's
// name to its ID, all before the transaction starts.
void add_base_station(CliContext& context, const BaseStationOptions& options)
{
    db::Database& database = context.database();
    if (options.name.empty() || options.name.size() > 64)
        refuse("A base station's name has 1 to 64 characters.");
    if (find_named_row(database, lookup_kind("basestation"), options.name))
        refuse("The specified new base station name already exists");
    // The ID found here is what the station's CoordinateSystem field stores.
    const int system = require_named_row(database, "coordsys", options.coordsys);
    // The insert and the projection share one transaction: when longitude and latitude cannot be
    // computed, the station row is rolled back as well.
    database.begin_transaction();
    try {
        auto row = database.open_recordset("SELECT * FROM [D:BaseStations] WHERE ID = 0");
        row->add_new();
        row->set_value("BSName", options.name);
        row->set_value("CoordinateSystem", system);
        row->set_value("Easting", options.easting);
        row->set_value("Northing", options.northing);
        row->set_value("Elevation", options.elevation);
        row->set_value("AbsoluteGravity", options.gravity);
        row->update();
        // Only the table is set, as its bracketed name; every other member of CoordinateFields
        // keeps its default.
        derived::CoordinateFields fields;
        fields.bracketed_table = "[D:BaseStations]";
        core::MessageCatcher reason;
        if (derived::project_table_coordinates(database, context.connection(), reason,
                                               context.session().tables[KeptTable::coord_sys], fields) != 0)
            refuse("The base station's longitude and latitude cannot be computed: " + reason.last);
        database.commit_transaction();
    } catch (...) {
        database.rollback();
        throw;
    }
    say(context, "Added the base station \"" + options.name + "\".");
}

struct MeterOptions
{
    std::string database;
    int serial = 0;
    std::string date;
    // Empty means the configuration date also serves as the drift date.
    std::string drift_date;
    double gmt_diff = 0;
    std::map<std::string, double> constants; // field name -> value
};

// parse_date gives an optional day number; without one the command is refused, naming the flag and
// the text given, so callers only ever receive a date.
double require_date(const std::string& text, const char* flag)
{
    const auto day = core::parse_date(text);
    if (!day)
        refuse(std::string(flag) + " takes a date written YYYY-MM-DD, not \"" + text + "\".");
    return *day;
}

void add_meter(CliContext& context, const MeterOptions& options)
{
    // Both dates are parsed before the database is read, so a malformed date fails before any
    // query runs.
    const double date = require_date(options.date, "--date");
    // An empty --drift-date takes the configuration date, so a configuration added with only
    // --date has equal Date and DriftCorrDate.
    const double drift_date = options.drift_date.empty() ? date : require_date(options.drift_date, "--drift-date");
    // A configuration is identified by serial number and drift date together: the same serial with
    // another drift date is added as a new row, while the same pair is refused.
    auto existing = context.database().open_recordset(
        "SELECT ID FROM [M:Valid] WHERE SerialNo = " + core::integer_text(options.serial) +
            " AND DriftCorrDate = " + core::number_text(drift_date),
        db::RecordsetType::snapshot);
    if (!existing->eof())
        refuse("The meter " + std::to_string(options.serial) + " has a configuration of that drift date already.");
    // A single insert, so no transaction is opened around it.
    auto row = context.database().open_recordset("SELECT * FROM [M:Valid] WHERE ID = 0");
    row->add_new();
    row->set_value("SerialNo", options.serial);
    row->set_value("Date", db::Value::date(date));
    row->set_value("DriftCorrDate", db::Value::date(drift_date));
    // Updated holds the time from the context's clock, not the configuration date.
    row->set_value("Updated", db::Value::date(context.clock().now()));
    row->set_value("GMTDiff", options.gmt_diff);
    // The map holds only the constants given as flags, so the other constant fields are left as a
    // new row gets them.
    for (const auto& [field, value] : options.constants)
        row->set_value(field, value);
    row->update();
    say(context,
        "Added the meter " + std::to_string(options.serial) + " configured on " +
            core::format_date(date, "yyyy-mm-dd") + ".");
}

// Prints a header line, then one tab-separated line per configuration ordered by serial number and
// then by drift date.
void list_meters(CliContext& context)
{
    auto rows = context.database().open_recordset(
        "SELECT SerialNo, Date, DriftCorrDate, GMTDiff, GCal1, DriftConst FROM [M:Valid] ORDER BY SerialNo, "
        "DriftCorrDate",
        db::RecordsetType::snapshot);
    std::printf("SerialNo\tDate\tDriftCorrDate\tGMTDiff\tGCal1\tDriftConst\n");
    for (; !rows->eof(); rows->move_next()) {
        // Formats a date column as yyyy-mm-dd, or as empty text when it is null.
        const auto date = [&](int i) {
            return rows->value(i).is_null() ? std::string() : core::format_date(rows->value(i).as_date(), "yyyy-mm-dd");
        };
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", text_or_empty(rows->value(0)).c_str(), date(1).c_str(), date(2).c_str(),
                    text_or_empty(rows->value(3)).c_str(), text_or_empty(rows->value(4)).c_str(),
                    text_or_empty(rows->value(5)).c_str());
    }
}

// The meter constants that have flags of their own: flag, field.
constexpr std::pair<const char*, const char*> meter_constant_flags[] = {
    {"--gref", "Gref"},
    {"--gcal1", "GCal1"},
    {"--gcal2", "GCal2"},
    {"--tempco", "TempCo"},
    {"--drift-const", "DriftConst"},
    {"--tilt-xs", "TiltXS"},
    {"--tilt-ys", "TiltYS"},
    {"--calx", "CalX"},
    {"--longitude", "Longitude"},
    {"--latitude", "Latitude"},
};

} // namespace

namespace {

// The full structure check, then the triggers that no relation explains: listed (and the check
// fails), or dropped through a write open with its backup.
void run_check(CliContext& context, const std::string& path, bool drop_triggers)
{
    db::repair_database(path); // throws, naming the damage, when the file is not sound
    std::vector<db::Relations::Trigger> foreign;
    {
        // The reading open lives only inside this block, so it has ended before the write open
        // below.
        auto reading = db::Database::open_for_reading(path);
        foreign = db::Relations(*reading).foreign_triggers();
    }
    // Without --drop-foreign-triggers, or when none are found, the file is never opened for
    // writing and stays as it was.
    if (!foreign.empty() && drop_triggers) {
        // The trigger question is answered yes in advance, with the flag's name, so the write open
        // just after drops the triggers without a prompt; closing straight away ends the write.
        context.host().answer({db::foreign_triggers_question, "--drop-foreign-triggers", core::Answer::yes, {}});
        context.open(path, Access::write);
        context.close();
        say(context, "Dropped " + std::to_string(foreign.size()) + " triggers that Quoravel did not create.");
        // Clearing the list skips the listing and the refusal below, so the command ends with the
        // success message; the count was taken before the clear.
        foreign.clear();
    }
    // Every trigger is printed first, then the command is refused with their count, so the failure
    // comes only after the full list has been shown.
    for (const auto& trigger : foreign)
        std::printf("Trigger not created by Quoravel: %s (on %s)\n", trigger.name.c_str(), trigger.table.c_str());
    if (!foreign.empty())
        refuse(path + " holds " + std::to_string(foreign.size()) +
               " triggers that Quoravel did not create; they would run on the program's writes. Drop them with "
               "quoravel-cli check --drop-foreign-triggers " +
               path + ".");
    say(context, path + " is sound.");
}

// The derived values recomputed from their inputs without writing; any stale field fails the
// command after the report.
void run_derived_check(CliContext& context, const std::string& path)
{
    // Opened for reading only, so the recomputation cannot change any stored value.
    context.open(path, Access::read);
    const derived::DerivedCheck check =
        derived::check_derived_values(context.database(), context.connection(), context.host());
    // The report goes to stdout every time, before the verdict, so a failing command still shows
    // which fields differ.
    std::fputs(derived::describe(check).c_str(), stdout);
    // The message says "field" for exactly one stale field and "fields" otherwise.
    if (!check.consistent())
        refuse(path + " holds derived values that differ from what their inputs give (" +
               std::to_string(check.stale.size()) + (check.stale.size() == 1 ? " field" : " fields") +
               "). Recalculate them with quoravel-cli recalc " + path + ".");
}

} // namespace

// Registers each subcommand with its options and its callback; the callbacks run after this
// function has returned, which is why every option target is a static variable and the command
// lambdas capture none of them.
void add_setup_commands(CLI::App& app, Invocation& invocation)
{
    // One path string serves every command whose DB positional is bound here: new, info, check,
    // lookup list and add, coordsys list and meter list; the add commands of coordsys, basestation
    // and meter keep theirs in their own option structs.
    static std::string database;
    static bool json = false;
    // body hands each command lambda, with invocation, to command_callback, and its result becomes
    // the subcommand's callback.
    const auto body = [&invocation](CommandBody command) { return command_callback(invocation, std::move(command)); };

    CLI::App* create = app.add_subcommand("new", "Create a new, empty survey database");
    create->add_option("DB", database, "The new database file (.mdb)")->required();
    // new has no ExistingFile check, since its file does not exist yet.
    create->callback(body([](CliContext& context) {
        context.create(database);
        say(context, "Created " + database + ".");
    }));

    CLI::App* info = app.add_subcommand("info", "Structure version and row counts of a database");
    info->add_option("DB", database)->required()->check(CLI::ExistingFile);
    info->add_flag("--json", json, "A JSON object instead of text");
    info->callback(body([](CliContext& context) {
        context.open(database, Access::read);
        show_info(context, json);
    }));

    CLI::App* check = app.add_subcommand(
        "check",
        "The full structure check of a database: every page, index and constraint, and triggers Quoravel did "
        "not create (it changes nothing unless --drop-foreign-triggers is given)");
    check->add_option("DB", database)->required()->check(CLI::ExistingFile);
    static bool drop_triggers = false;
    check->add_flag("--drop-foreign-triggers", drop_triggers,
                    "Drop the triggers Quoravel did not create (the file is opened for writing, with its backup)");
    static bool derived_values = false;
    check->add_flag("--derived", derived_values,
                    "Instead: recompute every derived value from its inputs, without writing, and list the fields "
                    "whose stored values differ (exit 1 when any does)");
    // --derived takes precedence: with it, --drop-foreign-triggers has no effect.
    check->callback(body([](CliContext& context) {
        if (derived_values)
            run_derived_check(context, database);
        else
            run_check(context, database, drop_triggers);
    }));

    CLI::App* lookup = app.add_subcommand("lookup", "List or add the names of a name table");
    // Exactly one of list or add must follow lookup; coordsys, basestation and meter below require
    // one subcommand in the same way.
    lookup->require_subcommand(1);
    static std::string kind;
    static std::vector<std::string> names;
    static std::string map_number, details;
    CLI::App* lookup_list = lookup->add_subcommand("list", "The names of a kind, one per line with its ID");
    lookup_list->add_option("DB", database)->required()->check(CLI::ExistingFile);
    lookup_list
        ->add_option("KIND", kind,
                     "source, country, map-sheet, operator, licence, coordsys, projection, "
                     "basestation or file")
        ->required();
    lookup_list->callback(body([](CliContext& context) {
        // The kind is resolved before the file is opened, so a kind that lookup_kind rejects stops
        // the command without touching the file.
        const LookupKind& chosen = lookup_kind(kind);
        context.open(database, Access::read);
        for (const NamedRow& row : named_rows(context.database(), chosen))
            std::printf("%d\t%s\n", row.id, row.name.c_str());
    }));
    CLI::App* lookup_add =
        lookup->add_subcommand("add", "Add names to a name table: lookup add DB KIND NAME... (names as written)");
    lookup_add->add_option("DB", database)->required()->check(CLI::ExistingFile);
    lookup_add->add_option("KIND", kind, "source, country, map-sheet, operator or licence")->required();
    lookup_add->add_option("--map-number", map_number, "A map sheet's number (MapNo)");
    lookup_add->add_option("--details", details, "A licence's details");
    // The names are what the parser leaves: a list option of the parser would read "[br]" as a
    // list holding "br", and a name is taken exactly as written.
    lookup_add->allow_extras();
    lookup_add->callback(body([lookup_add](CliContext& context) {
        // The names are the arguments the parser did not consume, in the order given.
        names = lookup_add->remaining();
        if (names.empty())
            throw CommandFailure(Exit::usage, "NAME is required: give one name or more after KIND.");
        // Any leftover that starts with '-' is taken for an unknown option and fails as a usage
        // error, so a name beginning with a hyphen cannot be added here.
        for (const std::string& name : names)
            if (name.starts_with("-"))
                throw CommandFailure(Exit::usage, "The option " + name + " is not one of this command's.");
        const LookupKind& chosen = lookup_kind(kind);
        if (!chosen.addable)
            refuse("Names of the kind \"" + kind + "\" are added with a command of their own.");
        // Every name is checked before the file is opened, so one bad name means that none is
        // added.
        for (const std::string& name : names)
            if (name.empty() || name.size() > 64)
                refuse("A name has 1 to 64 characters: \"" + name + "\".");
        // --map-number and --details go on every name added by this call, and only when they are
        // not empty.
        std::vector<ExtraField> extra;
        if (!map_number.empty())
            extra.push_back({"MapNo", map_number});
        if (!details.empty())
            extra.push_back({"Details", details});
        context.open(database, Access::write);
        // One transaction for all the names: when adding any of them fails, none stays, so with
        // two names a failure on the second also removes the first.
        context.database().begin_transaction();
        try {
            for (const std::string& name : names)
                add_named_row(context.database(), chosen, name, extra);
            context.database().commit_transaction();
        } catch (...) {
            context.database().rollback();
            throw;
        }
        // Says "name" for exactly one name and "names" otherwise, followed by the kind's plural.
        say(context,
            "Added " + std::to_string(names.size()) + " " + (names.size() == 1 ? "name" : "names") + " to the " +
                chosen.plural + ".");
    }));

    CLI::App* coordsys = app.add_subcommand("coordsys", "List or add coordinate systems");
    coordsys->require_subcommand(1);
    // The options of coordsys add are bound to this struct's members, which add_coordsys then
    // receives as a copy.
    static CoordsysOptions system;
    CLI::App* coordsys_add = coordsys->add_subcommand("add", "Add a coordinate system");
    coordsys_add->add_option("DB", system.database)->required()->check(CLI::ExistingFile);
    coordsys_add->add_option("NAME", system.name, "The coordinate system's name")->required();
    coordsys_add->add_option("--from", system.from,
                             "\"DATUM / PROJECTION\" of the reference tables, e.g. \"WGS 84 / UTM zone 35S\"");
    coordsys_add->add_option("--datum", system.datum, "A datum of the reference tables");
    coordsys_add->add_option("--projection", system.projection,
                             "A projection of the reference tables, or the name of a new one with --method");
    coordsys_add->add_option("--method", system.method,
                             "The method of a new projection (e.g. \"Transverse Mercator\")");
    // The values come as one comma-separated list: "0,27,0.9996" gives three parameters, P1 to P3.
    coordsys_add->add_option("--parameters", system.parameters, "P1..P8 of a new projection")->delimiter(',');
    coordsys_add->add_option("--transform", system.transform, "The local datum transform (default <unknown>)");
    coordsys_add->callback(body([](CliContext& context) {
        context.open(system.database, Access::write);
        add_coordsys(context, system);
    }));
    CLI::App* coordsys_list =
        coordsys->add_subcommand("list", "The coordinate systems: name, datum, transform, projection");
    coordsys_list->add_option("DB", database)->required()->check(CLI::ExistingFile);
    coordsys_list->callback(body([](CliContext& context) {
        context.open(database, Access::read);
        list_coordsys(context);
    }));

    CLI::App* basestation = app.add_subcommand("basestation", "Add base stations");
    basestation->require_subcommand(1);
    static BaseStationOptions station;
    CLI::App* basestation_add = basestation->add_subcommand("add", "Add a base station");
    basestation_add->add_option("DB", station.database)->required()->check(CLI::ExistingFile);
    basestation_add->add_option("NAME", station.name)->required();
    // Every base station option is required, so a run that reaches the callback has all of them
    // set and the struct's zero defaults are never written.
    basestation_add->add_option("--gravity", station.gravity, "Absolute gravity (mGal)")->required();
    basestation_add->add_option("--easting", station.easting)->required();
    basestation_add->add_option("--northing", station.northing)->required();
    basestation_add->add_option("--elevation", station.elevation, "Metres")->required();
    basestation_add->add_option("--coordsys", station.coordsys, "The coordinate system's name")->required();
    basestation_add->callback(body([](CliContext& context) {
        context.open(station.database, Access::write);
        add_base_station(context, station);
    }));

    CLI::App* meter = app.add_subcommand("meter", "List or add meter configurations");
    meter->require_subcommand(1);
    static MeterOptions configuration;
    // Collects the constant flags by field name; a field appears in it only when its flag was
    // given.
    static std::map<std::string, double> constant_values;
    CLI::App* meter_add = meter->add_subcommand("add", "Add a meter configuration");
    meter_add->add_option("DB", configuration.database)->required()->check(CLI::ExistingFile);
    meter_add->add_option("--serial", configuration.serial, "Serial number")->required();
    meter_add->add_option("--date", configuration.date, "Configuration date, YYYY-MM-DD")->required();
    meter_add->add_option("--drift-date", configuration.drift_date, "Drift correction date (default: --date)");
    meter_add->add_option("--gmt-diff", configuration.gmt_diff, "Hours from GMT of the reading times")->required();
    for (const auto& [flag, field] : meter_constant_flags) {
        // The field name is copied into the lambda as a std::string, and the value is stored under
        // it only when the flag appears on the command line.
        meter_add->add_option_function<double>(
            flag, [field_name = std::string(field)](double value) { constant_values[field_name] = value; },
            std::string("The meter's ") + field);
    }
    meter_add->callback(body([](CliContext& context) {
        // The constants are copied in when the command runs, since the option functions fill
        // constant_values rather than the struct.
        configuration.constants = constant_values;
        context.open(configuration.database, Access::write);
        add_meter(context, configuration);
    }));
    CLI::App* meter_list = meter->add_subcommand("list", "The meter configurations");
    meter_list->add_option("DB", database)->required()->check(CLI::ExistingFile);
    meter_list->callback(body([](CliContext& context) {
        context.open(database, Access::read);
        list_meters(context);
    }));
}

} // namespace cli
