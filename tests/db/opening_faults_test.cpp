// Faults at every step of opening a database: the process killed at random points (many
// times; QUORAVEL_KILL_RUNS sets how many, the long run is labelled db_faults_long) and a full
// disk at every amount of free space (a small tmpfs in a private mount namespace, where the
// machine allows one). Afterwards the database holds every row, byte-identical or compacted,
// the backup is a sound database of the file's state before or at the open, and the next open
// works.
#include "db/engine/backup.h"
#include "db/engine/recordset.h"
#include "db/open_database.h"
#include "opening_helpers.h"
#include "support/fake_host.h"
#include "support/fake_shell.h"
#include "support/full_disk.h"
#include "support/survey_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace opening_faults {

namespace fs = std::filesystem;
using namespace opening_helpers;
using testing_support::FakeShell;
using testing_support::SurveyFixture;

// Reads SQLite's freelist_count through the engine and returns it. Zero means no page of the file
// is free, which check_after_fault takes as proof that a compaction ran to the end.
int free_pages(const std::string& path)
{
    auto database = db::Database::open(path);
    return database->open_recordset("SELECT freelist_count FROM pragma_freelist_count", db::RecordsetType::snapshot)
        ->value(0)
        .as_int();
}

// A survey database with a third of its pages free (so that opening compacts it) and an older
// state of it for the previous backup.
struct Sample
{
    testing_support::TempDir folder;
    std::string database;
    std::string older;
    std::string rows;
    std::string older_rows;

    // With 1500 filler rows, filler_rows * 2 / 3 keeps 1000 and deletes 500 rows of about 1 kB, so
    // roughly a third of the filler's pages end up on the free list.
    explicit Sample(int filler_rows)
    {
        SurveyFixture fixture;
        add_free_pages(fixture.database(), filler_rows, filler_rows * 2 / 3);
        // The fixture's connection is closed before the copies are made, so both copies start from
        // the same file on disk.
        fixture.database().close();
        database = folder.file("sample.mdb");
        older = folder.file("older.mdb");
        fs::copy_file(fixture.path(), database);
        fs::copy_file(fixture.path(), older);
        // The extra row makes older_rows differ from rows, so check_after_fault can tell whether
        // the backup holds the previous state or the current one.
        db::Database::open(older)->execute("INSERT INTO [LookUp:Sources] (Source) VALUES ('older state')");
        // These dumps are taken once and are the reference for every run; each run works on fresh
        // copies of the two files.
        rows = dump(database);
        older_rows = dump(older);
    }

    // survey.mdb and its previous backup survey.bak in `folder`.
    std::string place(const fs::path& folder_path) const
    {
        // overwrite_existing lets place fill a folder that already holds the two names.
        fs::copy_file(database, folder_path / "survey.mdb", fs::copy_options::overwrite_existing);
        fs::copy_file(older, folder_path / "survey.bak", fs::copy_options::overwrite_existing);
        return (folder_path / "survey.mdb").string();
    }
};

// Everything a test sees of one open: the session's status, where 0 is success, and the messages
// the host was given.
struct Outcome
{
    int open_status = 0;
    std::vector<std::string> messages;
};

// Each open gets a fresh host, shell and session, so runs share no state. The session is closed
// before returning, because while one session still holds the file, another open of it is refused.
Outcome open_file(const std::string& path)
{
    testing_support::FakeHost host;
    FakeShell shell;
    db::Session session;
    db::open_database_file(session, host, shell, db::OpenMode::survey, path);
    db::close_gravity_database(session);
    return {session.open_status, host.messages};
}

// What must hold after a fault: a list of the failures (empty when all is well).
std::vector<std::string> check_after_fault(const Sample& sample, const std::string& path, const std::string& bytes)
{
    std::vector<std::string> problems;
    // The two checks sit in separate try blocks, so a broken backup still lets the database itself
    // be checked, and both failures are listed.
    const std::string backup = db::backup_name(path);
    try {
        db::check_database_file(backup);
        const std::string backed_up = dump(backup);
        // The backup may be either the previous backup left as it was or a copy of the current
        // file. Anything else, such as a mix of the two, is reported.
        if (backed_up != sample.rows && backed_up != sample.older_rows)
            problems.push_back("the backup holds neither the previous nor the current state");
    } catch (const std::exception& error) {
        problems.push_back(std::string("the backup is not a sound database: ") + error.what());
    }
    try {
        // Rows are compared through dump, so a compacted file that holds the same rows passes this
        // check.
        if (dump(path) != sample.rows)
            problems.push_back("rows of the database were lost or changed");
        // The file must be either byte-identical to the copy placed before the open or free of
        // free pages. The sample starts with free pages, so a file that differs and still has some
        // free pages was only partly compacted.
        if (contents(path) != bytes && free_pages(path) != 0)
            problems.push_back("the database is neither as it was nor fully compacted");
    } catch (const std::exception& error) {
        problems.push_back(std::string("the database cannot be read: ") + error.what());
    }
    return problems;
}

