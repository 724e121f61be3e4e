// Faults during the upgrade of an older file with many locations: the process killed at random
// points of the open (QUORAVEL_UPGRADE_KILL_RUNS sets how many, QUORAVEL_UPGRADE_LOCATIONS how
// many locations; the long run is labelled derived_faults_long) and a full disk at many amounts
// of free space (a small tmpfs in a private mount namespace, where the machine allows one).
// Afterwards the file is either as it was or fully upgraded with every location's geographic
// coordinates, the backup is a sound copy of the file before the upgrade, and the next open works.
#include "db/engine/backup.h"
#include "db/engine/database.h"
#include "db/engine/query.h"
#include "db/engine/recordset.h"
#include "db/open_database.h"
#include "derived/geographic_coordinates.h"
#include "support/fake_host.h"
#include "support/fake_shell.h"
#include "support/full_disk.h"
#include "support/older_survey.h"
#include "support/reference_tables.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int setting(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// Every row of every table, folded into one number: equal fingerprints mean equal contents.
std::size_t fingerprint(const std::string& path)
{
    auto database = db::Database::open_for_reading(path);
    std::size_t hash = 0;
    const auto mix = [&hash](const std::string& text) { hash = hash * 1000003u ^ std::hash<std::string> {}(text); };
    for (const auto& table : database->table_names()) {
        mix(table);
        auto rows =
            database->open_recordset("SELECT * FROM [" + table + "] ORDER BY rowid", db::RecordsetType::snapshot);
        for (; !rows->eof(); rows->move_next()) {
            std::string row;
            for (int i = 0; i < rows->field_count(); ++i)
                row += rows->value(i).as_text() + "|";
            mix(row);
        }
    }
    return hash;
}

long long number(const std::string& path, const std::string& sql)
{
    auto database = db::Database::open_for_reading(path);
    db::Query query(*database, sql);
    const long long value = query.next() && !query.is_null(0) ? query.integer(0) : -1;
    while (query.next()) { }
    return value;
}

// An older file (see older_survey.h) with `extra` more locations on the zone 55 system, and a
// previous backup that is a copy of it.
struct OlderSample
{
    testing_support::TempDir folder;
    std::string file;
    std::size_t before = 0;
    long long locations = 0;

    explicit OlderSample(int extra)
    {
        testing_support::SurveyFixture fixture(false);
        const std::string older = testing_support::older_survey_file(fixture, false);
        {
            auto database = db::Database::open(older);
            database->execute_native(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(extra) +
                ") INSERT INTO [D:Location] (QuadVal_XY, CoordinateSystem, Country, Map, Easting, Northing) "
                "SELECT 'K' || i, 5, 1, 1, 250000 + (i % 500) * 97.5, 5750000 + (i / 500) * 101.25 FROM n");
        }
        file = folder.file("older.mdb");
        fs::copy_file(older, file);
        before = fingerprint(file);
        locations = number(file, "SELECT Count(*) FROM [D:Location]");
    }

    std::string place(const fs::path& where) const
    {
        fs::copy_file(file, where / "survey.mdb", fs::copy_options::overwrite_existing);
        fs::copy_file(file, where / "survey.bak", fs::copy_options::overwrite_existing);
        return (where / "survey.mdb").string();
    }
};

struct Outcome
{
    int open_status = 0;
    std::vector<std::string> messages;
};

// The open of the window and the commands that write: backup, upgrade and the real
// geographic recalculation.
Outcome open_file(const std::string& path)
{
    testing_support::ReferenceTables tables;
    testing_support::FakeHost host;
    testing_support::FakeShell shell;
    db::Session session;
    session.recalc_geographic = [&] {
        return derived::recalc_geographic_after_upgrade(session, tables.connection, host);
    };
    db::open_database_file(session, host, shell, db::OpenMode::survey, path);
    db::close_gravity_database(session);
    return {session.open_status, host.messages};
}

