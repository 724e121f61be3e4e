// The commands that bring data in and keep derived values current: import-xyz,
// import-corrections, import-reduced, upload, download, reduce and recalc.
#include "cli/commands.h"
#include "cli/lookup_kinds.h"
#include "core/number_format.h"
#include "core/status.h"
#include "db/kept_recordsets.h"
#include "db/open_database.h"
#include "derived/bouguer.h"
#include "derived/follow_ups.h"
#include "derived/geographic_coordinates.h"
#include "derived/repeats.h"
#include "field/exchange.h"
#include "field/field_link.h"
#include "field/file_list.h"
#include "field/open_brackfell.h"
#include "field/upload.h"
#include "field/validation.h"
#include "import/import_log.h"
#include "import/import_request.h"
#include "import/line_reader.h"
#include "import/records.h"
#include "import/reduced_data.h"
#include "import/xyz_data.h"
#include "import/xyz_mapping_file.h"
#include "reduction/reduction.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli {

namespace fs = std::filesystem;

namespace {

// The base station row name that XYZ readings are stored against; add_dummy_base_station creates
// the row when the survey database lacks it.
constexpr const char* dummy_base_station = "Unknown";
// Passed to the host as the text of the reload question, so that answer_reload can register the
// --reload answer before the import asks it.
constexpr const char* reload_fragment = "There is already data for the file";

// The five names of an import, as flags.
struct ImportNames
{
    // Each holds the text typed after its flag; import_request resolves each into a row id with
    // require_named_row.
    std::string coordsys, source, country, map_sheet, operator_name;
};

// The parsed flags of one import command. add_data_commands keeps one static instance per command,
// which the capture-less callbacks read after parsing.
struct ImportOptions
{
    std::string database;
    std::vector<std::string> files;
    ImportNames names;
    std::string year;
    std::string mapping_file;
    std::string columns;
    // Optional so that a missing flag falls back to the mapping text's own value, and then to a
    // default, in command_mapping.
    std::optional<int> names_line;
    std::optional<int> first_line;
    std::optional<double> density;
    // Empty when --reload was not given; otherwise "replace", "skip" or, for import-reduced only,
    // "stop".
    std::string reload;
    std::string corrected_file; // gravity corrections: the data file they apply to
};

// All five names are required flags. Only import-xyz and import-reduced call this: import_request
// reads no names for gravity corrections.
void add_name_options(CLI::App* command, ImportNames& names)
{
    command->add_option("--coordsys", names.coordsys, "The coordinate system of the files' coordinates")->required();
    command->add_option("--source", names.source)->required();
    command->add_option("--country", names.country)->required();
    command->add_option("--map-sheet", names.map_sheet)->required();
    command->add_option("--operator", names.operator_name)->required();
}

// An empty or unknown reload text is not in the map, so the question is registered with no answer.
// The imports that call refuse_unanswered_reloads stop before that matters when a file was
// imported before.
void answer_reload(CliContext& context, const std::string& reload)
{
    // "stop" maps to cancel; only import-reduced accepts it as a flag value.
    static const std::map<std::string, core::Answer> answers = {
        {"replace", core::Answer::yes}, {"skip", core::Answer::no}, {"stop", core::Answer::cancel}};
    const auto found = answers.find(reload);
    context.host().answer({reload_fragment, "--reload",
                           found == answers.end() ? std::nullopt : std::optional<core::Answer>(found->second),
                           std::nullopt});
}

// Without --reload, a file imported before would stop the run at its question after earlier
// files were written: such files are named before anything is written.
void refuse_unanswered_reloads(CliContext& context, const std::vector<import::ImportFiles>& groups,
                               const std::string& reload, std::string (*stored_name)(std::string_view))
{
    // A given --reload answers every reload question of the run, so there is nothing to check.
    if (!reload.empty())
        return;
    // Source files are looked up in the kept recordset by their stored name.
    db::Recordset& files = context.session().tables[db::KeptTable::source_files];
    std::string imported;
    for (const import::ImportFiles& group : groups)
        for (const std::string& name : group.names) {
            // stored_name turns the name as given into the stored form: same_name for XYZ files,
            // reduced::stored_file_name for reduced data. A file that has a row but no readings
            // does not count as imported.
            const std::optional<int> id = import::find_source_file(files, stored_name(import::to_utf8(name)));
            if (id && import::file_has_readings(context.database(), *id))
                imported += (imported.empty() ? "" : ", ") + name;
        }
    if (!imported.empty())
        refuse("These files were imported before: " + imported +
               ". Whether to import them again is a question: give it with --reload. Nothing was imported.");
}

// The stored-name function for XYZ files: they are stored under the name as given.
std::string same_name(std::string_view name)
{
    return std::string(name);
}

import::ImportRequest import_request(CliContext& context, import::ImportKind kind,
                                     const ImportOptions& options){db::Database& database = context.database();
import::ImportRequest request;
request.kind = kind;
// Gravity corrections carry none of the five names; their only lookup is the optional --file data
// file row.
if (kind != import::ImportKind::gravity_corrections) {
    // Each call turns the flag's text into the row id of its lookup kind.
    request.coordinate_system = require_named_row(database, "coordsys", options.names.coordsys);
    request.source = require_named_row(database, "source", options.names.source);
    request.country = require_named_row(database, "country", options.names.country);
    request.map = require_named_row(database, "map-sheet", options.names.map_sheet);
    request.operator_id = require_named_row(database, "operator", options.names.operator_name);
} else if (!options.corrected_file.empty()) {
    request.corrected_file = require_named_row(database, "file", options.corrected_file);
}
// The year goes in as text; check_import_request gives the number back through its year argument.
request.survey_year_text = options.year;
// Counts the paths given, not the folder groups.
request.selected_files = static_cast<int>(options.files.size());
return request;
} // namespace

// The files grouped by folder, in the order given: each group is one call of an import.
std::vector<import::ImportFiles> file_groups(const std::vector<std::string>& paths)
{
    // Only consecutive files in one folder share a group. For example, a/1.xyz, b/2.xyz, a/3.xyz
    // give three groups, and folder a is imported twice.
    std::vector<import::ImportFiles> groups;
    for (const std::string& path : paths) {
        // The error_code overloads keep a missing or unreadable path from throwing:
        // is_regular_file is then false and the command refuses.
        std::error_code error;
        if (!fs::is_regular_file(path, error))
            refuse(not_a_file_message("The file", path));
        // Relative paths are resolved against the current directory, so the group folder is
        // absolute.
        const fs::path absolute = fs::absolute(path, error);
        const std::string folder = absolute.parent_path().string();
        if (groups.empty() || groups.back().folder != folder)
            groups.push_back({folder, {}});
        groups.back().names.push_back(absolute.filename().string());
    }
    return groups;
}

std::string read_text_file(const std::string& path)
{
    // Binary mode hands the mapping text to the parser with its line ends unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        refuse("The mapping file " + path + " cannot be read.");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The column mapping of the command: the mapping file or the column list, then the flags.
import::XyzMapping command_mapping(const ImportOptions& options){
    // Exactly one of the two must be given: both empty or both set is refused.
    if (options.mapping_file.empty() == options.columns.empty())
        refuse("Give the column mapping with --mapping FILE or with --columns VAR=N,... (one of the two).");
const import::XyzMappingText text = options.columns.empty()
    ? import::parse_xyz_mapping_file(read_text_file(options.mapping_file))
    : import::parse_xyz_columns(options.columns);
if (!text.problem.empty())
    refuse(text.problem + ".");
import::XyzMapping mapping;
mapping.columns = text.columns;
mapping.names_line = options.names_line.value_or(text.names_line.value_or(1));
mapping.first_data_line =
    options.first_line.value_or(text.first_data_line.value_or(mapping.names_line > 0 ? mapping.names_line + 1 : 1));
// The density falls back the same way, with 2.6 as the last default.
mapping.bouguer_density = options.density.value_or(text.bouguer_density.value_or(2.6));
return mapping;
} // namespace cli

// The column dialog of a terminal: each file is checked with the dialog's own checks against
// the mapping of the command; the first refusal ends the import.
class FixedColumns : public import::XyzColumnDialog
{
public:
    explicit FixedColumns(import::XyzMapping mapping) : mapping_(std::move(mapping)) { }
    // Runs the same two checks a dialog would run, feeding the line numbers as text as a dialog's
    // fields would hold them.
    void choose_columns(const std::string& path, import::XyzKind kind, import::XyzMapping& mapping) override
    {
        // The first lines of the file, which the checks test the mapped columns against.
        const std::vector<std::string> preview = import::read_xyz_preview(path);
        import::XyzMapping checked = mapping_;
        // check_xyz_next fills checked with the columns it accepts from the preview.
        std::string message =
            import::check_xyz_next(std::to_string(mapping_.names_line), std::to_string(mapping_.first_data_line),
                                   preview, checked, kind == import::XyzKind::gravity_corrections)
                .message;
        // A column that was mapped (above 0) but came back 0 lies beyond the sample line. For
        // example, gravity=12 against an 8-column sample line gives "Column 12 of gravity is
        // beyond the columns of the sample line".
        for (size_t i = 0; message.empty() && i < mapping_.columns.size(); ++i)
            if (mapping_.columns[i] > 0 && checked.columns[i] == 0)
                message = "Column " + std::to_string(mapping_.columns[i]) + " of " + import::xyz_variable_keys[i] +
                    " is beyond the columns of the sample line";
        if (message.empty())
            message = import::check_xyz_done(mapping_.columns, core::general_number(mapping_.bouguer_density), checked,
                                             kind == import::XyzKind::gravity_corrections);
        if (!message.empty()) {
            // The file name prefixes the message so that run_xyz_import can report which file
            // failed.
            refusal = fs::path(path).filename().string() + ": " + message;
            // cancelled tells the import to stop; mapping is otherwise left as it came.
            mapping.cancelled = true;
            return;
        }
        // Only a mapping that passed both checks is handed back to the import.
        mapping = checked;
    }
    // Empty until a file fails its checks; run_xyz_import reads it after each group.
    std::string refusal;

private:
    import::XyzMapping mapping_;
};

// XYZ readings are stored against the dummy base station "Unknown"; a script need not make it
// first (the window asks the user to).
void add_dummy_base_station(CliContext& context)
{
    // The row is added only when missing, so repeated imports make no second "Unknown" row.
    if (find_named_row(context.database(), lookup_kind("basestation"), dummy_base_station))
        return;
    add_named_row(context.database(), lookup_kind("basestation"), dummy_base_station);
    // Requeried so the kept base station recordset holds the new row before the import looks it
    // up.
    context.session().tables[db::KeptTable::base_stations].requery();
    context.host().message("Added the dummy base station \"Unknown\" that XYZ readings are stored against.");
}

// --quiet or an empty log prints nothing; the log text is written as it is.
void print_log(CliContext& context, const import::TextImportLog& log)
{
    if (!context.options().quiet && !log.text().empty())
        std::fputs(log.text().c_str(), stdout);
}

void run_xyz_import(CliContext& context, import::ImportKind kind, const ImportOptions& options)
{
    // The mapping is parsed and checked before the database is opened, so a bad mapping is refused
    // without touching it.
    const import::XyzMapping mapping = command_mapping(options);
    // Only the easting column is tested: corrections with no easting mapped and no --file are
    // refused.
    if (kind == import::ImportKind::gravity_corrections && !mapping.mapped(import::XyzVariable::easting) &&
        options.corrected_file.empty())
        refuse("Corrections without easting and northing columns cannot be placed: name the data file they apply "
               "to with --file NAME.");
    // Grouping checks that each file exists, so a missing file is refused before the database is
    // opened.
    const auto groups = file_groups(options.files);
    context.open(options.database, Access::write);
    import::ImportSelections selections;
    int year = 0;
    // check_import_request fills selections and year from the request, or returns a refusal.
    const std::string refusal = import::check_import_request(import_request(context, kind, options), selections, year);
    if (!refusal.empty())
        refuse(refusal);
    // Only XYZ data is checked for earlier imports here; corrections are not.
    if (kind == import::ImportKind::xyz_data)
        refuse_unanswered_reloads(context, groups, options.reload, same_name);
    if (kind == import::ImportKind::xyz_data)
        add_dummy_base_station(context);
    // Registered for both kinds; without --reload the question is left unanswered.
    answer_reload(context, options.reload);
    import::TextImportLog log;
    import::ImportContext import_context {context.session(), context.connection(), context.host(), log,
                                          context.clock()};
    // One checker serves every group. Its mapping is a fixed copy, so each file is checked against
    // the command's mapping.
    FixedColumns columns(mapping);
    const auto xyz_kind =
        kind == import::ImportKind::xyz_data ? import::XyzKind::xyz_data : import::XyzKind::gravity_corrections;
    std::string imported; // the folders whose files are in
    for (const import::ImportFiles& files : groups) {
        import::xyz_mapping() = mapping;
        // Each folder group is one call of the import; its log is printed and cleared before the
        // next group.
        int status = import::import_xyz_data(import_context, xyz_kind, selections, year, files, columns);
        print_log(context, log);
        log.clear();
        const bool refused = !columns.refusal.empty();
        // A refusal in the first group ends the run as a plain refusal, since nothing was imported
        // yet.
        if (refused && imported.empty())
            refuse(columns.refusal);
        // After at least one folder went in, a refusal or failure becomes partly_done with a
        // message. For example: "Imported before the failure: the files of /data/a."
        if ((refused || status == core::status::failure) && !imported.empty()) {
            context.host().message((refused ? columns.refusal + "\n" : std::string()) +
                                   "Imported before the failure: the files of " + imported + ".");
            status = core::status::partly_done;
        }
        context.check_status(status, "The import");
        // A folder is added only once check_status has taken its group's status.
        imported += (imported.empty() ? "" : ", ") + files.folder;
    }
}

void run_reduced_import(CliContext& context, const ImportOptions& options)
{
    const auto groups = file_groups(options.files);
    // A reduced-data import is one call over one folder: files from two folders are refused.
    if (groups.size() > 1)
        refuse("The files of one reduced-data import are imported together and must be in one folder.");
    context.open(options.database, Access::write);
    import::ImportSelections selections;
    int year = 0;
    const std::string refusal = import::check_import_request(
        import_request(context, import::ImportKind::reduced_data, options), selections, year);
    if (!refusal.empty())
        refuse(refusal);
    // Reduced files are looked up under reduced::stored_file_name, not the name as given.
    refuse_unanswered_reloads(context, groups, options.reload, import::reduced::stored_file_name);
    answer_reload(context, options.reload);
    import::TextImportLog log;
    import::ImportContext import_context {context.session(), context.connection(), context.host(), log,
                                          context.clock()};
    // FILE is required, so the one group is there.
    const int status = import::import_reduced_data(import_context, selections, groups.front());
    print_log(context, log);
    context.check_status(status, "The import");
}

void answer_base_method(CliContext& context, int base_method)
{
    // --base-method 1 or 2 becomes answer index 0 or 1; 0, the default when the flag is absent,
    // leaves the question unanswered.
    context.host().answer({reduction::base_method_prompt, "--base-method 1|2", std::nullopt,
                           base_method > 0 ? std::optional<int>(base_method - 1) : std::nullopt});
}

// --- the field database ---------------------------------------------------------------------

struct FieldOptions
{
    // The fields are shared by upload and download through one static instance; the options a
    // command does not offer keep their defaults.
    std::string database;
    std::string field_database;
    bool accept_undefined_meters = false;
    // Empty when --delete-field was not given; run_upload refuses in that case.
    std::string delete_field;
    // 0 when --base-method was not given; otherwise 1 or 2.
    int base_method = 0;
    bool discard_field_readings = false;
    // Hold "yes" or "no" as text for yes_no_answer; both default to "yes".
    std::string allow_edits = "yes";
    std::string allow_new_meters = "yes";
};

// Opens the survey database for writing, connects the field link and opens the field database
// file. The destructor closes the field side, so a session lives for one upload or download.
class FieldSession
{
public:
    FieldSession(CliContext& context, const FieldOptions& options) : context_(context)
    {
        context.open(options.database, Access::write);
        field::connect_field_database(link_, context.session(), context.connection());
        core::NullShell shell;
        std::error_code error;
        // The field database path is checked here, because the command line only checks that the
        // survey database exists.
        if (!fs::is_regular_file(options.field_database, error))
            refuse(not_a_file_message("The field database", options.field_database));
        const int result = db::open_database_file(context.session(), context.host(), shell, db::OpenMode::field,
                                                  fs::absolute(options.field_database).string());
        // A question refused while opening is reported with its own text.
        if (context.host().refused_question())
            refuse(*context.host().refused_question());
        // The open counts as failed if the call returns below 0, the session reports an open
        // status, or the field database is not marked open.
        if (result < 0 || context.session().open_status != 0 || !context.session().field_database_open)
            fail("The field database " + options.field_database + " could not be opened.");
    }
    // Closes the field side of the link when the session goes out of scope at the end of the
    // command.
    ~FieldSession() { field::close_brackfell(link_, context_.session()); }
    FieldSession(const FieldSession&) = delete;
    FieldSession& operator=(const FieldSession&) = delete;

    field::FieldContext field_context(field::UploadView& view, int base_method)
    {
        // The two lists start empty; run_upload fills files afterwards.
        return field::FieldContext {
            context_.session(), link_, context_.connection(), context_.host(), view, context_.clock(), {}, {},
            base_method};
    }

private:
    CliContext& context_;
    field::FieldLink link_;
};

void print_report(CliContext& context, const field::TextUploadView& view)
{
    // --quiet or an empty report prints nothing; the check also keeps text.back() below from
    // reading an empty string.
    if (context.options().quiet || view.report().empty())
        return;
    std::string text = view.report();
    // Each "\r\n" becomes "\n": the '\r' at at is erased and the search goes on from the same
    // position.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    std::fputs(text.c_str(), stdout);
    // The output always ends with a newline.
    if (text.back() != '\n')
        std::fputs("\n", stdout);
}

// The two permissions the download gives the emptied field database (download, and upload with
// --delete-field yes); their flags default to yes.
void answer_access_level(CliContext& context, const FieldOptions& options)
{
    // Both questions are registered before the session opens, because the download asks them while
    // writing.
    context.host().answer(
        {"Allow Brackfell to be edited", "--allow-edits yes|no", yes_no_answer(options.allow_edits), std::nullopt});
    context.host().answer({"Allow Brackfell to accept data from new Machines", "--allow-new-meters yes|no",
                           yes_no_answer(options.allow_new_meters), std::nullopt});
}

void add_access_level_options(CLI::App* command, FieldOptions& options, const std::string& when)
{
    // when is appended to the help text, e.g. "(default yes; used with --delete-field yes)" for
    // upload.
    command
        ->add_option("--allow-edits", options.allow_edits,
                     "Let the field logger edit its data (default yes" + when + ")")
        ->check(CLI::IsMember({"yes", "no"}));
    command
        ->add_option("--allow-new-meters", options.allow_new_meters,
                     "Let the field logger accept new meters (default yes" + when + ")")
        ->check(CLI::IsMember({"yes", "no"}));
}

void run_upload(CliContext& context, const FieldOptions& options)
{
    // These questions come after the upload has committed: they are settled before anything is
    // written.
    if (options.delete_field.empty())
        refuse("The upload ends by asking \"" + std::string(field::delete_question) +
               "\"; give the answer with --delete-field yes|no.");
    // Without the flag the answer is left empty.
    context.host().answer({"which has not been validated in Quoravel", "--accept-undefined-meters",
                           options.accept_undefined_meters ? std::optional(core::Answer::yes) : std::nullopt,
                           std::nullopt});
    context.host().answer(
        {field::delete_question, "--delete-field yes|no", yes_no_answer(options.delete_field), std::nullopt});
    // Registered although only --delete-field yes brings the access questions.
    answer_access_level(context, options);
    answer_base_method(context, options.base_method);
    // The session opens only after every answer is registered.
    FieldSession session(context, options);
    field::TextUploadView view;
    field::FieldContext field_context = session.field_context(view, options.base_method);
    // Read only: the upload removes the incomplete readings in its own transaction.
    field_context.files = field::upload_file_names(*field_context.link.database);
    // A field database with no files prints its report and ends without an upload; this is not a
    // failure.
    if (field_context.files.empty()) {
        print_report(context, view);
        say(context, "The field database holds no readings to upload.");
        return;
    }
    // The reduction of a file with a block of base readings asks how to use it, after the upload
    // has written: without its flag the upload is refused first.
    for (const std::string& file : field_context.files)
        if (options.base_method == 0 && field::has_base_block(*field_context.link.database, file))
            refuse("The file " + file +
                   " holds several base readings in a row, and its reduction asks how to use "
                   "them: give the answer with --base-method 1|2.");
    // A nonzero status skips the repeat recalculation.
    int status = field::check_and_upload_brackfell(field_context);
    // The readings are already in when the recalculation fails, so the status becomes partly_done
    // with a message naming the stale repeats and duplicates.
    if (status == 0 && derived::recalc_repeats_and_duplicates(context.session(), context.host()) != 0) {
        context.host().message(
            derived::stale_values_message("The readings have been uploaded", {"repeats and duplicates"}));
        status = core::status::partly_done;
    }
    print_report(context, view);
    context.check_status(status, "The upload");
    // The count is of the data files that were listed before the upload.
    say(context, "Uploaded " + std::to_string(field_context.files.size()) + " data files.");
}

void run_download(CliContext& context, const FieldOptions& options)
{
    // Without the flag the answer is left empty.
    context.host().answer({"The Brackfell database still holds readings", "--discard-field-readings",
                           options.discard_field_readings ? std::optional(core::Answer::yes) : std::nullopt,
                           std::nullopt});
    answer_access_level(context, options);
    FieldSession session(context, options);
    field::TextUploadView view;
    // A download reduces nothing, so the base method is 0.
    field::FieldContext field_context = session.field_context(view, 0);
    const int status = field::download_lookup_tables(field_context, true);
    print_report(context, view);
    // -2 with no refused question is refused as not made; when a question was refused, the status
    // goes on to check_status.
    if (status == -2 && !context.host().refused_question())
        refuse("The download was not made.");
    context.check_status(status, "The download");
    say(context, "The lookup tables, base stations and meters were downloaded to the field database.");
}

// --- reductions and recalculations ----------------------------------------------------------

struct ReduceOptions
{
    std::string database;
    std::vector<std::string> files;
    int base_method = 0;
    bool keep_going = false;
};

// Registered before the database opens, as in upload.
void run_reduce(CliContext& context, const ReduceOptions& options)
{
    answer_base_method(context, options.base_method);
    // Unlike the other flags this question always gets an answer: yes with --keep-going, no
    // without it.
    context.host().answer({"Continue processing files?", "--keep-going",
                           options.keep_going ? core::Answer::yes : core::Answer::no, std::nullopt});
    context.open(options.database, Access::write);
    reduction::ReductionContext reduction {
        context.session(), context.connection(), context.host(), {}, options.base_method};
    // With no FILE every data file is reduced in one call.
    if (options.files.empty()) {
        context.check_status(reduction::reduce_all_files(reduction), "The reduction");
        return;
    }
    std::string reduced;
    for (const std::string& file : options.files) {
        // The name is resolved to its row, and the stored name of that row is used when it is not
        // empty; otherwise the name as typed.
        const int id = require_named_row(context.database(), "file", file);
        const std::string stored = context.session().names.files.name(id);
        int status = reduction::reduce_data_file(reduction, stored.empty() ? file : stored);
        // A failure after earlier files were reduced becomes partly_done and names them, e.g.
        // "Reduced before the failure: a.dat, b.dat."
        if (status == core::status::failure && !reduced.empty()) {
            context.host().message("Reduced before the failure: " + reduced + ".");
            status = core::status::partly_done;
        }
        context.check_status(status, "The reduction of " + file);
        // A file is listed only after check_status has taken its status.
        reduced += (reduced.empty() ? "" : ", ") + file;
        say(context, "Reduced " + file + ".");
    }
}

struct RecalcOptions
{
    std::string database;
    bool bouguer = false;
    bool repeats = false;
    bool geographic = false;
};

void run_recalc(CliContext& context, const RecalcOptions& options)
{
    // With no flag every recalculation runs.
    const bool all = !options.bouguer && !options.repeats && !options.geographic;
    context.open(options.database, Access::write);
    db::Session& session = context.session();
    core::Host& host = context.host();
    // The order is geographic coordinates, then the Bouguer chain, then repeats.
    if (all || options.geographic) {
        context.check_status(derived::recalc_geographic_coordinates(session, context.connection(), host),
                             "The geographic recalculation");
        say(context, derived::geographic_done);
    }
    if (all || options.bouguer) {
        using Step = std::pair<int (*)(db::Session&, core::Host&), const char*>;
        // The four Bouguer steps run in this fixed order: raw, levelled, averaged, complete.
        static const Step steps[] = {{derived::recalc_raw_bouguer, derived::raw_bouguer_done},
                                     {derived::recalc_levelled_bouguer, derived::levelled_bouguer_done},
                                     {derived::recalc_averaged_bouguer, derived::averaged_bouguer_done},
                                     {derived::recalc_complete_bouguer, derived::complete_bouguer_done}};
        for (const auto& [routine, done] : steps) {
            context.check_status(routine(session, host), "The Bouguer recalculation");
            say(context,
                routine == derived::recalc_raw_bouguer ? derived::raw_bouguer_summary(context.database())
                                                       : std::string(done));
        }
    }
    if (all || options.repeats) {
        context.check_status(derived::recalc_repeats_and_duplicates(session, host), "The repeat recalculation");
        say(context, derived::repeats_done);
    }
}

} // namespace

// The option structs are static so the capture-less callbacks can reach them after parsing. upload
// and download share one FieldOptions, and only the chosen subcommand's callback runs.
void add_data_commands(CLI::App& app, Invocation& invocation)
{
    // Wraps each command body through command_callback with the invocation.
    const auto body = [&invocation](CommandBody command) { return command_callback(invocation, std::move(command)); };
    static ImportOptions xyz, corrections, reduced;

    const auto add_mapping_options = [](CLI::App* command, ImportOptions& options) {
        command->add_option("--mapping", options.mapping_file, "A column mapping file");
        command->add_option("--columns", options.columns,
                            "VAR=N,... with VAR among station, easting, northing, elevation, gravity, freeair, "
                            "bouguer, levelling, nearzone, farzone, density, vbouguer");
        command->add_option("--names-line", options.names_line, "The line of the column names (0: none)");
        command->add_option("--first-line", options.first_line, "The first line of data values");
        command->add_option("--density", options.density, "The Bouguer density of the files' values");
    };

    CLI::App* import_xyz = app.add_subcommand("import-xyz", "Import XYZ files of gravity stations");
    // DB must be an existing file; the input files are checked later by file_groups.
    import_xyz->add_option("DB", xyz.database)->required()->check(CLI::ExistingFile);
    import_xyz->add_option("FILE", xyz.files)->required();
    add_name_options(import_xyz, xyz.names);
    import_xyz->add_option("--year", xyz.year, "The survey year of the readings")->required();
    add_mapping_options(import_xyz, xyz);
    // import-xyz offers no "stop"; import-reduced also accepts it.
    import_xyz->add_option("--reload", xyz.reload, "A file imported before: replace its readings or skip it")
        ->check(CLI::IsMember({"replace", "skip"}));
    import_xyz->callback(body([](CliContext& context) { run_xyz_import(context, import::ImportKind::xyz_data, xyz); }));

    CLI::App* import_corrections =
        app.add_subcommand("import-corrections", "Import terrain corrections, densities and levelling factors");
    import_corrections->add_option("DB", corrections.database)->required()->check(CLI::ExistingFile);
    import_corrections->add_option("FILE", corrections.files)->required();
    add_mapping_options(import_corrections, corrections);
    import_corrections->add_option("--file", corrections.corrected_file,
                                   "The data file the corrections apply to (needed without easting and northing)");
    import_corrections->callback(body(
        [](CliContext& context) { run_xyz_import(context, import::ImportKind::gravity_corrections, corrections); }));

    CLI::App* import_reduced = app.add_subcommand("import-reduced", "Import reduced-data files");
    import_reduced->add_option("DB", reduced.database)->required()->check(CLI::ExistingFile);
    import_reduced->add_option("FILE", reduced.files)->required();
    add_name_options(import_reduced, reduced.names);
    import_reduced
        ->add_option("--reload", reduced.reload,
                     "A file imported before: replace its readings, skip it or stop the import")
        ->check(CLI::IsMember({"replace", "skip", "stop"}));
    import_reduced->callback(body([](CliContext& context) { run_reduced_import(context, reduced); }));

    static FieldOptions exchange;
    CLI::App* upload = app.add_subcommand("upload", "Upload a field database's readings");
    upload->add_option("DB", exchange.database)->required()->check(CLI::ExistingFile);
    // FIELD is not checked here: FieldSession checks it after opening the survey database.
    upload->add_option("FIELD", exchange.field_database, "The field database (.mdb)")->required();
    upload->add_flag("--accept-undefined-meters", exchange.accept_undefined_meters,
                     "Upload although the field database holds meters the survey database lacks");
    upload->add_option("--delete-field", exchange.delete_field, "Empty the field database after the upload")
        ->check(CLI::IsMember({"yes", "no"}));
    // Only 1 or 2 pass; not giving the flag leaves the default 0.
    upload
        ->add_option("--base-method", exchange.base_method,
                     "Blocks of several base readings: 1 smallest spanning pair, 2 average")
        ->check(CLI::IsMember({1, 2}));
    add_access_level_options(upload, exchange, "; used with --delete-field yes");
    upload->callback(body([](CliContext& context) { run_upload(context, exchange); }));

    CLI::App* download = app.add_subcommand("download", "Download lookup tables, base stations and meters");
    download->add_option("DB", exchange.database)->required()->check(CLI::ExistingFile);
    download->add_option("FIELD", exchange.field_database, "The field database (.mdb)")->required();
    download->add_flag("--discard-field-readings", exchange.discard_field_readings,
                       "Empty a field database that still holds readings");
    add_access_level_options(download, exchange, "");
    download->callback(body([](CliContext& context) { run_download(context, exchange); }));

    static ReduceOptions reduce;
    CLI::App* reduce_command = app.add_subcommand("reduce", "Reduce data files (all when none is named)");
    reduce_command->add_option("DB", reduce.database)->required()->check(CLI::ExistingFile);
    reduce_command->add_option("FILE", reduce.files, "Stored names of data files");
    reduce_command
        ->add_option("--base-method", reduce.base_method,
                     "Blocks of several base readings: 1 smallest spanning pair, 2 average")
        ->check(CLI::IsMember({1, 2}));
    reduce_command->add_flag("--keep-going", reduce.keep_going, "Go on with the next file after a file's problem");
    reduce_command->callback(body([](CliContext& context) { run_reduce(context, reduce); }));

    static RecalcOptions recalc;
    CLI::App* recalc_command = app.add_subcommand("recalc", "Recalculate derived values (all when none is named)");
    recalc_command->add_option("DB", recalc.database)->required()->check(CLI::ExistingFile);
    recalc_command->add_flag("--bouguer", recalc.bouguer, "The Bouguer chain");
    recalc_command->add_flag("--repeats", recalc.repeats, "Repeat and duplicate flags");
    recalc_command->add_flag("--geographic", recalc.geographic, "Longitudes, latitudes and location keys");
    recalc_command->callback(body([](CliContext& context) { run_recalc(context, recalc); }));
}

} // namespace cli
