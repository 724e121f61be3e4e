// The whole-database Bouguer chain: raw free air and Bouguer of each reading from its
// location, levelled Bouguer of each reading, averaged Bouguer of each location, and the
// complete Bouguer of each location with its terrain corrections. -99999 means no value
// and propagates through every step.
#pragma once

#include "core/host.h"
#include "db/session.h"

namespace derived {

// Each returns 0, or -1 after its error message has been shown.
int recalc_raw_bouguer(db::Session& session, core::Host& host);
int recalc_levelled_bouguer(db::Session& session, core::Host& host);
int recalc_averaged_bouguer(db::Session& session, core::Host& host);
int recalc_complete_bouguer(db::Session& session, core::Host& host);

// The completion messages the menu shows after each recalculation.
inline constexpr const char* raw_bouguer_done = "Raw Bouguer has been recalculated";
inline constexpr const char* levelled_bouguer_done = "Levelled Bouguer has been recalculated";
inline constexpr const char* averaged_bouguer_done = "Averaged Bouguer has been recalculated";
inline constexpr const char* complete_bouguer_done = "Complete Bouguer has been recalculated";

} // namespace derived
