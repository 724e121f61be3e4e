// A survey database of the older structure, described through the conversion's Source, is
// converted, opened, upgraded and passes the structure check; and opening an Access file asks
// for the converted file's name, converts, and opens the converted file instead.
#include "convert/converter.h"
#include "convert/database_source.h"
#include "db/access_conversion.h"
#include "db/engine/file_lock.h"
#include "db/engine/recordset.h"
#include "db/engine/structure.h"
#include "db/open_database.h"
#include "support/fake_host.h"
#include "support/fake_shell.h"
#include "support/older_survey.h"
#include "support/survey_fixture.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing_support::FakeHost;
using testing_support::FakeShell;

std::string contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string text(db::Database& database, const std::string& sql)
{
    return database.open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_text();
}

// The older survey: its description and rows through the Source, converted into `target`.
struct OlderSurvey
{
    testing_support::SurveyFixture fixture {false};
    std::string path = testing_support::older_survey_file(fixture, false);

    int convert_into(const std::string& target, core::Host& host, convert::ConversionSummary& summary)
    {
        auto database = db::Database::open(path);
        testing_support::DatabaseSource source(*database);
        source.edit_other_objects().push_back("query Readings by line");
        return convert::convert_database(source, target, host, summary);
    }
};

struct Opened
{
    db::Session session;
    FakeHost host;
    FakeShell shell;
    int recalculations = 0;

    Opened()
    {
        session.recalc_geographic = [this] { return ++recalculations, 0; };
    }
};

TEST(OlderSurveyConversion, TheConvertedOlderSurveyOpensUpgradesAndPassesTheStructureCheck)
{
    OlderSurvey older;
    const std::string target = older.fixture.folder().file("converted.mdb");
    FakeHost host;
    convert::ConversionSummary summary;
    ASSERT_EQ(older.convert_into(target, host, summary), 0) << testing::PrintToString(host.messages);
    EXPECT_THAT(summary.skipped, Contains("query Readings by line"));
    {
        auto converted = db::Database::open(target);
        auto original = db::Database::open(older.path);
        for (const char* table : {"[D:Location]", "[D:BaseStations]", "[LookUp:CoordSys]", "[LookUp:Countries]"})
            EXPECT_EQ(text(*converted, std::string("SELECT Count(*) FROM ") + table),
                      text(*original, std::string("SELECT Count(*) FROM ") + table))
                << table;
        EXPECT_EQ(text(*converted, "SELECT group_concat(ID || ' ' || CName, ', ') FROM [LookUp:CoordSys]"),
                  "5 UTM55, 9 Ballarat local, 12 *AMG54, 13 UTM55")
            << "the counter keeps the file's IDs, which the locations refer to";
        EXPECT_FALSE(converted->has_table("Version"));
    }

    Opened opened;
    db::open_database_file(opened.session, opened.host, opened.shell, db::OpenMode::survey, target);
    ASSERT_EQ(opened.session.open_status, 0) << testing::PrintToString(opened.host.messages);
    ASSERT_TRUE(opened.session.database_open);
    EXPECT_EQ(opened.recalculations, 1);
    auto& database = *opened.session.database;
    EXPECT_EQ(text(database, "SELECT Count(*) FROM [LookUp:CoordParam]"), "3");
    EXPECT_EQ(text(database, "SELECT QuoravelVersion FROM Version"), opened.session.program_version);
    const std::string utm = text(database, "SELECT ID FROM [LookUp:CoordSys] WHERE CoordSystemName = 'UTM55'");
    EXPECT_EQ(text(database, "SELECT CoordinateSystem FROM [D:Location] WHERE QuadVal_XY = 'C'"), utm);
    EXPECT_EQ(db::Relations(database).count(), 7) << "the upgrade adds the relations the structure needs";
    EXPECT_EQ(opened.shell.screens.back(), 1);
}

// The whole path of opening: an Access file is recognised, the converted file's name is asked
// with "NAME (converted).mdb" offered, the conversion runs, and the converted file is opened.
TEST(OlderSurveyConversion, OpeningAnAccessFileConvertsItAndOpensTheConvertedFile)
{
    OlderSurvey older;
    const auto& folder = older.fixture.folder();
    const std::string access = folder.file("Field survey.mdb");
    fs::copy_file(std::string(QUORAVEL_FIXTURES_DIR) + "/access/DateTestDatabase.mdb", access);
    const std::string before = contents(access);
    Opened opened;
    std::string converted_source;
    opened.session.convert_access = [&](const std::string& source, const std::string& target, core::Host& host) {
        converted_source = source;
        convert::ConversionSummary summary;
        return older.convert_into(target, host, summary);
    };
    const std::string offered = folder.file("Field survey (converted).mdb");
    opened.shell.answer_file(offered);
    db::open_database_file(opened.session, opened.host, opened.shell, db::OpenMode::survey, access);
    ASSERT_EQ(opened.session.open_status, 0) << testing::PrintToString(opened.host.messages);
    EXPECT_EQ(opened.shell.dialog_titles, (std::vector<std::string> {db::converted_file_title}));
    EXPECT_EQ(opened.shell.dialog_defaults, (std::vector<std::string> {offered}));
    EXPECT_EQ(converted_source, access);
    EXPECT_EQ(opened.session.database_name, offered);
    EXPECT_EQ(opened.shell.recent, (std::vector<std::string> {offered}));
    EXPECT_TRUE(contents(access) == before) << "the original is never written";
    EXPECT_FALSE(fs::exists(folder.file("Field survey.bak"))) << "the original is not backed up: it is not opened";
    EXPECT_TRUE(fs::exists(folder.file("Field survey (converted).bak")));
}

