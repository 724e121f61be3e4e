// An open sample survey database beside a sample field database, for the field tests: the
// session with its kept recordsets and name lists, the reference tables, a scripted host, an
// in-memory upload view and a fixed clock; helpers to write field rows and to read both files
// back table by table.
#pragma once

#include "core/clock.h"
#include "core/dates.h"
#include "db/engine/database.h"
#include "db/engine/recordset.h"
#include "db/session.h"
#include "field/field.h"
#include "support/fake_host.h"
#include "support/reference_tables.h"
#include "support/survey_fixture.h"
#include "support/temp_dir.h"

#include <map>
#include <string>
#include <vector>

namespace field_testing {

// The sample field database: lookup rows under other IDs than the survey's (coordinate system
// 7, country 4, map 3, licence 5, operator 2, source 9, base station 6, meter 3 = serial 417),
// and the files FIELD01 (base -1, stations 201 and 202, base -1) and FIELD02 (station 203 at
// station 201's position, base -1).
void write_sample_field_database(const std::string& path);

// Every row of every table of a database, as text, for "nothing changed" checks.
std::map<std::string, std::vector<std::string>> dump_tables(db::Database& database);
std::map<std::string, std::vector<std::string>> dump_file(const std::string& path);

struct FieldFixture
{
    explicit FieldFixture(bool sample_field_rows = true);
    ~FieldFixture();

    // Opens the field database with open_brackfell; fails the test unless it opened.
    void open_field();
    // The context of an action on the files of the field database (or those given).
    field::FieldContext context();

    db::Database& survey() { return *session.database; }
    db::Database& field_database() { return *link.database; }
    double number(db::Database& database, const std::string& sql);
    long long count(db::Database& database, const std::string& from_where);

    testing_support::SurveyFixture survey_file;
    testing_support::ReferenceTables tables;
    testing_support::TempDir folder;
    std::string field_path;
    db::Session session;
    field::FieldLink link;
    testing_support::FakeHost host;
    field::TextUploadView view;
    // 2024-05-20 14:30, "today" of the upload.
    core::FixedClock clock {core::make_day_number({2024, 5, 20}, {14, 30, 0, 0})};
    std::vector<std::string> files;
};

} // namespace field_testing
