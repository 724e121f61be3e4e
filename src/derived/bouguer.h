// The whole-database Bouguer chain: raw free air and Bouguer of each reading from its
// location, levelled Bouguer of each reading, averaged Bouguer of each location, and the
// complete Bouguer of each location with its terrain corrections. -99999 means no value
// and propagates through every step.
#pragma once

#include "core/host.h"
#include "db/session.h"

#include <string>

namespace derived {

// Each returns 0, or -1 after its error message has been shown.
int recalc_raw_bouguer(db::Session& session, core::Host& host);
int recalc_levelled_bouguer(db::Session& session, core::Host& host);
int recalc_averaged_bouguer(db::Session& session, core::Host& host);
int recalc_complete_bouguer(db::Session& session, core::Host& host);

// Which readings an edit touched, for recalc_edited_readings.
enum class EditedInputs
{
    levelling_only, // the levelling factor alone: values a file gave stay
    anomaly_inputs, // gravity, density, elevation, latitude or station: computed from now on
};

// The free air, Bouguer and levelled Bouguer of the readings `criterion` selects (SQL on
// [D:Readings] AS r, e.g. "r.ReadingID = 12"), computed from what is stored now, in the
// caller's transaction. After an edit of an anomaly input their provenance becomes computed.
// Throws db::Error.
void recalc_edited_readings(db::Database& database, const std::string& criterion, EditedInputs edited);

// "Raw Bouguer has been recalculated", with the count of readings that kept the values their file
// gave and of field readings left without a Bouguer because an input is missing. Throws
// db::Error.
std::string raw_bouguer_summary(db::Database& database);

// The completion messages the menu shows after each recalculation.
inline constexpr const char* raw_bouguer_done = "Raw Bouguer has been recalculated";
inline constexpr const char* levelled_bouguer_done = "Levelled Bouguer has been recalculated";
inline constexpr const char* averaged_bouguer_done = "Averaged Bouguer has been recalculated";
inline constexpr const char* complete_bouguer_done = "Complete Bouguer has been recalculated";

} // namespace derived
