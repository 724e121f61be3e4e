// The upload screen's lists, read from the open field database.
#include "field/file_list.h"

#include "core/dates.h"
#include "core/number_format.h"
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"

namespace field {
namespace {

// The shared condition of the per-file queries below. The name is passed through db::quote_text
// rather than pasted in, so every query matches the same FileName the list shows.
std::string file_condition(const std::string& file_name)
{
    return "FileName=" + db::quote_text(file_name);
}

// A null field gives an empty cell rather than a formatted zero, so the grids show missing values
// as blanks.
std::string number_or_empty(const db::Value& value, std::string_view pattern)
{
    return value.is_null() ? std::string() : core::format_number(value.as_double(), pattern);
}

std::string date_or_empty(const db::Value& value, std::string_view pattern)
{
    return value.is_null() ? std::string() : core::format_date(value.as_date(), pattern);
}

// `where` is pasted between the table name and ORDER BY, so it is either empty or begins with a
// space. Because the rows arrive sorted, comparing with the last kept name is enough to drop a
// repeat: DISTINCT gives a null and an empty name as two rows, and both become the empty text
// here.
std::vector<std::string> file_names(db::Database& database, const std::string& where)
{
    std::vector<std::string> names;
    auto rows = database.open_recordset("SELECT DISTINCT FileName FROM Readings" + where + " ORDER BY FileName",
                                        db::RecordsetType::snapshot);
    for (; !rows->eof(); rows->move_next()) {
        std::string name = rows->value(0).is_null() ? std::string() : rows->value(0).as_text();
        if (names.empty() || names.back() != name) // a null and an empty name are one
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace

// rows_affected is read right after execute, so no other statement may run on `database` between
// the two calls.
long long purge_incomplete_readings(db::Database& database)
{
    database.execute(std::string("DELETE * FROM Readings WHERE ") + incomplete_reading_sql);
    return database.rows_affected();
}

// For a count of 3 this gives "3 incomplete readings ... Brackfell database" followed by "\r\n",
// which ends the report box's line.
std::string incomplete_readings_removed(long long count)
{
    return core::integer_text(count) +
        " incomplete readings (without an X coordinate or a reading) were removed from the Brackfell database\r\n";
}

// Incomplete readings are left out, so they neither split a block nor form one. A null station
// counts as a field station and ends a run. Stations 9999, 0, 12 in time order give true at the
// second row; 9999, 5, -1 give false.
bool has_base_block(db::Database& database, const std::string& file_name)
{
    auto rows = database.open_recordset("SELECT Station FROM Readings WHERE FileName=" + db::quote_text(file_name) +
                                            " AND NOT " + incomplete_reading_sql + " ORDER BY Time",
                                        db::RecordsetType::snapshot);
    bool previous_base = false;
    for (; !rows->eof(); rows->move_next()) {
        const bool base =
            !rows->value(0).is_null() && (rows->value(0).as_int() <= 0 || rows->value(0).as_int() == 9999);
        if (base && previous_base)
            return true;
        previous_base = base;
    }
    return false;
}

// Incomplete readings are included here, unlike upload_file_names.
std::vector<std::string> field_file_names(db::Database& database)
{
    return file_names(database, "");
}

// A file whose readings are all incomplete is not listed.
std::vector<std::string> upload_file_names(db::Database& database)
{
    return file_names(database, std::string(" WHERE NOT ") + incomplete_reading_sql);
}

// Cells by index: 0 name, 1 count, 2 serial number, 3 meter date, 4 operator, 5 meter Updated.
// Each block below closes its recordset before the next query opens.
FileRow file_grid_row(db::Database& database, const std::string& file_name)
{
    FileRow row;
    row[0] = file_name;
    {
        auto count =
            database.open_recordset("SELECT Count(FileName) as Num FROM Readings WHERE " + file_condition(file_name),
                                    db::RecordsetType::snapshot);
        // An empty result gives the count 0.
        row[1] = core::integer_text(count->eof() ? 0 : count->value("Num").as_int());
    }
    {
        auto meter = database.open_recordset("SELECT [M:Valid].* FROM [M:Valid] INNER JOIN Readings ON "
                                             "[M:Valid].MeterID=Readings.MeterID WHERE Readings." +
                                                 file_condition(file_name),
                                             db::RecordsetType::snapshot);
        // Only the first joined row is read, so a file whose readings name several meters shows
        // one of them.
        if (!meter->eof()) {
            row[2] = number_or_empty(meter->value("SerialNo"), "0");
            row[3] = date_or_empty(meter->value("Date"), "Short Date");
            row[5] = date_or_empty(meter->value("Updated"), "Short Date");
        }
    }
    auto operators = database.open_recordset(
        "SELECT DISTINCT Operator FROM Readings WHERE " + file_condition(file_name), db::RecordsetType::snapshot);
    // Only the first distinct operator is looked up; a null operator leaves the cell empty.
    if (!operators->eof() && !operators->value(0).is_null()) {
        auto name = database.open_recordset("SELECT * FROM [LookUp:Operators] WHERE ID= " +
                                                core::integer_text(operators->value(0).as_int()),
                                            db::RecordsetType::snapshot);
        if (!name->eof() && !name->value("Operator").is_null())
            row[4] = name->value("Operator").as_text();
    }
    return row;
}

std::vector<ReadingRow> file_readings(db::Database& database, const std::string& file_name)
{
    std::vector<ReadingRow> rows;
    auto readings = database.open_recordset(
        "SELECT * FROM Readings WHERE " + file_condition(file_name) + " ORDER BY Time", db::RecordsetType::snapshot);
    // Field positions are looked up once, so each row is read by index.
    const int station = readings->field_index("Station");
    const int time = readings->field_index("Time");
    const int x = readings->field_index("XCoord");
    const int y = readings->field_index("YCoord");
    const int elev = readings->field_index("Elev");
    const int grav = readings->field_index("Grav");
    const int sd = readings->field_index("SD");
    for (; !readings->eof(); readings->move_next()) {
        rows.push_back({number_or_empty(readings->value(station), "0"),
                        date_or_empty(readings->value(time), "Short Time"), number_or_empty(readings->value(x), "0.0"),
                        number_or_empty(readings->value(y), "0.0"), number_or_empty(readings->value(elev), "0.0"),
                        number_or_empty(readings->value(grav), "0.000"),
                        number_or_empty(readings->value(sd), "0.000")});
    }
    return rows;
}

// With no open field database, the content is empty and nothing is purged. The purge runs before
// the listing, so a file left with no readings drops out of the grid. The report is shown only
// when something was removed.
UploadScreenContent fill_upload_screen(FieldContext& context)
{
    UploadScreenContent content;
    if (!context.link.is_open())
        return content;
    auto& database = *context.link.database;
    content.purged = purge_incomplete_readings(database);
    if (content.purged > 0) {
        context.view.append_report(incomplete_readings_removed(content.purged));
        context.view.show_report();
    }
    for (const std::string& name : field_file_names(database))
        content.files.push_back(file_grid_row(database, name));
    return content;
}

} // namespace field
