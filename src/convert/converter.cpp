// The conversion, table by table: the table is created without its indexes, its rows go in
// through one prepared insert inside one transaction, then its indexes are built (cheaper
// after the load than during it). Relations come last, once every table holds its rows.
#include "convert/converter.h"

#include "db/engine/database.h"
#include "db/engine/error.h"
#include "db/engine/file_lock.h"
#include "db/engine/names.h"
#include "db/engine/query.h"
#include "db/engine/sql_translator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <unistd.h>

namespace convert {
namespace fs = std::filesystem;

namespace {

// One mapping row per source type: the field type written, whether it becomes auto-increment, and
// the reason the field is left out when not_converted is set.
struct TypeRow
{
    SourceType source;
    db::FieldType target;
    bool auto_increment;
    const char* not_converted; // the reason a field of this type is left out, or nullptr
};

// Whole numbers of every width become 32-bit integers, every fraction a double (Single keeps
// its single precision), a GUID its text in braces.
constexpr TypeRow type_rows[] = {
    {SourceType::yes_no, db::FieldType::yes_no, false, nullptr},
    {SourceType::byte, db::FieldType::integer, false, nullptr},
    {SourceType::integer, db::FieldType::integer, false, nullptr},
    {SourceType::long_integer, db::FieldType::integer, false, nullptr},
    {SourceType::counter, db::FieldType::integer, true, nullptr},
    {SourceType::currency, db::FieldType::real, false, nullptr},
    {SourceType::single, db::FieldType::single, false, nullptr},
    {SourceType::real, db::FieldType::real, false, nullptr},
    {SourceType::date_time, db::FieldType::date, false, nullptr},
    {SourceType::text, db::FieldType::text, false, nullptr},
    {SourceType::memo, db::FieldType::memo, false, nullptr},
    {SourceType::replication_id, db::FieldType::text, false, nullptr},
    {SourceType::decimal, db::FieldType::real, false, nullptr},
    {SourceType::binary, db::FieldType::memo, false, "binary data"},
    {SourceType::ole_object, db::FieldType::memo, false, "OLE object"},
    {SourceType::attachment, db::FieldType::memo, false, "attachment or multi-valued field"},
};

// The text size given to fields converted from replication IDs.
constexpr int guid_text_size = 38;

// A linear search whose result is dereferenced without an end check, so every SourceType passed in
// must have a row in type_rows.
const TypeRow& type_row(SourceType type)
{
    return *std::find_if(std::begin(type_rows), std::end(type_rows),
                         [&](const TypeRow& row) { return row.source == type; });
}

// Lower-cases byte by byte; each char passes through unsigned char first so that std::tolower gets
// a value it accepts.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips spaces and tabs from both ends: "  =Yes\t" gives "=Yes", and all-blank text gives an
// empty string.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// True only when strtod consumes the whole text and the value is finite: "12.5" and "-1" pass,
// while "12 kg", "inf" and "" do not.
bool is_plain_number(const std::string& text)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// The default as the structure interface takes it, or nothing when it is an expression (Now(),
// Date(), a calculation): only plain values are carried, never text that would become SQL.
std::optional<std::string> plain_default(const std::string& access_default, db::FieldType type)
{
    // One leading '=' is dropped and the rest is trimmed again, so "= 0" becomes "0".
    std::string value = trimmed(access_default);
    if (!value.empty() && value.front() == '=')
        value = trimmed(value.substr(1));
    // A blank default gives an empty string rather than nothing, so the field is written with an
    // empty default and no reason is recorded.
    if (value.empty())
        return std::string();
    switch (type) {
    case db::FieldType::yes_no: {
        // Words match case-insensitively: "TRUE", "-1" and "On" give "Yes", "0" and "Off" give
        // "No", and any other word gives nothing.
        const std::string word = lower(value);
        if (word == "yes" || word == "true" || word == "-1" || word == "on")
            return std::string("Yes");
        if (word == "no" || word == "false" || word == "0" || word == "off")
            return std::string("No");
        return std::nullopt;
    }
    case db::FieldType::text:
    case db::FieldType::memo:
        // Only one quoted literal with no quote inside is kept, quotes and all: "\"abc\"" passes,
        // while "\"a\" & \"b\"" fails because find hits an inner quote before the last character.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"' && value.find('"', 1) == value.size() - 1)
            return value;
        return std::nullopt;
    case db::FieldType::date:
        // Date defaults are never carried over.
        return std::nullopt;
    default:
        // The numeric types keep the text, as written, only when it is a plain number.
        return is_plain_number(value) ? std::optional<std::string>(value) : std::nullopt;
    }
}

// A converted table: the definition written and, for each of its fields, the position of the
// source value (fields that are not converted are left out).
struct TablePlan
{
    db::TableDef definition;
    // source_positions[i] is the index in the source row of definition.fields[i]; plan_table
    // always grows the two vectors together.
    std::vector<std::size_t> source_positions;
};

TablePlan plan_table(const SourceTable& table, ConversionSummary& summary)
{
    // A field can be kept and still be listed as skipped: target_field sets a reason when only its
    // default is left out, as for a date field whose default is Now().
    TablePlan plan;
    plan.definition.name = table.name;
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        std::string reason;
        const auto field = target_field(table.fields[i], reason);
        if (!reason.empty())
            summary.skipped.push_back(fmt::format("field {}.{} ({})", table.name, table.fields[i].name, reason));
        if (!field)
            continue;
        plan.definition.fields.push_back(*field);
        plan.source_positions.push_back(i);
    }
    return plan;
}

// Names are bracketed and parameters are numbered from 1 in field order, so a two-field table gets
// VALUES (?1, ?2).
std::string insert_sql(const db::TableDef& table)
{
    std::string names;
    std::string places;
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        names += (i == 0 ? "" : ", ") + db::bracket_name(table.fields[i].name);
        places += fmt::format("{}?{}", i == 0 ? "" : ", ", i + 1);
    }
    return "INSERT INTO " + db::bracket_name(table.name) + " (" + names + ") VALUES (" + places + ")";
}