// What must hold after a fault: the failures, as text (empty when all is well).
std::string check_after_fault(const OlderSample& sample, const std::string& path)
{
    std::string problems;
    try {
        db::check_database_file(db::backup_name(path));
        if (fingerprint(db::backup_name(path)) != sample.before)
            problems += "the backup is not the file before the upgrade\n";
    } catch (const std::exception& error) {
        problems += std::string("the backup is not a sound database: ") + error.what() + "\n";
    }
    try {
        const bool upgraded = number(path, "SELECT Count(*) FROM sqlite_master WHERE name = 'Version'") == 1;
        if (!upgraded) {
            if (fingerprint(path) != sample.before)
                problems += "the file is neither as it was nor upgraded\n";
        } else if (number(path, "SELECT Count(*) FROM Version WHERE QuoravelVersion = '2.08'") != 1 ||
                   number(path, "SELECT Count(*) FROM [LookUp:CoordParam]") != 3 ||
                   number(path, "SELECT Count(*) FROM [D:Location]") != sample.locations ||
                   number(path, "SELECT Count(*) FROM [D:Location] WHERE Longitude IS NULL OR Latitude IS NULL") != 0) {
            problems += "the file says it is upgraded but lacks part of the upgrade\n";
        }
    } catch (const std::exception& error) {
        problems += std::string("the file cannot be read: ") + error.what() + "\n";
    }
    return problems;
}

std::string check_next_open(const OlderSample& sample, const std::string& path)
{
    const Outcome next = open_file(path);
    if (next.open_status != 0)
        return "the next open failed: " + testing::PrintToString(next.messages) + "\n";
    if (number(path, "SELECT Count(*) FROM [D:Location] WHERE Longitude IS NULL OR Latitude IS NULL") != 0 ||
        number(path, "SELECT Count(*) FROM [D:Location]") != sample.locations)
        return "after the next open some locations have no geographic coordinates\n";
    return {};
}

TEST(UpgradeFaults, AKillAtAnyPointLeavesTheFileAsItWasOrFullyUpgraded)
{
    const OlderSample sample(setting("QUORAVEL_UPGRADE_LOCATIONS", 20000));
    testing_support::TempDir timing;
    const std::string timed = sample.place(timing.path());
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    const pid_t whole = fork();
    if (whole == 0)
        _exit(open_file(timed).open_status == 0 ? 0 : 1);
    waitpid(whole, &status, 0);
    ASSERT_EQ(status, 0) << "an uninterrupted upgrade works";
    const auto duration = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(check_after_fault(sample, timed), "");

    std::mt19937 random(31);
    std::uniform_int_distribution<long long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 11 / 10);
    const int runs = setting("QUORAVEL_UPGRADE_KILL_RUNS", 6);
    for (int run = 0; run < runs; ++run) {
        const long long kill_after = delay(random);
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(kill_after) + " us");
        testing_support::TempDir folder;
        const std::string path = sample.place(folder.path());
        const pid_t child = fork();
        if (child == 0) {
            open_file(path);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(kill_after));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        EXPECT_EQ(check_after_fault(sample, path), "");
        EXPECT_EQ(check_next_open(sample, path), "");
        for (const auto& entry : fs::directory_iterator(folder.path()))
            EXPECT_TRUE(entry.path().filename() == "survey.mdb" || entry.path().filename() == "survey.bak")
                << "left behind: " << entry.path();
    }
}

TEST(UpgradeFaults, AFullDiskLeavesTheFileAsItWasOrFullyUpgraded)
{
    const OlderSample sample(setting("QUORAVEL_UPGRADE_LOCATIONS", 20000));
    const auto size = static_cast<long long>(fs::file_size(sample.file));
    testing_support::FullDiskRun run;
    run.tmpfs_bytes = size * 5 + (8 << 20);
    const int levels = setting("QUORAVEL_UPGRADE_DISK_LEVELS", 8);
    for (int level = 0; level <= levels; ++level)
        run.free_bytes.push_back(size * 3 * level / levels);
    run.place = [&sample](const std::string& folder) { return sample.place(folder); };
    run.work = [](const std::string& path) {
        open_file(path);
        return std::string();
    };
    run.after = [&sample](const std::string& path) {
        const std::string problems = check_after_fault(sample, path); // before the next open writes a backup
        return problems + check_next_open(sample, path);
    };
    const auto problems = testing_support::run_on_full_disk(run);
    if (!problems)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(*problems, "");
}

} // namespace
