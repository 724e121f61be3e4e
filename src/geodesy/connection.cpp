// Opening, saving and locating the reference tables. The folder that holds them is resolved
// here and nowhere else; nothing here interprets a table's content.
#include "geodesy/connection.h"

#include "core/processing_error.h"

#include <cstdlib>
#include <system_error>

namespace geodesy {
namespace {

// The one table stop() writes back; the name must stay in reference_table_names, or table()
// throws.
const char* transform_table = "transform";

// An unset variable gives an empty path, as does one set to an empty string, so callers test
// empty().
std::filesystem::path environment_path(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
}

} // namespace

void Connection::start(const std::filesystem::path& folder)
{
    std::error_code error;
    // With an error_code, is_directory does not throw; a folder that cannot be checked counts as
    // absent.
    if (!std::filesystem::is_directory(folder, error)) {
        throw core::ProcessingError("The reference tables folder " + folder.string() + " does not exist");
    }
    // The tables are loaded into a local map, and folder_ and tables_ are replaced only after all
    // seven load, so a throw from Table::load leaves the connection unchanged.
    std::map<std::string, Table, std::less<>> opened;
    for (const char* name : reference_table_names) {
        opened.emplace(name, Table::load(folder / (std::string(name) + ".csv")));
    }
    folder_ = folder;
    tables_ = std::move(opened);
}

void Connection::stop()
{
    // Without this, table("transform") would throw "not open" on a connection that is already
    // closed.
    if (!connected()) {
        return;
    }
    try {
        save_transform_table();
    } catch (...) {
        tables_.clear();
        throw;
    }
    tables_.clear();
}

namespace {

// Shared by the const and non-const table(): Tables is the map, const or not.
template <typename Tables>
auto& find_table(Tables& tables, std::string_view name)
{
    // std::less<> makes the lookup transparent, so the string_view is searched directly with no
    // std::string built.
    const auto found = tables.find(name);
    if (found == tables.end()) {
        // An empty map means start() never succeeded or stop() has run, so the message says the
        // tables are closed rather than naming an unknown table.
        throw core::ProcessingError(tables.empty() ? "The reference tables are not open"
                                                   : "There is no reference table \"" + std::string(name) + "\"");
    }
    return found->second;
}

} // namespace

Table& Connection::table(std::string_view name)
{
    return find_table(tables_, name);
}

const Table& Connection::table(std::string_view name) const
{
    return find_table(tables_, name);
}

void Connection::save_transform_table()
{
    Table& transform = table(transform_table);
    if (transform.modified()) {
        transform.save();
    }
}

std::filesystem::path shipped_csv_folder()
{
    std::error_code error;
    const std::filesystem::path source_tree = QUORAVEL_SOURCE_CSV_DIR;
    if (std::filesystem::is_directory(source_tree, error)) {
        return source_tree;
    }
    // The installed folder is returned without checking that it exists.
    return QUORAVEL_INSTALLED_CSV_DIR;
}

std::filesystem::path user_csv_folder()
{
    std::filesystem::path data_home = environment_path("XDG_DATA_HOME");
    // For example, XDG_DATA_HOME=data is relative and ignored, so HOME=/home/u gives
    // /home/u/.local/share/Quoravel/csv.
    if (data_home.empty() || !data_home.is_absolute()) { // the XDG rules ignore relative paths
        const std::filesystem::path home = environment_path("HOME");
        if (home.empty()) {
            throw core::ProcessingError(
                "The reference tables folder cannot be found: neither XDG_DATA_HOME nor HOME is set");
        }
        data_home = home / ".local" / "share";
    }
    const std::filesystem::path folder = data_home / "Quoravel" / "csv";
    // This runs on every call, so deleted files and tables new to the shipped copy are restored
    // while existing user files stay untouched.
    copy_missing_files(shipped_csv_folder(), folder);
    return folder;
}

void copy_missing_files(const std::filesystem::path& source, const std::filesystem::path& target)
{
    std::error_code error;
    // create_directories sets no error when the folder already exists.
    std::filesystem::create_directories(target, error);
    if (error) {
        throw core::ProcessingError("The reference tables folder " + target.string() +
                                    " cannot be created: " + error.message());
    }
    std::filesystem::directory_iterator files(source, error);
    if (error) {
        throw core::ProcessingError("The shipped reference tables folder " + source.string() +
                                    " cannot be read: " + error.message());
    }
    for (const auto& entry : files) {
        // Subfolders and other non-regular entries are skipped, so only the top-level files are
        // copied.
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::filesystem::path destination = target / entry.path().filename();
        // skip_existing leaves an existing destination in place without an error, so only absent
        // files are written.
        std::filesystem::copy_file(entry.path(), destination, std::filesystem::copy_options::skip_existing, error);
        if (error) {
            throw core::ProcessingError("The reference table " + destination.string() + " cannot be copied from " +
                                        entry.path().string() + ": " + error.message());
        }
    }
}

} // namespace geodesy