long long copy_rows(db::Database& database, Source& source, const SourceTable& table, const TablePlan& plan,
                    core::ProgressMeter& meter, long long& done)
{
    auto reader = source.rows(table);
    // All rows of the table go in under one bulk transaction, through one prepared insert that is
    // reused for every row.
    db::BulkTransaction transaction(database);
    db::Query insert(database, insert_sql(plan.definition));
    std::vector<db::Value> row;
    long long rows = 0;
    while (reader->next(row)) {
        // Each source row must have one value per source field, converted or not, because values
        // are picked by source position.
        if (row.size() != table.fields.size())
            throw SourceError(fmt::format("A row of the table {} has {} values for {} fields.", table.name, row.size(),
                                          table.fields.size()));
        for (std::size_t i = 0; i < plan.source_positions.size(); ++i)
            insert.bind(static_cast<int>(i + 1),
                        row[plan.source_positions[i]].converted_to(plan.definition.fields[i].type));
        insert.execute();
        ++rows;
        // done is shared across the tables, so the meter shows progress against the row total of
        // all of them.
        meter.step(++done);
    }
    // The commit comes before the count check, so a short read still throws after its rows have
    // been committed.
    transaction.commit();
    if (rows != table.row_count)
        throw SourceError(fmt::format("The table {} holds {} rows, but only {} could be read: the file is damaged or "
                                      "incomplete.",
                                      table.name, table.row_count, rows));
    return rows;
}

bool has_field(const db::TableDef& table, const std::string& name)
{
    return table.field(name) != nullptr;
}

