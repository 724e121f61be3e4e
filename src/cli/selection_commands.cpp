// The commands that select data: polygons (load, list), query (run, save) and the conversion
// of Access databases.
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/lookup_kinds.h"
#include "convert/convert.h"
#include "core/dates.h"
#include "core/text_fields.h"
#include "db/engine/names.h"
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/kept_recordsets.h"
#include "output/output_variables.h"
#include "output/query_output.h"
#include "polygons/polygon_store.h"
#include "polygons/polygon_types.h"
#include "query/query_criteria.h"
#include "query/query_definition.h"
#include "query/query_run.h"
#include "query/saved_queries.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace cli {

namespace fs = std::filesystem;

namespace {

// Passes the core loader's status to check_status, labelled with the step, so that each command
// loads polygons the same way.
void load_polygons(CliContext& context, polygons::LoadedPolygons& loaded)
{
    context.check_status(polygons::load_polygons(context.database(), context.host(), loaded), "Loading the polygons");
}

// --- polygons --------------------------------------------------------------------------------

struct PolygonOptions
{
    // The database path; list uses only this field.
    std::string database;
    std::string file;
    // A coordinate system's name, resolved to its row ID through the "coordsys" lookup kind after
    // the database is opened.
    std::string coordsys;
};

// The file is checked before the database is opened for writing, so a missing polygon file is
// refused before any write access. Passing error_code keeps is_regular_file from throwing; an
// error counts as "not a file".
void run_polygon_load(CliContext& context, const PolygonOptions& options)
{
    std::error_code error;
    if (!fs::is_regular_file(options.file, error))
        refuse("The polygon file " + options.file + " does not exist.");
    context.open(options.database, Access::write);
    // The name is matched without regard to case. An unknown name is refused with the list of
    // known coordinate systems.
    const int system = require_named_row(context.database(), "coordsys", options.coordsys);
    polygons::PolygonImport result;
    const int status = polygons::load_polygon_file(context.database(), context.connection(),
                                                   context.session().tables[db::KeptTable::coord_sys], context.host(),
                                                   options.file, system, &result);
    context.check_status(status, "Loading the polygon file"); // the core reports what it stored and skipped
}

// Read access only. Prints one tab-separated line per polygon: its name, its corner count, and its
// longitude and latitude extents to six decimals.
void run_polygon_list(CliContext& context, const std::string& database)
{
    context.open(database, Access::read);
    polygons::LoadedPolygons loaded;
    load_polygons(context, loaded);
    for (const polygons::LoadedPolygon& polygon : loaded.polygons)
        std::printf("%s\t%d corners\tlongitude %.6f to %.6f\tlatitude %.6f to %.6f\n", polygon.name.c_str(),
                    static_cast<int>(polygon.corners.size()), polygon.lon_min, polygon.lon_max, polygon.lat_min,
                    polygon.lat_max);
}

// --- queries ---------------------------------------------------------------------------------

// The criteria flags, as the query screen's controls would hold them.
struct CriteriaOptions
{
    // Limited to "readings" or "locations" by the IsMember check in add_criteria_options.
    std::string table = "readings";
    std::vector<std::string> include, exclude;
    // Kept as text and handed to the form unchanged; the query code parses it.
    std::string buffer = "50";
    std::string start_station, end_station, start_date, end_date;
    std::string source, operator_name, meter, file, country, map_sheet, licence, coordsys;
    // Each takes exactly four comma-separated values. set_window uses them only when all four are
    // present.
    std::vector<std::string> window, geo_window; // min east, max east, min north, max north
};

struct QueryOptions
{
    std::string database;
    std::string saved;
    // Used only by "query save".
    std::string name; // query save
    // With --json, the object keeps "matches" but drops the columns and rows.
    bool count = false;
    bool json = false;
    CriteriaOptions criteria;
};

// The same flags are registered on "query", "query save" and "output", each bound to its own
// CriteriaOptions.
void add_criteria_options(CLI::App* command, CriteriaOptions& criteria)
{
    command->add_option("--table", criteria.table, "Report on readings or locations")
        ->check(CLI::IsMember({"readings", "locations"}));
    command->add_option("--include", criteria.include, "Polygons whose stations are selected");
    command->add_option("--exclude", criteria.exclude, "Polygons whose stations are left out");
    command->add_option("--buffer", criteria.buffer, "The polygons' buffer in metres (default 50)");
    command->add_option("--start-station", criteria.start_station);
    command->add_option("--end-station", criteria.end_station);
    command->add_option("--start-date", criteria.start_date, "YYYY-MM-DD");
    command->add_option("--end-date", criteria.end_date, "YYYY-MM-DD");
    command->add_option("--source", criteria.source);
    command->add_option("--operator", criteria.operator_name);
    command->add_option("--meter", criteria.meter, "A meter's serial number");
    command->add_option("--file", criteria.file, "A data file's stored name");
    command->add_option("--country", criteria.country);
    command->add_option("--map-sheet", criteria.map_sheet);
    command->add_option("--licence", criteria.licence);
    command->add_option("--coordsys", criteria.coordsys);
    // "--window 100,200,300,400" splits at the commas into four strings, in the order shown in the
    // help text.
    command->add_option("--window", criteria.window, "MIN_EAST,MAX_EAST,MIN_NORTH,MAX_NORTH")
        ->delimiter(',')
        ->expected(4);
    command
        ->add_option("--geo-window", criteria.geo_window,
                     "MIN_LON,MAX_LON,MIN_LAT,MAX_LAT in decimal degrees (-37.5 or 37.5S) or as "
                     "\"degrees minutes seconds\" with E/W or N/S")
        ->delimiter(',')
        ->expected(4);
}

// An empty name gives a default criterion, which is left unused. Otherwise the criterion is
// switched on with the row's ID. An unknown name is refused, listing the names of that kind. kind
// must be one of the lookup_kinds entries, or lookup_kind refuses it.
query::ListCriterion list_criterion(CliContext& context, const char* kind, const std::string& name)
{
    if (name.empty())
        return {};
    return {true, require_named_row(context.database(), kind, name)};
}

// Resolves each polygon name to its stored number. Names keep the order given, and duplicates are
// kept.
std::vector<query::PolygonListItem> polygon_items(const polygons::LoadedPolygons& loaded,
                                                  const std::vector<std::string>& names)
{
    std::vector<query::PolygonListItem> items;
    for (const std::string& name : names) {
        // Numbers start at 1, and 0 means no polygon has that name; hence the number - 1 index
        // below.
        const int number = loaded.number_of(name);
        if (number == 0) {
            std::vector<std::string> known;
            for (const polygons::LoadedPolygon& polygon : loaded.polygons)
                known.push_back(polygon.name);
            refuse_unknown("polygon", name, "polygons", known, "the database has no polygons yet");
        }
        // The stored spelling of the name is used, not the one typed.
        items.push_back({loaded.polygons[static_cast<size_t>(number - 1)].name, number});
    }
    return items;
}

// A window's four boxes from its flag's four values; no flag, no window.
void set_window(const std::vector<std::string>& values, bool& used, const std::array<std::string*, 4>& boxes)
{
    // used is true only for exactly four values. With no flag, values is empty, used becomes false
    // and the boxes keep their old text.
    used = values.size() == boxes.size();
    for (size_t i = 0; used && i < boxes.size(); ++i)
        *boxes[i] = values[i];
}

// A decimal angle ("143.85", "-37.5", "37.5S") as the "degrees minutes seconds" text the query's
// boxes take: the number stays the degrees, with no minutes or seconds, so that nothing is
// rounded. Any other text (degrees, minutes and seconds already) goes on as it is.
std::string angle_box_text(const std::string& value)
{
    // Examples: "37.5S" splits into "37.5" and "S" and becomes "37.5 0 0S"; "-37.5" becomes "-37.5
    // 0 0"; "37 30 0S" stops parsing at the first blank, fails the end check and is returned as
    // given.
    std::string_view number = core::trim_blanks(value);
    std::string letter;
    // The cast to unsigned char keeps isalpha defined for negative char values.
    if (!number.empty() && std::isalpha(static_cast<unsigned char>(number.back()))) {
        letter = number.back();
        number.remove_suffix(1);
    }
    double degrees = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), degrees);
    // Text that is empty, does not parse, has text left over, or parses to infinity or NaN (such
    // as "inf") is returned untrimmed, exactly as given.
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || !std::isfinite(degrees))
        return value;
    return std::string(number) + " 0 0" + letter;
}