int kill_runs()
{
    const char* runs = std::getenv("QUORAVEL_KILL_RUNS");
    // A missing, non-numeric, zero or negative value falls back to 12, since atoi returns 0 for
    // text without digits. For example "40" gives 40 runs, while "abc" or "-3" gives 12.
    return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 12;
}

TEST(OpeningFaults, AKillAtAnyPointLosesNothing)
{
    const Sample sample(1500);
    testing_support::TempDir timing;
    const std::string timed = sample.place(timing.path());
    const auto start = std::chrono::steady_clock::now();
    // A forked child opens a separate copy of the files. This shows that an uninterrupted open
    // succeeds and measures how long it takes; that time then bounds the kill delays.
    const pid_t whole = fork();
    if (whole == 0)
        _exit(open_file(timed).open_status == 0 ? 0 : 1);
    int status = 0;
    waitpid(whole, &status, 0);
    ASSERT_EQ(status, 0) << "an uninterrupted open works";
    const auto duration = std::chrono::steady_clock::now() - start;

    // A fixed seed gives the same sequence of delays on every run. The trace prints each delay, so
    // a failing run can be repeated.
    std::mt19937 random(20261213);
    // Delays range from 0 to 110% of the measured open. For a 40 ms open the range is 0 to 44000
    // us, so about one delay in eleven falls after the measured time.
    std::uniform_int_distribution<long long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 11 / 10);
    const int runs = kill_runs();
    for (int run = 0; run < runs; ++run) {
        const long long kill_after = delay(random);
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(kill_after) + " us");
        testing_support::TempDir folder;
        // Each run gets a fresh folder and fresh copies, so leftovers of one killed run never
        // reach the next.
        const std::string path = sample.place(folder.path());
        const std::string bytes = contents(path);
        const pid_t child = fork();
        if (child == 0) {
            open_file(path);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(kill_after));
        // SIGKILL cannot be caught, so the child cleans up nothing. If the child has already
        // exited, it is still unreaped, so its id cannot belong to another process yet.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);

        // ADD_FAILURE is used rather than an assertion, so every problem of this run is reported
        // and the remaining runs still execute.
        for (const auto& problem : check_after_fault(sample, path, bytes))
            ADD_FAILURE() << problem;
        const Outcome next = open_file(path);
        EXPECT_EQ(next.open_status, 0) << testing::PrintToString(next.messages);
        // The folder is listed after the next open, so temporary files a killed open left behind
        // must be gone by then.
        for (const auto& entry : fs::directory_iterator(folder.path()))
            EXPECT_TRUE(entry.path().filename() == "survey.mdb" || entry.path().filename() == "survey.bak")
                << "left behind: " << entry.path();
    }
}

TEST(OpeningFaults, AFullDiskAtAnyStepLosesNothing)
{
    const Sample sample(1500);
    // The file's size sets the range and the step of the free-space amounts below.
    const auto size = static_cast<long long>(fs::file_size(sample.database));
    testing_support::FullDiskRun run;
    // 24 << 20 is 25165824 bytes, a 24 MiB tmpfs.
    run.tmpfs_bytes = 24 << 20;
    // Amounts run from 0 to 2.5 times the file size in steps of a twelfth. For a 1,200,000-byte
    // file that is steps of 100,000 up to 3,000,000, giving 31 amounts.
    for (long long free_bytes = 0; free_bytes <= size * 5 / 2; free_bytes += size / 12)
        run.free_bytes.push_back(free_bytes);
    std::string bytes;
    // Each place call stores the bytes of the copy it just made, and after compares the file
    // against them.
    run.place = [&](const std::string& folder) {
        const std::string path = sample.place(folder);
        bytes = contents(path);
        return path;
    };
    // A successful open is fine. A refused open must say the disk is full and must not call it an
    // I/O error. The problems are returned as text, which is empty when there are none.
    run.work = [](const std::string& path) {
        const Outcome outcome = open_file(path);
        if (outcome.open_status == 0)
            return std::string();
        std::string problems;
        bool says_why = false;
        for (const auto& message : outcome.messages) {
            says_why =
                says_why || message.find("full") != std::string::npos || message.find("No space") != std::string::npos;
            if (message.find("Input/output error") != std::string::npos)
                problems += "a full disk was reported as an I/O error\n";
        }
        if (!says_why)
            problems += "the refusal does not say that the disk is full\n";
        return problems;
    };
    // The same checks as after a kill, plus a further open of the file that must succeed.
    run.after = [&](const std::string& path) {
        std::string problems;
        for (const auto& problem : check_after_fault(sample, path, bytes))
            problems += problem + "\n";
        if (open_file(path).open_status != 0)
            problems += "the next open with space again failed\n";
        return problems;
    };
    const auto problems = testing_support::run_on_full_disk(run);
    // An empty result means no tmpfs could be mounted, so the test is skipped rather than failed.
    if (!problems)
        GTEST_SKIP() << "no tmpfs can be mounted here; the injected failures of the file steps cover the full disk";
    // The problems of every amount are joined into one string, so the failure prints them all
    // together.
    EXPECT_EQ(*problems, "");
}

} // namespace opening_faults
