// The recalculations that follow a change of data (an import, an edit, an upload): run in
// order, each failure named, so that the routine that made the change can say what is stale
// instead of reporting completion.
#pragma once

#include "core/host.h"
#include "db/session.h"

#include <string>
#include <vector>

namespace derived {

struct FollowUp
{
    int (*routine)(db::Session& session, core::Host& host);
    const char* values; // what it keeps current, as a list names it ("averaged Bouguer")
    bool wanted = true;
};

// The Bouguer chain after a change of readings or locations: levelled, averaged, complete.
std::vector<FollowUp> bouguer_follow_ups();

// The whole chain, raw Bouguer first: after a change of absolute gravity, elevations, latitudes
// or densities.
std::vector<FollowUp> bouguer_chain();

// Runs the wanted follow-ups in order (each shows its own failure) and returns the values of
// those that failed, which are now stale.
std::vector<std::string> run_follow_ups(db::Session& session, core::Host& host, const std::vector<FollowUp>& steps);

// "<done>, but these values could not be recalculated and are stale: A, B. Recalculate them
// from the Database menu (quoravel-cli recalc)."
std::string stale_values_message(const std::string& done, const std::vector<std::string>& stale);

} // namespace derived
