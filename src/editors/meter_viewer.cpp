// The meter definitions viewer without widgets. The serial number reaches SQL bound.
#include "editors/meter_viewer.h"

#include "core/dates.h"
#include "core/number_format.h"
#include "core/status.h"
#include "db/engine/error.h"
#include "db/engine/query.h"

namespace editors {
namespace {

// Names a field of [M:Valid], the format for its text, and whether that format is applied as a
// date or as a number.
struct MeterColumn
{
    const char* field;
    const char* format;
    bool date;
};

// Grid columns 1 to 7 in order.
constexpr MeterColumn meter_columns[] = {
    {"Date", "dd-mmm-yyyy", true}, {"DriftConst", "0.000", false}, {"DriftCorrDate", "dd-mmm-yyyy", true},
    {"GCal1", "0.000", false},     {"TempCo", "0.000", false},     {"TiltXS", "0.000", false},
    {"TiltYS", "0.000", false},
};

// A null shows empty. A date is stored as a number and formatted with its date pattern. A number
// equal to the no-value marker also shows empty.
std::string meter_cell(const db::Query& query, int column, const MeterColumn& shown)
{
    if (query.is_null(column))
        return {};
    const double value = query.real(column);
    if (shown.date)
        return core::format_date(value, shown.format);
    return core::is_no_value(value) ? std::string() : core::format_number(value, shown.format);
}

// This builds "SELECT Date, DriftConst, ..., TiltYS FROM [M:Valid] WHERE SerialNo = ?1 ORDER BY
// Date, ID", so query column i is meter_columns[i]. ID orders configurations that share a date.
std::string configurations_sql()
{
    std::string fields;
    for (const auto& column : meter_columns)
        fields += std::string(fields.empty() ? "" : ", ") + column.field;
    return "SELECT " + fields + " FROM [M:Valid] WHERE SerialNo = ?1 ORDER BY Date, ID";
}

} // namespace

int meter_serial_numbers(db::Database& database, core::Host& host, std::vector<int>& serial_numbers)
{
    // If the listing fails partway, the serial numbers read before the error stay in the vector.
    serial_numbers.clear();
    try {
        db::Query list(database,
                       "SELECT DISTINCT SerialNo From [M:Valid] WHERE SerialNo IS NOT NULL ORDER BY SerialNo");
        while (list.next())
            serial_numbers.push_back(static_cast<int>(list.integer(0)));
    } catch (const db::Error& error) {
        host.message("An error occurred while listing the meters : " + error.description());
        return core::status::failure;
    }
    return core::status::success;
}

int load_meter(db::Database& database, core::Host& host, int serial_number, MeterView& view)
{
    // The view is reset first, so rows from a previously loaded serial number never remain.
    view = MeterView {};
    view.serial_number = serial_number;
    try {
        // This counts the readings taken with any configuration of this serial number, not with
        // just one of them.
        db::Query count(database,
                        "SELECT Count(*) FROM [D:Readings] WHERE MeterID IN (SELECT ID FROM [M:Valid] "
                        "WHERE SerialNo = ?1)");
        count.bind(1, std::int64_t {serial_number});
        view.readings = count.next() ? count.integer(0) : 0;
        while (count.next()) { }
        db::Query configurations(database, configurations_sql());
        configurations.bind(1, std::int64_t {serial_number});
        while (configurations.next()) {
            auto& row = view.rows.emplace_back();
            // Column 0 holds the 1-based record number: "1" for the earliest configuration.
            row[0] = core::integer_text(static_cast<long long>(view.rows.size()));
            // Query column c fills grid column c + 1. For example, Date (query column 0) goes to
            // grid column 1.
            for (int column = 0; column < meter_column_count - 1; ++column)
                row[static_cast<size_t>(column + 1)] =
                    meter_cell(configurations, column, meter_columns[static_cast<size_t>(column)]);
        }
    } catch (const db::Error& error) {
        // After an error the whole view is cleared, serial number included, so it holds 0.
        view = MeterView {};
        host.message("An error occurred while reading the meter : " + error.description());
        return core::status::failure;
    }
    // The count is formatted only after a successful load.
    view.readings_text = core::format_number(static_cast<double>(view.readings), "0");
    return core::status::success;
}

} // namespace editors
