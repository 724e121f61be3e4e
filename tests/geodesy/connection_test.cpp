// Tests of the connection: opening the seven reference tables from a folder, refusing a
// missing folder or table by name, writing "transform" back only when it changed, and the
// per-user folder filled from the shipped tables without overwriting the user's files.
#include "core/processing_error.h"
#include "geodesy/connection.h"
#include "geodesy/table.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>

namespace {

using testing_support::TempDir;

// Reads in binary mode, so line endings are compared byte for byte; a file that cannot be opened
// yields an empty string rather than throwing.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the message of the core::ProcessingError thrown by start, or an empty string when start
// succeeds; any other exception type escapes and fails the test.
std::string start_failure(geodesy::Connection& connection, const std::filesystem::path& folder)
{
    try {
        connection.start(folder);
    } catch (const core::ProcessingError& error) {
        return error.what();
    }
    return {};
}

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnvironment
{
public:
    // The old value is captured before set() runs, so the destructor can restore it; a variable
    // that was unset beforehand leaves old_ empty and is unset again afterwards.
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnvironment() { set(old_); }
    // Copying is deleted so that only one object ever restores the variable.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // An empty optional unsets the variable rather than setting it to an empty string, which keeps
    // the "unset" and "empty" rows of the fallback test distinct; the 1 tells setenv to overwrite
    // an existing value.
    void set(const std::optional<std::string>& value)
    {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

class ConnectionTest : public testing::Test
{
protected:
    // Runs before each test, giving it a writable copy of the shipped tables to start and modify.
    void SetUp() override { geodesy::copy_missing_files(geodesy::shipped_csv_folder(), folder_.path()); }

    TempDir folder_; // a copy of the shipped tables that the tests may change
};

TEST_F(ConnectionTest, OpensTheSevenTables)
{
    geodesy::Connection connection;
    // A connection is closed until start succeeds.
    EXPECT_FALSE(connection.connected());
    connection.start(folder_.path());
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(connection.folder(), folder_.path());
    // Each reference table must hold records and be backed by "<name>.csv" directly inside the
    // started folder.
    for (const char* name : geodesy::reference_table_names) {
        SCOPED_TRACE(name);
        EXPECT_GT(connection.table(name).record_count(), 0);
        EXPECT_EQ(connection.table(name).path(), folder_.path() / (std::string(name) + ".csv"));
    }
}

TEST_F(ConnectionTest, RefusesAMissingFolder)
{
    geodesy::Connection connection;
    // The path lies inside the fresh temporary folder, so it does not exist.
    const std::filesystem::path absent = folder_.path() / "absent";
    EXPECT_EQ(start_failure(connection, absent), "The reference tables folder " + absent.string() + " does not exist");
    EXPECT_FALSE(connection.connected());
    // Asking a closed connection for a table throws rather than returning an empty table.
    EXPECT_THROW(connection.table("datum"), core::ProcessingError);
}

TEST_F(ConnectionTest, RefusesAFolderLackingATableAndKeepsTheOpenOne)
{
    geodesy::Connection connection;
    connection.start(folder_.path());
    // This second folder holds every table except ldatum.csv.
    TempDir incomplete;
    geodesy::copy_missing_files(folder_.path(), incomplete.path());
    std::filesystem::remove(incomplete.path() / "ldatum.csv");

    const std::string failure = start_failure(connection, incomplete.path());
    // The message names the full path of the missing file.
    EXPECT_NE(failure.find((incomplete.path() / "ldatum.csv").string()), std::string::npos) << failure;
    EXPECT_EQ(connection.folder(), folder_.path()); // the failed start changed nothing
    // The tables opened by the first start are still usable after the failed start.
    EXPECT_GT(connection.table("ldatum").record_count(), 0);
}

TEST_F(ConnectionTest, NamesAnUnknownTable)
{
    geodesy::Connection connection;
    try {
        connection.table("datum");
        ADD_FAILURE() << "a closed connection gave a table";
    } catch (const core::ProcessingError& error) {
        EXPECT_STREQ(error.what(), "The reference tables are not open");
    }
    connection.start(folder_.path());
    try {
        // "projections" is not a reference table name, so the lookup fails even on an open
        // connection.
        connection.table("projections");
        ADD_FAILURE() << "an unknown table was found";
    } catch (const core::ProcessingError& error) {
        EXPECT_STREQ(error.what(), "There is no reference table \"projections\"");
    }
}

TEST_F(ConnectionTest, WritesTheTransformTableOnlyWhenModified)
{
    geodesy::Connection connection;
    connection.start(folder_.path());
    const std::filesystem::path file = folder_.path() / "transform.csv";
    // Someone else's copy of the file: an unmodified table must not overwrite it.
    {
        // The file is overwritten behind the connection's back; the transform table loaded at
        // start is unmodified, so save_transform_table must leave this text alone.
        std::ofstream(file) << "NAME,METHOD\nsomeone else's,Transverse Mercator\n";
    }
    connection.save_transform_table();
    EXPECT_EQ(read_file(file), "NAME,METHOD\nsomeone else's,Transverse Mercator\n");

    geodesy::Table& transform = connection.table("transform");
    // Adding a record marks the table as modified, so the next save writes it and clears the flag.
    const int record = transform.add_record("*UTM55");
    transform.set_string(record, transform.find_field("METHOD"), "Transverse Mercator");
    connection.save_transform_table();
    EXPECT_FALSE(transform.modified());
    // Reloading from disk checks what was written, not the in-memory table.
    const geodesy::Table saved = geodesy::Table::load(file);
    EXPECT_EQ(saved.record_count(), transform.record_count());
    // The lowercase key is expected to find the record added as "*UTM55".
    EXPECT_EQ(saved.get_string(saved.search("*utm55"), saved.find_field("METHOD")), "Transverse Mercator");
}

TEST_F(ConnectionTest, StopSavesTheTransformTableAndCloses)
{
    geodesy::Connection connection;
    connection.start(folder_.path());
    // The added record makes the table modified, so stop has something to save before closing.
    connection.table("transform").add_record("*C");
    connection.stop();
    EXPECT_FALSE(connection.connected());
    EXPECT_GE(geodesy::Table::load(folder_.path() / "transform.csv").search("*C"), 0);
}

TEST(UserCsvFolder, IsFilledFromTheShippedTablesWithoutOverwriting)
{
    TempDir data_home;
    // With XDG_DATA_HOME pointing at the temporary folder, the user folder is created beneath it.
    ScopedEnvironment xdg("XDG_DATA_HOME", data_home.path().string());
    // The first call creates the folder and fills it with every reference table.
    const std::filesystem::path folder = geodesy::user_csv_folder();
    EXPECT_EQ(folder, data_home.path() / "Quoravel" / "csv");
    for (const char* name : geodesy::reference_table_names) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / (std::string(name) + ".csv"))) << name;
    }