std::vector<std::string> angle_box_texts(const std::vector<std::string>& values)
{
    std::vector<std::string> texts;
    for (const std::string& value : values)
        texts.push_back(angle_box_text(value));
    return texts;
}

// Fills a QueryForm the way the query screen's controls would. Every lookup name and polygon name
// is resolved here, so an unknown name is refused before the query runs.
query::QueryForm criteria_form(CliContext& context, const polygons::LoadedPolygons& loaded,
                               const CriteriaOptions& criteria)
{
    query::QueryForm form;
    form.report_on = criteria.table == "locations" ? query::locations_query : query::readings_query;
    // A box's switch is on exactly when its text is non-empty.
    const auto text = [](bool& flag, std::string& box, const std::string& value) {
        flag = !value.empty();
        box = value;
    };
    text(form.start_station, form.start_station_text, criteria.start_station);
    text(form.end_station, form.end_station_text, criteria.end_station);
    text(form.start_date, form.start_date_text, criteria.start_date);
    text(form.end_date, form.end_date_text, criteria.end_date);
    form.source = list_criterion(context, "source", criteria.source);
    form.operator_name = list_criterion(context, "operator", criteria.operator_name);
    form.file = list_criterion(context, "file", criteria.file);
    form.country = list_criterion(context, "country", criteria.country);
    form.map = list_criterion(context, "map-sheet", criteria.map_sheet);
    form.licence = list_criterion(context, "licence", criteria.licence);
    form.coordsys = list_criterion(context, "coordsys", criteria.coordsys);
    form.meter = !criteria.meter.empty();
    if (form.meter)
        form.meter_text = criteria.meter;
    // The braced pointers fill the std::array parameter. Their order (min east, max east, min
    // north, max north) matches the order of the flag's values.
    set_window(criteria.window, form.limits, {&form.min_east, &form.max_east, &form.min_north, &form.max_north});
    // The geo window's values are first turned into "degrees minutes seconds" text, because that
    // is the form the longitude and latitude boxes take.
    set_window(angle_box_texts(criteria.geo_window), form.geo_limits,
               {&form.min_lon, &form.max_lon, &form.min_lat, &form.max_lat});
    // The polygon criterion is on when either list has a name. The buffer text is set either way.
    form.polygons = !criteria.include.empty() || !criteria.exclude.empty();
    form.buffer_text = criteria.buffer;
    form.included = polygon_items(loaded, criteria.include);
    form.excluded = polygon_items(loaded, criteria.exclude);
    return form;
}