// Indexes are added after the rows; an index with no fields, or with any field that was not
// converted, is skipped and noted, and a primary index is also written as unique.
void add_indexes(db::Database& database, const SourceTable& table, const TablePlan& plan, ConversionSummary& summary)
{
    db::TableDefs tables(database);
    for (const auto& index : table.indexes) {
        const bool complete = !index.fields.empty() &&
            std::all_of(index.fields.begin(), index.fields.end(),
                        [&](const std::string& field) { return has_field(plan.definition, field); });
        if (!complete) {
            summary.skipped.push_back(
                fmt::format("index {}.{} (on a field that is not converted)", table.name, index.name));
            continue;
        }
        tables.append_index(table.name, {index.name, index.fields, index.unique || index.primary, index.primary});
    }
}

// Finds a converted table by name, ignoring case through db::lower_case; nullptr when the table
// was skipped or is absent.
const db::TableDef* converted(const std::vector<TablePlan>& plans, const std::string& name)
{
    for (const auto& plan : plans)
        if (db::lower_case(plan.definition.name) == db::lower_case(name))
            return &plan.definition;
    return nullptr;
}

void add_relations(db::Database& database, const Source& source, const std::vector<TablePlan>& plans,
                   ConversionSummary& summary)
{
    db::Relations relations(database);
    // Only an enforced relation on one field each side, between converted tables and fields, is
    // kept; the first failing test becomes its reason, an engine error on append is noted as a
    // reason rather than ending the conversion, and update cascade is the only flag carried.
    for (const auto& relation : source.relations()) {
        const auto* primary = converted(plans, relation.table);
        const auto* foreign = converted(plans, relation.foreign_table);
        std::string reason;
        if (!relation.enforced)
            reason = "referential integrity not enforced";
        else if (relation.fields.size() != 1 || relation.foreign_fields.size() != 1)
            reason = "more than one field";
        else if (!primary || !foreign || !has_field(*primary, relation.fields[0]) ||
                 !has_field(*foreign, relation.foreign_fields[0]))
            reason = "a table or field that is not converted";
        if (reason.empty()) {
            try {
                relations.append({relation.name, relation.table, relation.fields[0], relation.foreign_table,
                                  relation.foreign_fields[0],
                                  relation.update_cascade ? db::relation_update_cascade : 0});
            } catch (const db::Error& error) {
                reason = error.description();
            }
        }
        if (!reason.empty())
            summary.skipped.push_back(fmt::format("relation {} ({})", relation.name, reason));
    }
}

// Removes the file and its -journal companion, ignoring errors such as a missing file, so it can
// run in the catch handlers and before a fresh start.
void remove_file(const std::string& path) noexcept
{
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(path + "-journal", ignored);
}

// Forces the finished file to the disk before it takes the target's name.
void sync_file(const std::string& path)
{
    // Failing to open and failing to fsync both count as not synced; the descriptor is closed
    // either way before the error is thrown.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    if (!synced)
        throw db::Error("The converted database " + path + " could not be written to the disk.");
}

void write_database(Source& source, const std::string& path, core::Host& host, ConversionSummary& summary,
                    db::FileLock& lock)
{
    // Creates and locks the file, turns synchronous writes off, converts each table in source
    // order, then adds the relations and notes the objects it does not convert once every table is
    // done.
    auto database = db::Database::create(path);
    // Locked as the program's temporary files are, so that no other run takes it for a leftover.
    lock.try_lock(path);
    // The file is new and takes its name only when complete: its steps need not each reach the
    // disk (one sync at the end instead of one per table, index and relation).
    database->execute_native("PRAGMA synchronous = OFF");
    long long total = 0;
    // The total counts the rows of every source table, including tables later skipped for having
    // no convertible field.
    for (const auto& table : source.tables())
        total += table.row_count;
    core::ProgressMeter meter(host, total);
    long long done = 0;
    std::vector<TablePlan> plans;
    for (const auto& table : source.tables()) {
        host.set_status("Converting the table " + table.name);
        host.pump();
        TablePlan plan = plan_table(table, summary);
        // A table with no convertible field is not created at all, so its relations later find no
        // converted table.
        if (plan.definition.fields.empty()) {
            summary.skipped.push_back("table " + table.name + " (no field that can be converted)");
            continue;
        }
        // The table is created from the plan without indexes, which add_indexes builds once its
        // rows are in.
        db::TableDefs(*database).append(plan.definition);
        const long long rows = copy_rows(*database, source, table, plan, meter, done);
        add_indexes(*database, table, plan, summary);
        summary.tables.push_back({table.name, rows});
        plans.push_back(std::move(plan));
    }
    host.set_status("Converting the relations");
    host.pump();
    add_relations(*database, source, plans, summary);
    for (const auto& object : source.other_objects())
        summary.skipped.push_back(object);
    database->close();
}

} // namespace

