// The open routine, step by step. A refusal shows its message, leaves its code in
// open_status and goes on to the common finish, which sets the screen and the menus.
#include "db/open_database.h"

#include "core/access_file.h"
#include "core/file_paths.h"
#include "core/text_fields.h"
#include "db/access_conversion.h"
#include "db/engine/error.h"
#include "db/engine/names.h"
#include "db/engine/structure.h"
#include "db/schema.h"
#include "db/upgrade.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

namespace db {
namespace fs = std::filesystem;

namespace {

constexpr int dialog_shown = -999;
// A file with fewer of the survey tables is not a survey database.
constexpr int required_tables = 10;
// A file with fewer of the eight counted field tables is not a field database.
constexpr int required_field_tables = 7;

// A refusal: its message has been shown and open_status holds its code.
struct Refused
{ };

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool has_mdb_extension(const std::string& path)
{
    return upper(std::string(core::trim_blanks(core::file_extension(path)))) == "MDB";
}

bool is_read_only(const std::string& path)
{
    std::error_code error;
    const auto permissions = fs::status(path, error).permissions();
    return !error && (permissions & fs::perms::owner_write) == fs::perms::none;
}

std::string& mode_name(Session& session, OpenMode mode)
{
    return mode == OpenMode::survey ? session.database_name : session.field_database_name;
}

FileLock& mode_lock(Session& session, OpenMode mode)
{
    return mode == OpenMode::survey ? session.database_lock : session.field_database_lock;
}

// Whether two names reach the same file (same device and inode), whatever their text.
bool same_file(const std::string& a, const std::string& b)
{
    if (core::trim_blanks(a).empty() || core::trim_blanks(b).empty())
        return false;
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return !error && same;
}

// Whether the file has the form of a field database: enough of its counted tables, and not
// the tables of a survey database.
bool has_field_form(const std::vector<std::string>& table_names)
{
    const auto& counted = schema::counted_field_tables();
    int count = 0;
    bool survey = false;
    for (const auto& name : table_names) {
        const std::string table(core::trim_blanks(name));
        count += std::find_if(counted.begin(), counted.end(),
                              [&](const std::string& wanted) { return same_name(wanted, table); }) != counted.end()
            ? 1
            : 0;
        survey = survey || same_name(table, schema::table::readings) || same_name(table, schema::table::location);
    }
    return count >= required_field_tables && !survey;
}

int count_survey_tables(const std::vector<std::string>& table_names, StructureFindings& findings)
{
    const auto& counted = schema::counted_tables();
    int count = 0;
    for (const auto& name : table_names) {
        const std::string table(core::trim_blanks(name));
        count += std::find(counted.begin(), counted.end(), table) != counted.end() ? 1 : 0;
        findings.has_coord_param = findings.has_coord_param || table == schema::table::coord_param;
        findings.has_version = findings.has_version || table == schema::table::version;
        findings.has_query_definitions = findings.has_query_definitions || table == schema::table::query_definitions;
        findings.has_polygons = findings.has_polygons || table == schema::table::polygons;
    }
    return count;
}

// Takes the lock of one open at a time on the file; false after the refusal has been shown.
bool lock_database_file(FileLock& file_lock, core::Host& host, const std::string& name)
{
    file_lock.release();
    try {
        if (file_lock.try_lock(name))
            return true;
        host.message("The database " + name +
                     " is already open in another Quoravel window; it can be open in one window only.");
    } catch (const Error& error) {
        host.message("The database " + name + " cannot be opened: " + error.description());
    }
    return false;
}

class OpenRun
{
public:
    OpenRun(Session& session, core::Host& host, core::Shell& shell, OpenMode mode, FileOperations& files)
        : session_(session), host_(host), shell_(shell), mode_(mode), files_(files)
    { }

    int run(const std::string& file_name);

private:
    [[noreturn]] void refuse(const std::string& message, int code)
    {
        host_.message(message);
        session_.open_status = code;
        throw Refused {};
    }

    std::string choose_file();
    void refuse_open_survey_file(const std::string& name);
    std::string check_file(std::string name);
    std::string copy_read_only(const std::string& source);
    void back_up_and_compact(const std::string& name);
    void lock(const std::string& name);
    void keep_fresh_backup(const std::string& name);
    void finish();

