// The repeat readings viewer without widgets. Location IDs and reading IDs reach SQL bound.
#include "editors/repeats_viewer.h"

#include "core/angles.h"
#include "core/number_format.h"
#include "core/status.h"
#include "core/text_fields.h"
#include "db/engine/error.h"
#include "db/engine/query.h"
#include "derived/bouguer.h"

namespace editors {
namespace {

// A stored number in a format; empty for a null or for the missing-value marker.
std::string number_cell(const db::Query& query, int column, const char* pattern)
{
    // The number is read twice: a null is tested first, then the missing-value marker, and only
    // then is it formatted, for example with "0.000".
    if (query.is_null(column) || core::is_no_value(query.real(column)))
        return {};
    return core::format_number(query.real(column), pattern);
}

// A stored angle in degrees, minutes and seconds; empty for a null, the marker or the dummy.
std::string angle_cell(const db::Query& query, int column, core::AngleMode mode)
{
    // Values below -1e30 are shown empty like a null or the marker, so only a real angle reaches
    // format_angle.
    if (query.is_null(column) || core::is_no_value(query.real(column)) || query.real(column) < -1e30)
        return {};
    return core::format_angle(query.real(column), mode);
}

// Easting and northing as stored (the general number text).
std::string stored_cell(const db::Query& query, int column)
{
    // The stored value is shown as its plain text, with no number pattern applied.
    return query.is_null(column) ? std::string() : query.value(column).as_text();
}

// Columns: ReadingID, DuplicateOf, FileName, StationNumber, Bouguer, SD, Tiltx, Tilty, Use.
constexpr const char* readings_sql =
    "SELECT [D:Readings].ReadingID, [D:Readings].DuplicateOf, [D:SourceFiles].FileName, "
    "[D:Readings].StationNumber, [D:Readings].Bouguer, [D:Readings].SD, [D:Readings].Tiltx, [D:Readings].Tilty, "
    "[D:Readings].Use FROM [D:Readings] LEFT JOIN [D:SourceFiles] ON [D:Readings].FileNameID = [D:SourceFiles].ID "
    "WHERE [D:Readings].LocationID = ?1 ORDER BY [D:Readings].ReadingTime, [D:Readings].ReadingID";

// Cell 0 is the 1-based row number, prefixed with "*" when DuplicateOf is positive: the third row
// of a duplicate shows "*3". Cells 3 to 6 come from query columns 4 to 7. A null Use shows "No".
RepeatRow repeat_row(const db::Query& query, size_t row_number)
{
    RepeatRow row;
    row.reading_id = query.integer(0);
    const bool duplicate = !query.is_null(1) && query.integer(1) > 0;
    row.cells[0] = (duplicate ? "*" : "") + core::integer_text(static_cast<long long>(row_number));
    row.cells[1] = query.is_null(2) ? std::string() : std::string(core::trim_blanks(query.value(2).as_text()));
    row.cells[2] = query.is_null(3) ? std::string() : core::integer_text(query.integer(3));
    for (int column = 3; column <= 6; ++column)
        row.cells[static_cast<size_t>(column)] = number_cell(query, column + 1, "0.000");
    row.cells[repeat_use_column] = !query.is_null(8) && query.value(8).as_bool() ? use_yes : use_no;
    return row;
}

} // namespace

// The list and the changed flag are reset first. A failed listing returns with an empty list and
// the previous location and rows still held.
int RepeatsViewer::open()
{
    locations_.clear();
    changed_ = false;
    try {
        // NOT INDEXED: one scan and a sort beat a walk of the LocationID index (about twice as fast
        // on a million readings).
        db::Query list(*session_.database,
                       "SELECT LocationID FROM [D:Readings] NOT INDEXED WHERE StationNumber>0 AND LocationID "
                       "IS NOT NULL GROUP BY LocationID HAVING Count(LocationID)>1 ORDER BY "
                       "LocationID");
        while (list.next())
            locations_.push_back(static_cast<int>(list.integer(0)));
    } catch (const db::Error& error) {
        host_.message("An error occurred while listing the repeat readings : " + error.description());
        return core::status::failure;
    }
    // With no repeat locations nothing is shown and the result is success. Otherwise the result is
    // that of choosing the lowest ID.
    location_ = RepeatLocation {};
    rows_.clear();
    return locations_.empty() ? core::status::success : choose_location(locations_.front());
}

int RepeatsViewer::choose_location(int location_id)
{
    location_ = RepeatLocation {};
    rows_.clear();
    try {
        auto& database = *session_.database;
        db::Query place(database,
                        "SELECT Easting, Northing, Longitude, Latitude FROM [D:Location] WHERE LocationID = ?1");
        place.bind(1, std::int64_t {location_id});
        // A missing location row leaves the four boxes empty, but the ID is still set and the
        // readings are still listed.
        if (place.next()) {
            location_.easting = stored_cell(place, 0);
            location_.northing = stored_cell(place, 1);
            location_.longitude = angle_cell(place, 2, core::AngleMode::longitude);
            location_.latitude = angle_cell(place, 3, core::AngleMode::latitude);
        }
        location_.id = location_id;
        db::Query readings(database, readings_sql);
        readings.bind(1, std::int64_t {location_id});
        while (readings.next())
            rows_.push_back(repeat_row(readings, rows_.size() + 1));
    } catch (const db::Error& error) {
        // On failure the shown location goes back to ID -1 with no rows, matching the "nothing
        // shown" result.
        location_ = RepeatLocation {};
        rows_.clear();
        host_.message("An error occurred while reading the repeat readings : " + error.description());
        return core::status::failure;
    }
    return core::status::success;
}

int RepeatsViewer::click(int grid_row, int column)
{
    // Grid row 1 is rows_[0] because grid row 0 is the header. Other columns and out-of-range rows
    // return success without writing.
    if (column != repeat_use_column || grid_row < 1 || grid_row > static_cast<int>(rows_.size()))
        return core::status::success;
    RepeatRow& row = rows_[static_cast<size_t>(grid_row - 1)];
    std::string& cell = row.cells[repeat_use_column];
    if (cell.empty())
        return core::status::success;
    // The flag written is the opposite of the shown text: "No" writes true and anything else
    // writes false.
    const bool use = cell == use_no;
    try {
        db::Query write(*session_.database, "UPDATE [D:Readings] SET Use = ?1 WHERE ReadingID = ?2");
        write.bind(1, db::Value(use));
        write.bind(2, row.reading_id);
        write.execute(); // outside a bulk scope: on disk when this returns
    } catch (const db::Error& error) {
        host_.message("An error occurred while changing the use of the reading : " + error.description());
        return core::status::failure;
    }
    // The cell and the changed flag are updated only after the UPDATE succeeded. A failure leaves
    // both as they were.
    cell = use ? use_yes : use_no;
    changed_ = true;
    return core::status::success;
}

// Only the three Bouguer steps run, in order, stopping at the first failure. The repeat and
// duplicate flags are not recalculated here.
int recalc_after_repeats(db::Session& session, core::Host& host, bool changed)
{
    if (!changed)
        return core::status::success;
    for (auto* routine :
         {derived::recalc_levelled_bouguer, derived::recalc_averaged_bouguer, derived::recalc_complete_bouguer})
        if (routine(session, host) != core::status::success)
            return core::status::failure;
    return core::status::success;
}

} // namespace editors
