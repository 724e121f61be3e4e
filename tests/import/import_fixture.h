// An open sample survey database for the import tests: the session with its kept recordsets
// and name lists, the survey database in the workspace, the reference tables, a fixed clock,
// a scripted host and an in-memory import log; plus helpers to place fixture files.
#pragma once

#include "core/dates.h"
#include "db/engine/recordset.h"
#include "db/session.h"
#include "derived/derived_check.h"
#include "import/reduced_data.h"
#include "support/fake_host.h"
#include "support/reference_tables.h"
#include "support/survey_fixture.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace import_testing {

inline std::string fixture_text(const std::string& name)
{
    std::ifstream file(std::string(QUORAVEL_IMPORT_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct OpenSurvey
{
    OpenSurvey()
    {
        session.database = db::Database::open(fixture.path());
        session.database_open = true;
        session.workspace.add(*session.database);
        session.tables.open_all(*session.database, session.open_status);
        db::load_lookup_names(*session.database, session.tables.by_table_name(), session.names);
    }
    ~OpenSurvey() { session.tables.close_all(); }

    db::Database& database() { return *session.database; }
    double number(const std::string& sql)
    {
        auto rows = database().open_recordset(sql, db::RecordsetType::snapshot);
        return rows->eof() ? -1e300 : rows->value(0).as_double();
    }
    long long count(const std::string& from_where)
    {
        return static_cast<long long>(number("SELECT COUNT(*) FROM " + from_where));
    }

    // The fields whose stored derived values differ from what their inputs give, with how many
    // ("[D:Location].Longitude 3"). The sample survey's hand-made positions are not those of
    // their grid coordinates, so a test checks that each entry after its work was there before.
    std::vector<std::string> stale_derived_values()
    {
        std::vector<std::string> stale;
        for (const auto& field : derived::check_derived_values(database(), tables.connection, host).stale)
            stale.push_back(field.table + "." + field.field + " " + std::to_string(field.count));
        return stale;
    }

    // Copies a fixture file into the import folder (under another name when given).
    void copy_fixture(const std::string& name, const std::string& as = {})
    {
        write(as.empty() ? name : as, fixture_text(name));
    }
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder.file(name), std::ios::binary) << text;
    }

    int run(const std::vector<std::string>& names, int coordinate_system = 1)
    {
        import::ImportContext context {session, tables.connection, host, log, clock};
        import::ImportSelections selections;
        selections.source = 1;
        selections.country = 2;
        selections.map = 1;
        selections.coordinate_system = coordinate_system;
        selections.operator_id = 1;
        return import::import_reduced_data(context, selections, {folder.path().string(), names});
    }

    testing_support::SurveyFixture fixture;
    testing_support::ReferenceTables tables;
    testing_support::TempDir folder;
    db::Session session;
    testing_support::FakeHost host;
    import::TextImportLog log;
    // 2024-05-20 14:30, "today" of the import.
    core::FixedClock clock {core::make_day_number({2024, 5, 20}, {14, 30, 0, 0})};
};

} // namespace import_testing
