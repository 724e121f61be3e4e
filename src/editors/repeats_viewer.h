// The repeat readings viewer without widgets: the locations with more than one field reading, a
// location's position and its readings as the eight grid texts, the Use flag switched by a click
// and written by ReadingID, and the Bouguer chain run on closing when any flag was switched.
// Never writes anything but the Use flag of the reading clicked.
#pragma once

#include "core/host.h"
#include "db/session.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace editors {

inline constexpr int repeat_column_count = 8;
inline constexpr int repeat_use_column = 7;
// The grid's headers and the columns' widths relative to column 0.
inline constexpr std::array<const char*, repeat_column_count> repeat_headers = {"Record", "File",  "Station", "Bouguer",
                                                                                "SD",     "TiltX", "TiltY",   "Use"};
inline constexpr std::array<double, repeat_column_count> repeat_column_widths = {1.0, 1.25, 1.0,  1.5,
                                                                                 1.0, 1.25, 1.25, 1.0};

// "Yes" and "No" of the Use column.
inline constexpr const char* use_yes = "Yes";
inline constexpr const char* use_no = "No";

// One reading of the chosen location, in reading-time order.
struct RepeatRow
{
    std::int64_t reading_id = 0;
    std::array<std::string, repeat_column_count> cells;
};

// The chosen location as the boxes show it; empty texts for values it lacks.
struct RepeatLocation
{
    int id = -1;
    std::string easting, northing, longitude, latitude;
};

class RepeatsViewer
{
public:
    RepeatsViewer(db::Session& session, core::Host& host) : session_(session), host_(host) { }

    // Fills the location list (IDs ascending) and chooses the first. 0, or -1 after the message.
    int open();
    const std::vector<int>& locations() const { return locations_; }

    // Shows the location and its readings. 0, or -1 after the message (nothing shown).
    int choose_location(int location_id);
    const RepeatLocation& location() const { return location_; }
    const std::vector<RepeatRow>& rows() const { return rows_; }

    // A click on a cell of the grid, whose row 0 is the header: in the Use column of a data row
    // it switches "Yes" and "No" and writes the reading's Use flag; anywhere else it does
    // nothing. 0 (also for a click that changes nothing), or -1 after the message (the cell and
    // the flag stay as they were).
    int click(int grid_row, int column);

    // Whether a Use flag was written since opening, also when it was switched back.
    bool changed() const { return changed_; }

private:
    db::Session& session_;
    core::Host& host_;
    std::vector<int> locations_;
    RepeatLocation location_;
    std::vector<RepeatRow> rows_;
    bool changed_ = false;
};

// After the viewer closes: the levelled, averaged and complete Bouguer recalculations when a Use
// flag was written, else nothing. 0, or -1 after the failing recalculation's message.
int recalc_after_repeats(db::Session& session, core::Host& host, bool changed);

} // namespace editors