// The form of the command: a saved query's, or the criteria flags'.
query::QueryForm command_form(CliContext& context, const polygons::LoadedPolygons& loaded, const QueryOptions& options)
{
    // When --saved is given, the criteria flags are ignored and the stored definition is used.
    if (options.saved.empty())
        return criteria_form(context, loaded, options.criteria);
    // Saved-query names ignore case, as the library that stores them does.
    const auto names = query::saved_query_names(context.database(), true);
    const auto stored = std::find_if(names.begin(), names.end(),
                                     [&](const std::string& name) { return db::same_name(name, options.saved); });
    if (stored == names.end())
        refuse_unknown("saved query", options.saved, "saved queries", names, "the database has none");
    query::QueryDefinition definition;
    // The definition is loaded under its stored spelling, *stored, not the spelling typed.
    context.check_status(query::load_query_definition(context.database(), loaded, *stored, definition, context.host()),
                         "Loading the saved query");
    return query::form_from_definition(definition, loaded);
}

// The columns listed for the rows of a query, by its kind.
struct ListedColumns
{
    // A SELECT without FROM or WHERE; print_rows appends the query's selection and polygon
    // clauses.
    const char* select;
    // Column headers in the same order as the SELECT list. Their count is also how many values
    // each row reads by index.
    std::vector<const char*> names;
};

// Any type other than readings_query gets the locations columns.
const ListedColumns& listed_columns(int type)
{
    static const ListedColumns readings {
        "SELECT [D:Readings].ReadingID, [D:Readings].StationNumber, [D:Readings].ReadingTime, "
        "[D:Location].Easting, [D:Location].Northing, [D:Location].Longitude, [D:Location].Latitude, "
        "[D:Location].Elevation",
        {"ReadingID", "StationNumber", "ReadingTime", "Easting", "Northing", "Longitude", "Latitude", "Elevation"}};
    static const ListedColumns locations {
        "SELECT [D:Location].LocationID, [D:Location].Easting, [D:Location].Northing, [D:Location].Longitude, "
        "[D:Location].Latitude, [D:Location].Elevation",
        {"LocationID", "Easting", "Northing", "Longitude", "Latitude", "Elevation"}};
    return type == query::readings_query ? readings : locations;
}

