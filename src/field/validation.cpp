// Upload validation: the meters, the coordinate systems and the readings of the listed files.
#include "field/validation.h"

#include "core/number_format.h"
#include "db/engine/error.h"
#include "db/engine/recordset.h"
#include "db/engine/sql_translator.h"
#include "db/kept_recordsets.h"

#include <unordered_set>

namespace field {
namespace {

// Every report line ends with this pair, and a faulty reading's block is followed by one more, so
// readings are separated by a blank line.
constexpr const char* crlf = "\r\n";
// Half a millisecond, in days: the window around a stored date value.
constexpr double half_millisecond = 0.5 / 86400000.0;

// Fields every reading needs, with the report line of a null one (the upload writes each).
struct RequiredField
{
    const char* field;
    const char* message;
};
// Every entry is checked for each reading, so a reading with several missing values gets one line
// per field, each message followed by the reading's number.
constexpr RequiredField required_fields[] = {
    {"FileName", "The file name is null for reading "},
    {"Station", "The Station number is null for reading "},
    {"Time", "The Time is null for reading "},
    {"XCoord", "The X coordinate is null for reading "},
    {"YCoord", "The Y coordinate is null for reading "},
    {"Elev", "The elevation is null for reading "},
    {"Grav", "The gravity value is null for reading "},
    {"SD", "The SD value is null for reading "},
    {"TideC", "The TideC value is null for reading "},
    {"AbsG", "The AbsG value is null for reading "},
    {"FreeAir", "The FreeAir value is null for reading "},
    {"Date", "The Date is null for reading "},
    {"LineNumber", "The line number is null for reading "},
    {"GridNumber", "The grid number is null for reading "},
    {"CoordSystem", "The coordinate system ID is null for reading "},
};

// IDs a reading carries into a field-database table; each must name a row of it.
struct ReferencedTable
{
    const char* field;
    const char* label;
    const char* sql; // the IDs of the table
};
// Entry i of this table and known_[i] belong together: run fills known_[i] from the query of entry
// i, and check_reading looks the reading's field up in that set.
constexpr ReferencedTable referenced_tables[] = {
    {"MeterID", "meter", "SELECT MeterID FROM [M:Valid]"},
    {"BaseStation", "base station", "SELECT ID FROM [D:BaseStations]"},
    {"Country", "country", "SELECT ID FROM [Lookup:Country]"},
    {"Map", "map", "SELECT ID FROM [LookUp:Maps]"},
    {"Licence", "licence", "SELECT ID FROM [LookUp:Licences]"},
    {"Source", "source", "SELECT ID FROM [LookUp:Sources]"},
    {"Operator", "operator", "SELECT ID FROM [LookUp:Operators]"},
};
constexpr size_t referenced_count = std::size(referenced_tables);

// The readings of no file: the upload could not name the file they belong to.
constexpr const char* unnamed_sql = "(FileName IS Null OR FileName = '')";

// An empty text is no more a value than a null.
bool absent(const db::Value& value)
{
    // A numeric zero is still a value here; only null, or text of length zero, counts as absent.
    return value.is_null() || (value.kind() == db::ValueKind::text && value.as_text().empty());
}

// Collects the first column of each row as an integer; null rows are skipped, so a null ID in a
// reading can never match a known ID and is reported separately.
std::unordered_set<long long> ids_of(db::Database& database, const char* sql)
{
    std::unordered_set<long long> ids;
    auto rows = database.open_recordset(sql, db::RecordsetType::snapshot);
    for (; !rows->eof(); rows->move_next())
        if (!rows->value(0).is_null())
            ids.insert(rows->value(0).as_int());
    return ids;
}

// One object serves one run: status_ starts at 0 and any failed check sets it to -1, but the
// checks go on so that the report lists every problem found.
class Validation
{
public:
    // Dereferences the link's database, so it is only built once validate_brackfell has checked
    // that the link is open.
    explicit Validation(FieldContext& context) : context_(context), database_(*context.link.database) { }

