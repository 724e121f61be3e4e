// The base station editor's work without widgets: loading a station, projecting typed grid
// coordinates to longitude and latitude, checking and saving (as the shown station or as a new
// one), the re-reduction of the files that use a station whose position, elevation or gravity
// changed, and the deletion of a station no reading uses. Never writes a marker into coordinates.
#pragma once

#include "geodesy/connection.h"
#include "reduction/reduction.h"

#include <optional>
#include <string>

namespace editors {

// What the editor loaded for one station; absent values are empty.
struct LoadedStation
{
    int id = -1;
    std::string name;
    std::optional<double> easting, northing, elevation, absolute_gravity, longitude, latitude;
    int coord_system = -1; // -1: none
    long long files = 0; // data files whose readings use the station
};

// A loaded value in its box: "0.00", or empty when absent.
std::string station_box_text(const std::optional<double>& value);

// 0, or -1 after the error message.
int load_base_station(db::Session& session, core::Host& host, int id, LoadedStation& loaded);

// What the dialog shows when a save is asked for.
struct ShownStation
{
    std::string name, easting, northing, elevation, absolute_gravity;
    int coord_system = -1;
    // Longitude and latitude as last projected; position_stale while "Recalculate Geographic
    // Coordinates" is enabled (the shown longitude and latitude are out of date).
    std::optional<double> longitude, latitude;
    bool position_stale = false;
};

// The boxes of a loaded station as the dialog first shows them.
ShownStation shown_station(const LoadedStation& loaded);

// Projects the shown easting and northing with the chosen coordinate system into the shown
// longitude and latitude and clears position_stale. 0, or -1 after a message (nothing changes).
int recalc_coord(db::Session& session, geodesy::Connection& connection, core::Host& host, ShownStation& shown);

enum class SaveKind
{
    current = 0,
    as_new = 1,
};

// The differences that matter, compared at the shown precision ("0.00"); the name ignoring case.
struct StationChanges
{
    bool name = false, position = false, elevation = false, absolute_gravity = false;
    bool any() const { return name || position || elevation || absolute_gravity; }
    // The files that use the station are reduced again.
    bool reduce_files() const { return position || elevation || absolute_gravity; }
};
StationChanges station_changes(const LoadedStation& loaded, const ShownStation& shown);

// Checks, refuses a name another station has, brings a stale position up to date and writes
// the station; after Save Current with a change of position, elevation or gravity every file
// that uses it is reduced once, then the repeat flags and the Bouguer chain are recalculated.
// Name lists are reloaded after a write. 0 saved or nothing to save (a file that could not be
// reduced again has shown its own message), -1 after a message when nothing was saved. `new_id`
// receives the ID written.
int save_basestation_record(reduction::ReductionContext& context, SaveKind kind, const LoadedStation& loaded,
                            ShownStation& shown, int* new_id = nullptr);

// "Delete This Base Station": refused with a message while readings use it. 0 deleted, -1
// refused or failed (after the message), -2 when no station is shown.
int delete_base_station(db::Session& session, core::Host& host, const LoadedStation& loaded);

inline constexpr const char* duplicate_station_message = "The specified new base station name already exists";
std::string station_in_use_message(long long files);

} // namespace editors