    Session& session_;
    core::Host& host_;
    core::Shell& shell_;
    OpenMode mode_;
    FileOperations& files_;
    int result_ = 0;
    // The backup written by this open: it takes the previous one's place only once the file has
    // opened (an upgrade that fails leaves the previous backup as it was).
    std::unique_ptr<TempFile> fresh_backup_;
};

std::string OpenRun::choose_file()
{
    session_.open_status = dialog_shown;
    const char* title =
        mode_ == OpenMode::survey ? "Enter Quoravel Database File" : "Enter Brackfell Database File to import";
    const auto chosen = shell_.choose_database_file(title, true);
    if (!chosen)
        throw Refused {}; // a cancelled dialog ends quietly with open_status -999
    refuse_open_survey_file(*chosen);
    return *chosen;
}

// In field mode the open survey database's file is refused, under whatever name it is reached
// (another path, a link): the same device and inode.
void OpenRun::refuse_open_survey_file(const std::string& name)
{
    if (mode_ == OpenMode::field && (name == session_.database_name || same_file(name, session_.database_name)))
        refuse("The selected file is the currently open Quoravel database, please select another file", -3);
}

std::string OpenRun::check_file(std::string name)
{
    host_.set_status("Checking file attributes");
    host_.pump();
    // An Access file of the newer format keeps its own extension (.accdb): it is converted too.
    const bool access_file = fs::is_regular_file(name) && core::access_file_format(name) != core::AccessFormat::none;
    if (!access_file && !has_mdb_extension(name))
        refuse("Database filename extension must be MDB", -4);
    if (!fs::exists(name)) {
        const fs::path in_current_folder = fs::current_path() / core::file_name_part(name);
        if (core::file_name_part(name).empty() || !fs::exists(in_current_folder))
            refuse("The specified database file no longer exists", -5);
        name = in_current_folder.string();
        mode_name(session_, mode_) = name;
    }
    if (fs::is_directory(name))
        refuse("The selected file is a directory, please select another file", -6);
    // An Access file is converted into a new file beside it, which is then opened instead; the
    // engine never touches the original.
    if (core::access_file_format(name) != core::AccessFormat::none) {
        const auto converted = convert_access_file(session_, host_, shell_, name);
        if (!converted)
            throw Refused {};
        name = *converted;
        mode_name(session_, mode_) = name;
    }
    if (is_read_only(name)) {
        if (host_.ask_yes_no_cancel("The selected file is a read-only, do you wish to create a non-readonly copy?") !=
            core::Answer::yes)
            refuse("Please select another file", -7);
        name = copy_read_only(name);
    }
    return name;
}

std::string OpenRun::copy_read_only(const std::string& source)
{
    session_.open_status = dialog_shown;
    const auto chosen =
        shell_.choose_database_file("Enter File Name and location in which to create copy database", false);
    const std::string target = chosen ? std::string(core::trim_blanks(*chosen)) : std::string();
    if (target.empty()) {
        session_.open_status = -9;
        throw Refused {};
    }
    if (!has_mdb_extension(target))
        refuse("Database file  name extension must be MDB", -8);
    if (fs::exists(target) && fs::equivalent(target, source))
        refuse("The selected file name is identical to the original one, please select another file", -10);
    if (fs::exists(target)) {
        if (mode_ == OpenMode::field && (target == session_.database_name || same_file(target, session_.database_name)))
            refuse("The selected file name is the same as the current Quoravel database, please select another file",
                   -11);
        if (host_.ask_yes_no_cancel("The selected file already exists, do you wish to overwrite?") != core::Answer::yes)
            refuse("Please selecte another file", -12);
        lock(target); // never overwrite a database another instance has open
    }
    host_.set_status("Creating a copy of the database");
    host_.pump();
    try {
        files_.copy(source, target);
        // The copy of a read-only file would be read-only too: the point of the copy is to write.
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    } catch (const std::exception& error) {
        refuse(std::string("The copy of the database could not be created: ") + error.what(), -14);
    }
    mode_name(session_, mode_) = target;
    return target;
}

// Under the lock: a file that is not a database or lacks the survey tables is left to the
// open routine's refusal, with the backup untouched. The backup is written to a temporary
// file and synced while the file's structure is checked; only then does it replace the
// previous one. Any failure leaves the database and the previous backup as they were: a file
// that fails its check is not opened, a backup that cannot be written opens the file as it is
// with a warning. When the file
// has enough free pages to be worth compacting, the backup is written compacted and, once
// checked and in place, copied back over the file under its journal: one compacted copy serves
// as both, and the file keeps its identity. A compaction that cannot run leaves the file as it
// was, with a warning.
void OpenRun::back_up_and_compact(const std::string& name)
{
    result_ = 0;
    if (!fs::exists(name))
        refuse("The specified database file does not exist", -13);
    lock(name);
    remove_abandoned_temp_files_in(fs::path(name).parent_path().string());
    host_.set_status("Making a backup copy of the database");
    host_.pump();
    std::optional<DatabaseMaintenance> database;
    try {
        database.emplace(name);
        StructureFindings ignored;
        const auto names = database->table_names();
        const bool wanted_form =
            mode_ == OpenMode::survey ? count_survey_tables(names, ignored) >= required_tables : has_field_form(names);
        if (!wanted_form)
            return;
    } catch (const Error&) {
        return; // not a database: refused by the open routine with the engine's description
    }
    bool compacting = false;
    try {
        compacting = database->wants_compaction();
        fresh_backup_ = std::make_unique<TempFile>(backup_temp_prefix(name), name);
        TempFile& copy = *fresh_backup_;
        // The file's structure is checked on a second thread while the copy is written from it:
        // both read the same pages, and the check costs no time of its own on a second core.
        auto check = std::async(std::launch::async, [this, &name] { files_.check(name); });
        std::exception_ptr copy_failure;
        try {
            files_.back_up(*database, copy.path(), compacting);
            files_.sync(copy);
        } catch (const std::exception&) {
            copy_failure = std::current_exception();
        }
        try {
            check.get();
        } catch (const std::exception& error) {
            // A damaged file is not opened, whether or not a copy of it could be written.
            database->close();
            refuse(std::string("The database could not be backed up, so it has not been opened; the file and its "
                               "previous backup are unchanged. ") +
                       error.what(),
                   -14);
        }
        if (copy_failure)
            std::rethrow_exception(copy_failure);
    } catch (const Refused&) {
        throw;
    } catch (const std::exception& error) {
        // A backup that cannot be written (a full disk, a folder without write permission): the
        // database opens as it is, uncompacted, and the previous backup stays.
        fresh_backup_.reset();
        host_.message(std::string("The database could not be backed up: ") + error.what() +
                      "\nIt is opened as it is, without compaction; the file and its previous backup are unchanged.");
        return;
    }
    host_.set_status("Compacting the database");
    host_.pump();
    if (!compacting)
        return; // too few free pages to be worth it
    try {
        files_.compact(*database, fresh_backup_->path());
    } catch (const std::exception& error) {
        // The copy has rolled back: the file is as it was and opens uncompacted.
        host_.message(std::string("The database could not be compacted: ") + error.what() +
                      "\nIt is opened as it is; a backup copy has been made.");
    }
}

// After the file has opened: this open's backup replaces the previous one.
void OpenRun::keep_fresh_backup(const std::string& name)
{
    if (!fresh_backup_)
        return;
    try {
        files_.replace(fresh_backup_->path(), backup_name(name));
        fresh_backup_->handed_over();
    } catch (const std::exception& error) {
        host_.message(std::string("The database could not be backed up: ") + error.what() +
                      "\nIt is opened; the previous backup is unchanged.");
    }
    fresh_backup_.reset();
}

// One open of a file at a time: held from here to the close of the database.
void OpenRun::lock(const std::string& name)
{
    FileLock& file_lock = mode_lock(session_, mode_);
    if (file_lock.holds(name))
        return;
    if (!lock_database_file(file_lock, host_, name)) {
        session_.open_status = -14;
        throw Refused {};
    }
}

void OpenRun::finish()
{
    if (mode_ == OpenMode::field || session_.open_status != 0) {
        if (session_.open_status < 0 && !session_.database_open) {
            shell_.show_screen(0);
            shell_.set_database_menus(0);
        }
    } else if (session_.database_open) {
        shell_.set_caption("Quoravel Database " + session_.database_name);
        shell_.show_screen(1);
        shell_.set_database_menus(1);
        shell_.add_recent_database(session_.database_name);
    } else {
        shell_.show_screen(0);
        shell_.set_database_menus(0);
    }
    host_.set_status("Ready");
    host_.busy(false);
    shell_.enable_window(true);
}

int OpenRun::run(const std::string& file_name)
{
    shell_.enable_window(false);
    host_.busy(true);
    if (session_.close_field_database)
        session_.close_field_database();
    if (mode_ == OpenMode::survey)
        close_gravity_database(session_);
    try {
        std::string name = core::trim_blanks(file_name).empty() ? choose_file() : file_name;
        mode_name(session_, mode_) = name;
        name = check_file(name);
        if (mode_ == OpenMode::field) {
            refuse_open_survey_file(name);
            back_up_and_compact(name);
            host_.set_status("Opening the database");
            host_.pump();
            if (session_.open_field_database) {
                session_.open_status = 0; // the field open's own progress code decides the result
                result_ = session_.open_field_database(host_, name);
            } else {
                host_.message("Field-logger databases cannot be opened by this version of the program.");
                result_ = -1;
            }
        } else {
            back_up_and_compact(name);
            host_.set_status("Opening the database");
            host_.pump();
            result_ = open_gravity_database(session_, host_, shell_,
                                            fresh_backup_ ? OpenAccess::write : OpenAccess::write_without_backup);
        }
        if (result_ < 0)
            session_.open_status = -14;
        else if (session_.open_status == 0)
            keep_fresh_backup(name);
    } catch (const Refused&) {
        // Its message has been shown; the finish below sets screen and menus.
    } catch (const std::exception& error) {
        if (session_.open_status >= 0)
            session_.open_status = -15;
        if (session_.open_status != dialog_shown)
            host_.message("The program failed to open the database. Error code: " +
                          std::to_string(session_.open_status) + "\n" + error.what());
        if (mode_ == OpenMode::survey)
            close_gravity_database(session_);
    }
    fresh_backup_.reset();
    if (!session_.database_open)
        session_.database_lock.release();
    if (!session_.field_database_open)
        session_.field_database_lock.release();
    finish();
    return result_;
}

} // namespace

void FileOperations::copy(const std::string& from, const std::string& to)
{
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
        throw Error("Could not copy '" + from + "' to '" + to + "': " + error.message());
}

void FileOperations::back_up(DatabaseMaintenance& database, const std::string& to, bool compacted)
{
    database.back_up(to, compacted);
}

void FileOperations::sync(TempFile& file)
{
    file.sync();
}

void FileOperations::check(const std::string& path)
{
    check_database_file(path);
}

void FileOperations::replace(const std::string& from, const std::string& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw Error("Could not rename '" + from + "' to '" + to + "': " + error.message());
    sync_folder_of(to);
}

void FileOperations::compact(DatabaseMaintenance& database, const std::string& compacted_copy)
{
    database.compact_from(compacted_copy);
}

std::string backup_name(const std::string& path)
{
    // Only the file name is searched, so that a folder named like "old.mdb/" cannot move the
    // backup; the name is taken as it is, blanks included.
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    const auto dot = upper(name).find(".MDB");
    return folder + name.substr(0, dot == std::string::npos ? name.size() : dot) + ".bak";
}

std::string backup_temp_prefix(const std::string& path)
{
    return backup_name(path) + temp_file_mark;
}

int open_database_file(Session& session, core::Host& host, core::Shell& shell, OpenMode mode,
                       const std::string& file_name, FileOperations& files)
{
    return OpenRun(session, host, shell, mode, files).run(file_name);
}

int open_database_file(Session& session, core::Host& host, core::Shell& shell, OpenMode mode,
                       const std::string& file_name)
{
    FileOperations files;
    return open_database_file(session, host, shell, mode, file_name, files);
}

namespace {

// Triggers that no relation explains would run on every write of the program: a file opened
// for writing keeps none. False (nothing changed) when the user keeps them.
bool settle_foreign_triggers(Database& database, core::Host& host)
{
    Relations relations(database);
    const auto foreign = relations.foreign_triggers();
    if (foreign.empty())
        return true;
    std::string list;
    for (const auto& trigger : foreign)
        list += "\n    " + trigger.name + " (on " + trigger.table + ")";
    if (!host.ask_yes_no(std::string(foreign_triggers_question) + list +
                             "\nThey would run whenever the program writes and could change or remove data. Drop "
                             "them and open the database?",
                         "Quoravel")) {
        host.message("The database has not been opened; it is unchanged.");
        return false;
    }
    database.begin_transaction();
    try {
        relations.drop_foreign_triggers();
        database.commit_transaction();
    } catch (const Error&) {
        database.rollback();
        throw;
    }
    return true;
}

// Whether the opened file may be worked on as the access allows; false after the refusal or
// the failed upgrade has been shown.
bool bring_up_to_date(Session& session, core::Host& host, const StructureFindings& findings, OpenAccess access)
{
    if (access != OpenAccess::read && !settle_foreign_triggers(*session.database, host))
        return false;
    if (access != OpenAccess::write) {
        const UpgradeNeed need = upgrade_need(*session.database, findings, session.program_version);
        if (need == UpgradeNeed::structure ||
            (access == OpenAccess::write_without_backup && need != UpgradeNeed::none)) {
            host.message(needs_upgrade_message);
            return false;
        }
        if (access == OpenAccess::read)
            return true;
    }
    // Without a version step to run (no backup), only the missing indexes and filled Yes/No
    // fields that files of this version may lack are added.
    return upgrade_database(*session.database, host, findings, session.program_version, session.recalc_geographic) == 0;
}

} // namespace

int open_gravity_database(Session& session, core::Host& host, core::Shell& shell, OpenAccess access)
{
    host.busy(true);
    shell.enable_window(false);
    host.set_status("Opening Quoravel Database");
    host.pump();
    int result = 0;
    try {
        session.open_status = 1000;
        if (!session.database_lock.holds(session.database_name) &&
            !lock_database_file(session.database_lock, host, session.database_name)) {
            host.busy(false);
            shell.enable_window(true);
            return -1;
        }
        // What killed runs left beside the file goes at every open, whoever opens it and how.
        remove_abandoned_temp_files_in(fs::path(session.database_name).parent_path().string());
        session.database = access == OpenAccess::read ? Database::open_for_reading(session.database_name)
                                                      : Database::open(session.database_name);
        session.database_open = true;
        session.workspace.add(*session.database);
        session.open_status = 1001;
        StructureFindings findings;
        const int counted = count_survey_tables(session.database->table_names(), findings);
        host.set_status("Checking Quoravel Structure");
        host.pump();
        // A file without the survey tables is refused before the upgrade could change it.
        const bool survey_form = counted >= required_tables;
        if (!survey_form)
            host.message("This database does not have the required form");
        if (!survey_form || !bring_up_to_date(session, host, findings, access)) {
            close_gravity_database(session);
            shell.show_screen(0);
            shell.set_database_menus(0);
            result = -1;
        } else {
            host.set_status("Opening Quoravel Tables");
            host.pump();
            {
                // The kept recordsets read whole indexes end to end: through ordinary reads, not
                // the memory map, which would bring in the pages around each one too.
                const db::WithoutMemoryMap sequential(*session.database);
                session.tables.open_all(*session.database, session.open_status);
                host.set_status("Generating the lookup tables");
                host.pump();
                load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
            }
            shell.show_screen(1);
            shell.set_database_menus(1);
        }
    } catch (const Error& error) {
        host.message("An error occurred while opening the Quoravel database : " + error.description());
        // A half-opened database is not left behind; open_status keeps the failing step's code.
        // A failure after the last step (the name lists) has no code of its own: the result says it.
        if (session.open_status == 0)
            result = -1;
        close_gravity_database(session);
    }
    host.busy(false);
    shell.enable_window(true);
    return result;
}

void close_gravity_database(Session& session)
{
    if (!session.database_open && !session.database) {
        session.database_lock.release();
        return;
    }
    session.tables.close_all();
    if (session.database) {
        session.workspace.remove(*session.database);
        try {
            session.database->close();
        } catch (const Error&) {
            // Closing ignores every error: the file is released either way.
        }
        session.database.reset();
    }
    session.names = LookupNames {};
    session.database_open = false;
    // Only now: the lock's descriptor must outlive every connection to the file.
    session.database_lock.release();
}

int create_new_database(Session& session, core::Host& host, core::Shell& shell, const std::string& path)
{
    try {
        auto database = Database::create(path);
        schema::create_survey_database(*database);
        database->close();
    } catch (const Error& error) {
        host.message("The new database could not be created: " + error.description());
        return -1;
    }
    const int result = open_database_file(session, host, shell, OpenMode::survey, path);
    return session.open_status == 0 && result >= 0 ? 0 : -1;
}

void enter_database_folder(const Session& session)
{
    std::error_code ignored;
    fs::current_path(fs::path(session.database_name).parent_path(), ignored);
}

} // namespace db