// A null cell gives an empty string. A date goes through core::format_general_date. Any other
// value uses its own text.
std::string cell_text(const db::Value& value)
{
    if (value.is_null())
        return {};
    if (value.kind() == db::ValueKind::date)
        return core::format_general_date(value.as_date());
    return value.as_text();
}

// Without json, prints a tab-separated header line and one line per row. With json, it adds a
// "columns" array and a "rows" array of arrays. Every value is written as a string, and nulls are
// written as JSON null, so JSON output tells a null apart from empty text, which plain text
// cannot.
void print_rows(CliContext& context, const query::QueryDefinition& definition, const query::CurrentQuery& current,
                JsonText* json)
{
    const ListedColumns& columns = listed_columns(definition.Type);
    const int count = static_cast<int>(columns.names.size());
    // The clauses that run_query stored in current complete the statement, so the rows listed are
    // the rows that were counted.
    db::Query rows(context.database(), std::string(columns.select) + current.selectionClause + current.polygonClause);
    if (json) {
        json->begin_array("columns");
        for (const char* name : columns.names)
            json->value(name);
        json->end_array().begin_array("rows");
    } else {
        for (int i = 0; i < count; ++i)
            std::printf("%s%s", i ? "\t" : "", columns.names[static_cast<size_t>(i)]);
        std::printf("\n");
    }
    while (rows.next()) {
        if (json)
            json->begin_array();
        for (int i = 0; i < count; ++i) {
            const db::Value value = rows.value(i);
            if (json)
                value.is_null() ? json->null() : json->value(cell_text(value));
            else
                std::printf("%s%s", i ? "\t" : "", cell_text(value).c_str());
        }
        if (json)
            json->end_array();
        else
            std::printf("\n");
    }
    if (json)
        json->end_array();
}

// Opens the database for reading, runs the form from command_form, and reports either the match
// count, the rows, or a JSON object with "table", "matches" and, unless --count is given,
// "columns" and "rows".
void run_query_command(CliContext& context, const QueryOptions& options)
{
    context.open(options.database, Access::read);
    polygons::LoadedPolygons loaded;
    load_polygons(context, loaded);
    const query::QueryForm form = command_form(context, loaded, options);
    query::QueryDefinition definition;
    query::CurrentQuery current;
    const long long matches = query::run_query(context.database(), loaded, form, definition, current, context.host());
    // A negative count means the query was refused. The host's last message, when there is one,
    // becomes the reason.
    if (matches < 0)
        refuse(context.host().messages().empty() ? "The query was refused." : context.host().messages().back());
    if (options.json) {
        JsonText json;
        json.begin_object()
            .field("table", definition.Type == query::readings_query ? "readings" : "locations")
            .field("matches", matches);
        if (!options.count)
            print_rows(context, definition, current, &json);
        json.end_object();
        std::printf("%s\n", json.text().c_str());
    } else if (options.count) {
        std::printf("%lld\n", matches);
    } else {
        print_rows(context, definition, current, nullptr);
    }
}

// Always saves the criteria flags; a "--saved" given to the parent "query" is not used here. The
// database is opened for writing because the definition is stored in it.
void run_query_save(CliContext& context, const QueryOptions& options)
{
    context.open(options.database, Access::write);
    polygons::LoadedPolygons loaded;
    load_polygons(context, loaded);
    const query::QueryForm form = criteria_form(context, loaded, options.criteria);
    query::QueryDefinition definition;
    query::CurrentQuery current;
    const int status =
        query::save_query(context.database(), loaded, options.name, form, definition, current, context.host());
    // Any non-zero status is refused with the host's last message, or a generic text when there is
    // none.
    if (status != 0)
        refuse(context.host().messages().empty() ? "The query was not saved." : context.host().messages().back());
    say(context, "Saved the query \"" + options.name + "\".");
}

// --- output ----------------------------------------------------------------------------------

struct OutputOptions
{
    QueryOptions query;
    std::string vars_file;
    std::vector<std::string> variables;
    std::string output;
    bool overwrite = false;
};

