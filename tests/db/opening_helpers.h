// Helpers of the opening tests: a file's bytes, counts and a dump of every row of a database
// file, the sample survey database under a chosen name, and free pages for a compaction.
#pragma once

#include "db/engine/database.h"
#include "db/engine/recordset.h"
#include "support/survey_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace opening_helpers {

inline std::string contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline int count(db::Database& database, const std::string& sql)
{
    return database.open_recordset(sql, db::RecordsetType::snapshot)->value(0).as_int();
}

inline int count_in(const std::string& path, const std::string& sql)
{
    auto database = db::Database::open(path);
    return count(*database, sql);
}

// Every row of every table, as text: equal dumps mean no row was lost or changed. Opening
// the file rolls back a hot journal first.
inline std::string dump(const std::string& path)
{
    auto database = db::Database::open(path);
    std::string text;
    for (const auto& table : database->table_names()) {
        text += "#" + table + "\n";
        auto rows =
            database->open_recordset("SELECT * FROM [" + table + "] ORDER BY rowid", db::RecordsetType::snapshot);
        for (; !rows->eof(); rows->move_next()) {
            for (int i = 0; i < rows->field_count(); ++i)
                text += rows->value(i).as_text() + "|";
            text += "\n";
        }
    }
    return text;
}

// The fixture's database, closed, as `name` in its folder.
inline std::string survey_file(testing_support::SurveyFixture& fixture, const std::string& name = "survey.mdb")
{
    fixture.database().close();
    const std::string path = fixture.folder().file(name);
    if (path != fixture.path())
        std::filesystem::rename(fixture.path(), path);
    return path;
}

// Adds a table of `rows` rows of about 1 kB and deletes all but the first `kept` of them, so
// that whole pages become free for a compaction.
inline void add_free_pages(db::Database& database, int rows, int kept)
{
    database.execute_native("CREATE TABLE Filler (Data BLOB)");
    database.execute_native("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(rows) + ") INSERT INTO Filler SELECT randomblob(1000) FROM n");
    database.execute_native("DELETE FROM Filler WHERE rowid > " + std::to_string(kept));
}

} // namespace opening_helpers