TEST(OlderSurveyConversion, CancellingTheNameOfTheConvertedFileOpensNothing)
{
    testing_support::TempDir folder;
    const std::string access = folder.file("survey.accdb");
    fs::copy_file(std::string(QUORAVEL_FIXTURES_DIR) + "/access/ASampleDatabase.accdb", access);
    Opened opened;
    bool converted = false;
    opened.session.convert_access = [&](const std::string&, const std::string&, core::Host&) {
        converted = true;
        return 0;
    };
    opened.shell.answer_file(std::nullopt);
    const int result = db::open_database_file(opened.session, opened.host, opened.shell, db::OpenMode::survey, access);
    EXPECT_EQ(opened.session.open_status, -999);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(converted);
    EXPECT_TRUE(opened.host.messages.empty()) << testing::PrintToString(opened.host.messages);
    EXPECT_FALSE(opened.session.database_open);
    EXPECT_EQ(opened.shell.dialog_defaults, (std::vector<std::string> {folder.file("survey (converted).mdb")}));
}

// Names the converted file may not take, each refused with its message before anything runs.
TEST(OlderSurveyConversion, TheConvertedFileNameIsCheckedBeforeTheConversionRuns)
{
    testing_support::TempDir folder;
    const std::string access = folder.file("survey.mdb");
    fs::copy_file(std::string(QUORAVEL_FIXTURES_DIR) + "/access/DateTestDatabase.mdb", access);
    const std::string open_elsewhere = folder.file("open elsewhere.mdb");
    std::ofstream(open_elsewhere) << "a database another window has open";
    db::FileLock other_window;
    ASSERT_TRUE(other_window.try_lock(open_elsewhere));
    const std::pair<std::string, std::string> rows[] = {
        {folder.file("copy.dat"), "Database file  name extension must be MDB"},
        {access, "The selected file name is identical to the original one, please select another file"},
        {open_elsewhere,
         "The database " + open_elsewhere +
             " is already open in another Quoravel window; it can be open in one window only."},
    };
    for (const auto& [name, message] : rows) {
        SCOPED_TRACE(name);
        Opened opened;
        opened.session.convert_access = [](const std::string&, const std::string&, core::Host&) {
            ADD_FAILURE() << "the conversion must not run";
            return 0;
        };
        opened.shell.answer_file(name);
        db::open_database_file(opened.session, opened.host, opened.shell, db::OpenMode::survey, access);
        EXPECT_EQ(opened.session.open_status, -14);
        EXPECT_EQ(opened.host.messages, (std::vector<std::string> {message}));
    }
    EXPECT_EQ(contents(open_elsewhere), "a database another window has open");
    Opened without;
    db::open_database_file(without.session, without.host, without.shell, db::OpenMode::survey, access);
    EXPECT_EQ(without.host.messages,
              (std::vector<std::string> {"Access databases cannot be converted by this version of the program."}));
}

} // namespace

namespace {

// A field-logger Access file chosen for the upload goes through the same conversion, and the
// field database's name becomes the converted copy's, on which the upload then works.
TEST(OlderSurveyConversion, AFieldLoggerAccessFileIsConvertedTheSameWay)
{
    testing_support::TempDir folder;
    const std::string access = folder.file("logger.mdb");
    fs::copy_file(std::string(QUORAVEL_FIXTURES_DIR) + "/access/DateTestDatabase.mdb", access);
    Opened opened;
    std::string written;
    opened.session.convert_access = [&](const std::string&, const std::string& target, core::Host&) {
        written = target;
        std::ofstream(target) << "converted";
        return 0;
    };
    const std::string offered = folder.file("logger (converted).mdb");
    opened.shell.answer_file(offered);
    db::open_database_file(opened.session, opened.host, opened.shell, db::OpenMode::field, access);
    EXPECT_EQ(opened.shell.dialog_defaults, (std::vector<std::string> {offered}));
    EXPECT_EQ(written, offered);
    EXPECT_EQ(opened.session.field_database_name, offered);
    EXPECT_TRUE(opened.session.database_name.empty()) << "the survey database's name is not touched";
}

} // namespace