    int run();

private:
    void append(const std::string& text) { context_.view.append_report(text); }
    void check_meters();
    void check_coordinate_systems();
    void check_readings(const std::string& condition, const std::string& heading);
    bool check_reading(db::Recordset& reading, long long number);

    FieldContext& context_;
    db::Database& database_;
    int status_ = 0;
    // One set of known IDs per referenced table, in the same order as referenced_tables.
    std::unordered_set<long long> known_[referenced_count];
};

// Each field meter, in serial and drift-date order, is looked up in the survey meters by
// meter_criterion; a meter that is found needs nothing more.
void Validation::check_meters()
{
    auto& survey_meters = context_.session.tables[db::KeptTable::meters];
    // Asked once per validation (afresh at each): after Yes no further meter is questioned or
    // reported, after No every unvalidated meter is reported.
    bool asked = false;
    bool carry_on = true;
    auto meters = database_.open_recordset("SELECT * FROM [M:Valid] ORDER BY SerialNo,DriftCorrDate",
                                           db::RecordsetType::snapshot);
    for (; !meters->eof(); meters->move_next()) {
        const db::Value serial = meters->value("SerialNo");
        // A null serial is looked up as serial 0 rather than skipped.
        const int serial_number = serial.is_null() ? 0 : serial.as_int();
        survey_meters.find_first(meter_criterion(serial_number, meters->value("DriftCorrDate")));
        if (!survey_meters.no_match())
            continue;
        const std::string serial_text = core::integer_text(serial_number);
        // Only the first unvalidated meter prompts the question; its answer decides for every
        // later one, so after Yes status_ is left untouched by meters.
        if (!asked) {
            carry_on = context_.host.ask_yes_no("The Brackfell database contains data for the meter " + serial_text +
                                                    " which has not been validated in Quoravel" + crlf +
                                                    "Do you wish to continue uploading the data?",
                                                "");
            asked = true;
        }
        if (!carry_on) {
            append("Undefined meter : " + serial_text + " encountered in Brackfell database" + crlf);
            status_ = -1;
        }
    }
}

// Each distinct coordinate-system ID that readings use is looked up in the field database's own
// coordinate-system table, and each one missing is reported once, not once per reading.
void Validation::check_coordinate_systems()
{
    auto& systems = context_.link.tables[FieldTable::coord_sys];
    auto used = database_.open_recordset("SELECT DISTINCT CoordSystem FROM Readings ORDER BY CoordSystem",
                                         db::RecordsetType::snapshot);
    for (; !used->eof(); used->move_next()) {
        if (used->value(0).is_null())
            continue; // reported with the reading
        const std::string id = core::integer_text(used->value(0).as_int());
        systems.find_first("ID = " + id);
        if (!systems.no_match())
            continue;
        append("The coordinate system " + id + " is not defined in the Brackfell database" + crlf +
               "Please check the cordinate system and define it in Brackfell before uploading the data" + crlf);
        status_ = -1;
    }
}

// Returns true if the reading has any fault. For example, reading 3 with a null Grav and Map ID 7
// absent from the maps table appends "The gravity value is null for reading 3" and "The map ID 7
// is not defined in the Brackfell database for reading 3".
bool Validation::check_reading(db::Recordset& reading, long long number)
{
    const std::string suffix = core::integer_text(number) + crlf;
    bool faulty = false;
    for (const auto& required : required_fields) {
        if (absent(reading.value(required.field))) {
            append(required.message + suffix);
            faulty = true;
        }
    }
    for (size_t i = 0; i < referenced_count; ++i) {
        const auto& table = referenced_tables[i];
        const db::Value id = reading.value(table.field);
        // Unlike the required fields, only null counts as missing here; a non-null ID is compared
        // as an integer against the set loaded in run.
        if (id.is_null()) {
            append(std::string("The ") + table.label + " ID is null for reading " + suffix);
            faulty = true;
        } else if (!known_[i].contains(id.as_int())) {
            append(std::string("The ") + table.label + " ID " + core::integer_text(id.as_int()) +
                   " is not defined in the Brackfell database for reading " + suffix);
            faulty = true;
        }
    }
    return faulty;
}

// The readings of `condition`, numbered in time order, under the heading "Checking N data
// points <heading>".
void Validation::check_readings(const std::string& condition, const std::string& heading)
{
    // Readings are numbered from 1 in time order, so the numbers in the report refer to this
    // ordering within the condition and not to any stored key.
    auto readings = database_.open_recordset("SELECT * FROM Readings WHERE " + condition + " ORDER BY Time",
                                             db::RecordsetType::snapshot);
    append("Checking " + core::integer_text(readings->record_count()) + " data points " + heading + crlf + crlf);
    long long number = 0;
    for (; !readings->eof(); readings->move_next()) {
        ++number;
        try {
            if (check_reading(*readings, number)) {
                append(crlf);
                status_ = -1;
            }
        } catch (const db::Error&) {
            // An error while a reading is examined: the check goes on with the next one.
        }
        // The view is refreshed after each reading so the report grows while a long file is
        // checked.
        context_.view.refresh();
    }
}

// The known ID sets are loaded before any reading is checked, because check_reading only consults
// them and never queries the database.
int Validation::run()
{
    context_.host.busy(true);
    context_.view.clear_report();
    context_.view.show_report();
    try {
        for (size_t i = 0; i < referenced_count; ++i)
            known_[i] = ids_of(database_, referenced_tables[i].sql);
        check_meters();
        check_coordinate_systems();
        // Each listed file is checked separately under its own heading; the name is quoted before
        // it goes into the condition.
        for (const std::string& file_name : context_.files)
            if (!file_name.empty())
                check_readings("FileName=" + db::quote_text(file_name), "for file : " + file_name);
        // Checked whether or not the list holds them: no file of the upload takes them, and emptying
        // the field database after the upload would lose them.
        if (!database_
                 .open_recordset(std::string("SELECT FileName FROM Readings WHERE ") + unnamed_sql,
                                 db::RecordsetType::snapshot)
                 ->eof())
            check_readings(unnamed_sql, "without a file name");
    } catch (const db::Error& error) {
        // An error outside the per-reading check, such as while loading IDs or checking meters,
        // abandons the whole validation, clears the busy state first and returns -1.
        context_.host.busy(false);
        context_.host.message("An error occurred while checking the Brackfell data : " + error.description());
        return -1;
    }
    context_.host.busy(false);
    // The summary message is shown only when some check set status_ to -1; the detailed lines are
    // already in the report.
    if (status_ != 0)
        context_.host.message(validation_failed);
    return status_;
}

} // namespace

// Matches drift dates in the window from half a millisecond before to half a millisecond after the
// given value (about 5.787e-9 days each side), lower bound included and upper excluded; for
// 45000.5 the bounds are 45000.5 minus and plus that amount.
std::string meter_criterion(int serial_number, double drift_corr_date)
{
    return "SerialNo = " + core::integer_text(serial_number) +
        " AND DriftCorrDate >= " + core::exact_number(drift_corr_date - half_millisecond) + " AND DriftCorrDate < " +
        core::exact_number(drift_corr_date + half_millisecond);
}

// A null date needs IS Null, since a range comparison against null matches no row.
std::string meter_criterion(int serial_number, const db::Value& drift_corr_date)
{
    if (drift_corr_date.is_null())
        return "SerialNo = " + core::integer_text(serial_number) + " AND DriftCorrDate IS Null";
    return meter_criterion(serial_number, drift_corr_date.as_date());
}

// Both databases must be open; each call builds a new Validation, so the meter question is asked
// afresh every time.
int validate_brackfell(FieldContext& context)
{
    if (!context.link.is_open() || !context.session.database_open) {
        context.host.message("Open a Quoravel database and a Brackfell database before checking the data");
        return -1;
    }
    return Validation(context).run();
}

} // namespace field