// The variable of a name: its display name, or the field it reads ("Latitude" for the readings
// table's "Latitide"), in any case.
int variable_index(const std::vector<output::OutputVariable>& table, const std::string& name)
{
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string field = table[i].field;
        const std::string column = field.substr(field.find('.') == std::string::npos ? 0 : field.find('.') + 1);
        if (db::same_name(table[i].display_name, name) || (!column.empty() && db::same_name(column, name)))
            return static_cast<int>(i);
    }
    std::vector<std::string> known;
    for (const output::OutputVariable& variable : table)
        known.emplace_back(variable.display_name);
    // The refusal lists the display names only, not the column names that also match.
    refuse_unknown("output variable", name, "variables of this query", known, "");
}

output::OutputVariableList variable_list(CliContext& context, const OutputOptions& options, int query_kind)
{
    // Refused when both sources are given or when neither is.
    if (options.vars_file.empty() == options.variables.empty())
        refuse("Give the variables with --vars FILE.var or with --variables NAME,... (one of the two).");
    output::OutputVariableList list;
    if (!options.vars_file.empty()) {
        context.check_status(output::read_variable_list(options.vars_file, list, query_kind, context.host()),
                             "Reading the variable list");
        return list;
    }
    const auto& table = output::variable_table(query_kind);
    for (const std::string& name : options.variables) {
        const int index = variable_index(table, name);
        // Each entry records the variable's index, its display name and a 0.
        list.entries.push_back({index, table[static_cast<size_t>(index)].display_name, 0});
    }
    return list;
}

// Reads the query like "query", then writes the chosen variables of its matching rows to the
// output file. The host's "already exists" question is answered from --overwrite before anything
// else, so the core never waits for a prompt.
void run_output(CliContext& context, const OutputOptions& options)
{
    context.host().answer({"The specified file already exists", "--overwrite",
                           options.overwrite ? core::Answer::yes : core::Answer::no, std::nullopt});
    std::error_code error;
    // Passing error_code makes equivalent return false instead of throwing when the output does
    // not exist yet, so a new file passes this check.
    if (fs::equivalent(options.output, options.query.database, error))
        refuse("The output file cannot be the open database file");
    context.open(options.query.database, Access::read);
    polygons::LoadedPolygons loaded;
    load_polygons(context, loaded);
    const query::QueryForm form = command_form(context, loaded, options.query);
    query::QueryDefinition definition;
    query::CurrentQuery current;
    if (query::run_query(context.database(), loaded, form, definition, current, context.host()) < 0)
        refuse(context.host().messages().empty() ? "The query was refused." : context.host().messages().back());
    output::OutputVariableList list = variable_list(context, options, definition.Type);
    output::setup_variable_grid(list, definition.Type);
    if (output::check_output_request(options.output, list, context.host()) != 0)
        refuse(context.host().messages().back());
    // A query with no matches writes no file and ends normally.
    if (!current.has_matches()) {
        say(context, "The query has no matches; nothing was written.");
        return;
    }
    const output::OutputResult result =
        output::write_query_output(context.database(), current, list, options.output, context.host());
    // A status of -2 without --overwrite is reported as the file existing and names the flag that
    // replaces it.
    if (result.status == -2 && !options.overwrite)
        refuse("The file " + options.output + " exists already; give --overwrite to replace it.");
    // Any other failure while the host reports the file held elsewhere ends with the locked exit
    // status, not the general one.
    if (result.status < 0 && held_elsewhere(context.host()))
        throw CommandFailure(Exit::locked, "The output was not written.");
    context.check_status(result.status, "The output");
    // The JSON summary is printed only after a successful write, with the file name and the row
    // count.
    if (options.query.json) {
        JsonText json;
        json.begin_object().field("file", options.output).field("rows", result.rows).end_object();
        std::printf("%s\n", json.text().c_str());
    }
}

} // namespace