std::optional<db::FieldDef> target_field(const SourceField& field, std::string& reason)
{
    const TypeRow& row = type_row(field.type);
    if (row.not_converted) {
        reason = row.not_converted;
        return std::nullopt;
    }
    db::FieldDef target;
    target.name = field.name;
    target.type = row.target;
    target.auto_increment = row.auto_increment;
    target.size = field.type == SourceType::replication_id ? guid_text_size
                                                           : (row.target == db::FieldType::text ? field.size : 0);
    target.required = field.required && !row.auto_increment;
    target.allow_zero_length = field.allow_zero_length || row.target != db::FieldType::text;
    if (!row.auto_increment) {
        if (const auto value = plain_default(field.default_value, row.target))
            target.default_value = *value;
        else
            reason = "default value " + field.default_value + " left out";
    }
    return target;
}

int convert_database(Source& source, const std::string& target, core::Host& host, ConversionSummary& summary)
{
    // Beside the target, so that the finished file takes its name by a rename.
    const std::string temporary = target + db::temp_file_mark + std::to_string(::getpid());
    // Leftover temporaries of earlier runs for this target are cleared first, then any file under
    // this run's exact temporary name.
    db::remove_abandoned_temp_files(target + db::temp_file_mark);
    remove_file(temporary);
    // The lock lives until the function returns, so the temporary stays locked while it is
    // written, synced and renamed or removed.
    db::FileLock lock;
    try {
        write_database(source, temporary, host, summary, lock);
        sync_file(temporary);
        std::error_code error;
        // The rename happens only after the sync, so the target name either keeps its old file or
        // receives the complete one.
        fs::rename(temporary, target, error);
        if (error)
            throw db::Error("The converted database could not be given the name " + target + ": " + error.message());
        // The folder is synced as well so that the rename itself reaches the disk.
        db::sync_folder_of(target);
    } catch (const db::Error& error) {
        // Both handlers remove the temporary, show the error and return -1 with the status back at
        // Ready.
        remove_file(temporary);
        host.message("An error occurred while converting the Access database : " + error.description());
        host.set_status("Ready");
        return -1;
    } catch (const std::exception& error) {
        remove_file(temporary);
        host.message(std::string("An error occurred while converting the Access database : ") + error.what());
        host.set_status("Ready");
        return -1;
    }
    host.set_status("Ready");
    return 0;
}

std::string summary_text(const std::string& source_path, const std::string& target_path,
                         const ConversionSummary& summary)
{
    // Totals the rows of the converted tables: tables of 10 and 5 rows give "2 tables, 15 rows:";
    // the Not converted section appears only when something was skipped.
    long long rows = 0;
    for (const auto& table : summary.tables)
        rows += table.rows;
    std::string text = fmt::format("The Access database {} has been converted into {}.\n\n{} tables, {} rows:\n",
                                   source_path, target_path, summary.tables.size(), rows);
    for (const auto& table : summary.tables)
        text += fmt::format("    {}: {} rows\n", table.name, table.rows);
    if (!summary.skipped.empty()) {
        text += "\nNot converted:\n";
        for (const auto& item : summary.skipped)
            text += "    " + item + "\n";
    }
    return text;
}

} // namespace convert