    {
        std::ofstream(folder / "datum.csv") << "DATUM,ELLIPSOID\nmine,GRS 1980\n";
    }
    // One file is edited and another deleted; the second call copies only the missing file back
    // and keeps the edited one.
    std::filesystem::remove(folder / "units.csv");
    EXPECT_EQ(geodesy::user_csv_folder(), folder);
    EXPECT_EQ(read_file(folder / "datum.csv"), "DATUM,ELLIPSOID\nmine,GRS 1980\n"); // the user's edit stays
    EXPECT_EQ(read_file(folder / "units.csv"), read_file(geodesy::shipped_csv_folder() / "units.csv")); // restored
}

TEST(UserCsvFolder, FallsBackToHomeWhenDataHomeIsUnsetOrRelative)
{
    struct Row
    {
        const char* name;
        std::optional<std::string> data_home;
    };
    // All three rows fall back to HOME/.local/share: the variable unset, set to an empty string,
    // or set to a relative path.
    const Row rows[] = {{"unset", std::nullopt}, {"empty", std::string()}, {"relative", std::string("relative/data")}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir home;
        ScopedEnvironment home_variable("HOME", home.path().string());
        // Declared after home_variable, so it is destroyed first and XDG_DATA_HOME is restored
        // before HOME.
        ScopedEnvironment xdg("XDG_DATA_HOME", row.data_home);
        EXPECT_EQ(geodesy::user_csv_folder(), home.path() / ".local" / "share" / "Quoravel" / "csv");
        EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / ".local/share/Quoravel/csv/transform.csv"));
    }
}

TEST(UserCsvFolder, FailsWhenTheFolderCannotBeMade)
{
    TempDir data_home;
    {
        // A plain file named like the folder blocks its creation, so user_csv_folder throws.
        std::ofstream(data_home.file("Quoravel")) << "a file where the folder should be";
    }
    ScopedEnvironment xdg("XDG_DATA_HOME", data_home.path().string());
    EXPECT_THROW(geodesy::user_csv_folder(), core::ProcessingError);
}

} // namespace