// The option structs are function-local statics because CLI11 keeps references to them and the
// callbacks, which capture nothing, run after this function has returned. body wraps each command
// in command_callback with the shared invocation.
void add_selection_commands(CLI::App& app, Invocation& invocation)
{
    const auto body = [&invocation](CommandBody command) { return command_callback(invocation, std::move(command)); };

    // Shared by "polygons load" and "polygons list"; polygons requires exactly one subcommand, so
    // only one of them fills it.
    static PolygonOptions polygon;
    CLI::App* polygons_command = app.add_subcommand("polygons", "Load or list polygons");
    polygons_command->require_subcommand(1);
    CLI::App* load = polygons_command->add_subcommand("load", "Store the polygons of a polygon file (.ply)");
    load->add_option("DB", polygon.database)->required()->check(CLI::ExistingFile);
    load->add_option("FILE", polygon.file, "The polygon file")->required();
    load->add_option("--coordsys", polygon.coordsys, "The coordinate system of the corners")->required();
    load->callback(body([](CliContext& context) { run_polygon_load(context, polygon); }));
    CLI::App* list = polygons_command->add_subcommand("list", "The stored polygons");
    list->add_option("DB", polygon.database)->required()->check(CLI::ExistingFile);
    list->callback(body([](CliContext& context) { run_polygon_list(context, polygon.database); }));

    // Shared by "query" and "query save", which both bind the database path and the criteria
    // flags.
    static QueryOptions query_options;
    CLI::App* query_command = app.add_subcommand("query", "Run a query: its rows, or their count");
    // Not required by the parser: a required positional would take "save" as the database.
    query_command->add_option("DB", query_options.database)->check(CLI::ExistingFile);
    query_command->add_option("--saved", query_options.saved, "A saved query's name");
    query_command->add_flag("--count", query_options.count, "The number of matches alone");
    query_command->add_flag("--json", query_options.json, "A JSON object instead of text");
    add_criteria_options(query_command, query_options.criteria);
    CLI::App* save = query_command->add_subcommand("save", "Save the criteria under a name");
    // The parent callback also runs when "save" was given, so it returns early to avoid running
    // the query as well. The missing-DB check is done here by hand; RequiredError is a
    // CLI::ParseError, so main reports it as a usage error.
    query_command->callback([&invocation, save] {
        if (save->parsed())
            return; // "query save" ran its own command
        if (query_options.database.empty())
            throw CLI::RequiredError("DB");
        // run_command is called directly here, not through body, because this callback must first
        // decide whether it runs at all.
        run_command(invocation, [](CliContext& context) { run_query_command(context, query_options); });
    });
    // Binds the same database field as the parent's DB under another name, and this one is
    // required.
    save->add_option("SAVE_DB", query_options.database)->required()->check(CLI::ExistingFile);
    save->add_option("NAME", query_options.name)->required();
    add_criteria_options(save, query_options.criteria);
    save->callback(body([](CliContext& context) { run_query_save(context, query_options); }));

    static OutputOptions output_options;
    CLI::App* output_command =
        app.add_subcommand("output", "Write a query's rows to a text file (.csv) or a channel database (.gdb)");
    output_command->add_option("DB", output_options.query.database)->required()->check(CLI::ExistingFile);
    output_command->add_option("--saved", output_options.query.saved, "A saved query's name");
    output_command->add_option("--vars", output_options.vars_file, "A variable list file (.var)");
    // "--variables Longitude,Free Air" splits at the comma into two names, each matched by
    // variable_index.
    output_command->add_option("--variables", output_options.variables, "Variable names, e.g. \"Longitude,Free Air\"")
        ->delimiter(',');
    output_command
        ->add_option("-o,--output", output_options.output, "The file to write; .gdb writes a channel database")
        ->required();
    output_command->add_flag("--overwrite", output_options.overwrite, "Replace an existing file of that name");
    output_command->add_flag("--json", output_options.query.json, "A JSON summary on standard output");
    add_criteria_options(output_command, output_options.query.criteria);
    output_command->callback(body([](CliContext& context) { run_output(context, output_options); }));

    // Statics for the same reason as the option structs above: the parsed paths are read later by
    // the callback.
    static std::string source, target;
    CLI::App* convert = app.add_subcommand("convert-access", "Convert an Access database into a new database file");
    convert->add_option("SRC", source, "The Access file (.mdb or .accdb)")->required()->check(CLI::ExistingFile);
    convert->add_option("DEST", target, "The new database file")->required();
    convert->callback(body([](CliContext& context) {
        std::error_code error;
        // An existing target is refused before the conversion starts, so no existing file is
        // replaced. With error_code, an error while checking counts as "does not exist".
        if (fs::exists(target, error))
            refuse("The file " + target + " exists already; the conversion writes a new file.");
        context.check_status(convert::convert_access_file(source, target, context.host()), "The conversion");
        say(context, "Converted " + source + " into " + target + ".");
    }));
}

} // namespace cli
