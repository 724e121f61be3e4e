// quoravel-cli run as a program from a test: in the test's own folder, with its reference
// tables there too, standard output and error captured.
#pragma once

#include "db/engine/database.h"
#include "db/engine/query.h"
#include "support/temp_dir.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace cli_testing {

// Wraps text in single quotes for the shell and turns each quote inside into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The first value of a query on a database file, read without writing; NaN when it has none.
inline double number_of(const std::string& path, const std::string& sql)
{
    auto database = db::Database::open_for_reading(path);
    db::Query query(*database, sql);
    // NaN compares unequal to everything, so an EXPECT_EQ against a missing or NULL value fails.
    const double value = query.next() && !query.is_null(0) ? query.real(0) : std::nan("");
    // Steps through any further rows; only the first value is returned.
    while (query.next()) { }
    return value;
}

inline std::string read_file(const std::filesystem::path& path)
{
    // A file that does not open gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CliRun
{
    // Stays -1 when the program does not exit normally, as when a signal ends it.
    int exit = -1;
    std::string out;
    std::string err;
};

inline CliRun run_cli(const testing_support::TempDir& dir, const std::vector<std::string>& arguments)
{
    // The run starts in the test's folder, and XDG_DATA_HOME points at its xdg subfolder, so the
    // program's data folder with its reference tables lies inside the test's folder too;
    // QUORAVEL_CLI holds the program's path.
    std::string command = "cd " + quoted(dir.path().string()) + " && XDG_DATA_HOME=" + quoted(dir.file("xdg")) + " " +
        quoted(QUORAVEL_CLI);
    for (const std::string& argument : arguments)
        command += " " + quoted(argument);
    // Every run overwrites out.txt and err.txt, which are read back once the command has ended.
    command += " >" + quoted(dir.file("out.txt")) + " 2>" + quoted(dir.file("err.txt"));
    const int status = std::system(command.c_str());
    CliRun run;
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(dir.file("out.txt"));
    run.err = read_file(dir.file("err.txt"));
    return run;
}

// import_xyz gives this name in lower case and its imports are expected to succeed, so names are
// matched without regard to case; the same holds for the source, country and operator it passes.
inline const std::string system_name = "GDA94 / MGA zone 55";
inline const std::string stn1 = std::string(QUORAVEL_IMPORT_FIXTURES) + "/STN1.XYZ";
inline const std::string stn1_columns =
    "station=1,easting=2,northing=3,elevation=4,gravity=5,bouguer=6,freeair=7,levelling=8";

class CliTest : public testing::Test
{
protected:
    // A fresh folder for each test, so each test's databases and output files start from an empty
    // folder.
    testing_support::TempDir dir;

    CliRun cli(const std::vector<std::string>& arguments) { return cli_testing::run_cli(dir, arguments); }

    void expect_success(const std::vector<std::string>& arguments)
    {
        const CliRun run = cli(arguments);
        // EXPECT rather than ASSERT: a failed step is reported with its command name and error
        // text, and the test goes on.
        EXPECT_EQ(run.exit, 0) << arguments.front() << ": " << run.err;
    }

    // A new database with the names an import needs, made from the terminal.
    std::string set_up_survey(const std::string& name)
    {
        const std::string db = dir.file(name);
        expect_success({"new", db});
        expect_success({"lookup", "add", db, "operator", "J. Nguyen", "A. Smith"});
        expect_success({"lookup", "add", db, "source", "Regional"});
        expect_success({"lookup", "add", db, "country", "Australia"});
        expect_success({"lookup", "add", db, "map-sheet", "Ballarat", "--map-number", "SJ54-08"});
        expect_success({"coordsys", "add", db, system_name, "--from", "GDA94 / UTM zone 55S"});
        expect_success({"basestation", "add", db, "Unknown", "--gravity", "0", "--easting", "273741.297", "--northing",
                        "5796489.777", "--elevation", "0", "--coordsys", system_name});
        return db;
    }

    // The extra arguments go after --density 2.67, as a second data file does when it is imported
    // after STN1.XYZ.
    std::vector<std::string> import_xyz(const std::string& db, std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {
            "import-xyz", db,           stn1,        "--coordsys", "gda94 / mga zone 55",
            "--source",   "regional",   "--country", "AUSTRALIA",  "--map-sheet",
            "Ballarat",   "--operator", "j. nguyen", "--year",     "2024",
            "--columns",  stn1_columns, "--density", "2.67"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
};

} // namespace cli_testing
