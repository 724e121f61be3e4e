// Running follow-up recalculations and naming the stale values of those that failed.
#include "derived/follow_ups.h"

#include "core/status.h"
#include "derived/bouguer.h"

namespace derived {

std::vector<FollowUp> bouguer_follow_ups()
{
    // Levelled precedes averaged and averaged precedes complete, and run_follow_ups keeps this
    // order.
    return {{recalc_levelled_bouguer, "levelled Bouguer"},
            {recalc_averaged_bouguer, "averaged Bouguer"},
            {recalc_complete_bouguer, "complete Bouguer"}};
}

std::vector<FollowUp> bouguer_chain()
{
    // Raw Bouguer is put in front of the same three follow-ups, so both lists share their order.
    std::vector<FollowUp> steps {{recalc_raw_bouguer, "raw Bouguer"}};
    for (const FollowUp& step : bouguer_follow_ups())
        steps.push_back(step);
    return steps;
}

std::vector<std::string> run_follow_ups(db::Session& session, core::Host& host, const std::vector<FollowUp>& steps)
{
    std::vector<std::string> stale;
    // A failing step does not stop the later ones. A step not wanted is skipped and is not named
    // as stale.
    for (const FollowUp& step : steps)
        if (step.wanted && step.routine(session, host) != core::status::success)
            stale.emplace_back(step.values);
    return stale;
}

std::string stale_values_message(const std::string& done, const std::vector<std::string>& stale)
{
    std::string list;
    // Example: "averaged Bouguer" and "complete Bouguer" join as "averaged Bouguer, complete
    // Bouguer".
    for (const std::string& values : stale)
        list += (list.empty() ? "" : ", ") + values;
    return done + ", but these values could not be recalculated and are stale: " + list +
        ". Recalculate them from the Database menu (quoravel-cli recalc).";
}

} // namespace derived
