// Tests of the drift correction: synthetic loops built from known gravity, a meter constant and
// a drift that changes rate at each base tie reduce back to the gravity they were built from;
// small hand-worked cases for interpolation, points outside the ties, missing values and equal
// tie times; and refusals.
#include "core/missing_values.h"
#include "core/processing_error.h"
#include "gravity/drift.h"
#include "support/value_columns.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr double missing = core::missing_value;
constexpr double hour = 1.0 / 24.0;
constexpr double tolerance = 0.001; // mGal

void expect_values(const std::vector<double>& actual, const std::vector<double>& expected)
{
    testing_support::expect_column_near(actual, expected, tolerance);
}

// A loop made from the truth: point i read at `times[i]` where gravity is `gravity[i]`, by a
// meter reading gravity - 976500 + drift(t); ties are the points whose gravity is known.
struct SyntheticLoop
{
    const char* name;
    std::vector<double> times; // day numbers
    std::vector<double> gravity; // mGal
    std::vector<bool> tie;
    std::function<double(double)> drift; // mGal at a time
};

constexpr double start = 45300.0 + 8.0 * hour; // 2024-01-09 08:00

const SyntheticLoop synthetic_loops[] = {
    {"one base, steady drift of 0.05 mGal/h",
     {start, start + 0.5 * hour, start + 1.2 * hour, start + 2.0 * hour, start + 3.5 * hour},
     {979812.345, 979805.210, 979799.874, 979801.002, 979812.345},
     {true, false, false, false, true},
     [](double t) { return 0.05 * (t - start) / hour; }},
    {"two bases, the drift changes rate and sign at the middle tie",
     {start, start + 1 * hour, start + 2 * hour, start + 3 * hour, start + 4 * hour, start + 5 * hour,
      start + 6.5 * hour},
     {979812.345, 979820.001, 979790.120, 979785.555, 979790.120, 979800.777, 979812.345},
     {true, false, true, false, false, false, true},
     [](double t) {
         const double h = (t - start) / hour;
         return h <= 2.0 ? 0.08 * h : 0.16 - 0.03 * (h - 2.0);
     }},
    {"several loops on one base, each with its own rate",
     {start, start + 1 * hour, start + 2 * hour, start + 2.5 * hour, start + 3.1 * hour, start + 4 * hour},
     {979812.345, 979811.111, 979812.345, 979813.313, 979809.999, 979812.345},
     {true, false, true, false, false, true},
     [](double t) {
         const double h = (t - start) / hour;
         return h <= 2.0 ? 0.02 * h : 0.04 + 0.1 * (h - 2.0);
     }},
};

TEST(Drift, SyntheticLoopsReduceToTheGravityTheyWereBuiltFrom)
{
    constexpr double meter_constant = 976500.0;
    for (const auto& loop : synthetic_loops) {
        SCOPED_TRACE(loop.name);
        std::vector<double> readings, known, expected_closure;
        double previous_tie = -1.0;
        for (std::size_t i = 0; i < loop.times.size(); ++i) {
            readings.push_back(loop.gravity[i] - meter_constant + loop.drift(loop.times[i]));
            known.push_back(loop.tie[i] ? loop.gravity[i] : missing);
            // Ties keep their gravity, so the closure is the drift since the previous tie.
            expected_closure.push_back(
                !loop.tie[i] ? missing
                             : (previous_tie < 0 ? 0.0 : loop.drift(loop.times[i]) - loop.drift(previous_tie)));
            if (loop.tie[i])
                previous_tie = loop.times[i];
        }
        const gravity::DriftResult result = gravity::drift_correction(loop.times, readings, known);
        expect_values(result.gravity, loop.gravity);
        expect_values(result.closure, expected_closure);
    }
}

struct WorkedCase
{
    const char* name;
    std::vector<double> hours;
    std::vector<double> readings;
    std::vector<double> known;
    std::vector<double> gravity;
    std::vector<double> closure;
};

// Worked by hand from the formula in drift.h.
const WorkedCase worked_cases[] = {
    {"interpolated in time: misclosure 0.4 over 4 h",
     {0, 1, 3, 4},
     {1000.0, 1010.2, 1005.1, 1000.4},
     {980000.0, missing, missing, 980000.0},
     {980000.0, 980000.0 + 10.2 - 0.1, 980000.0 + 5.1 - 0.3, 980000.0},
     {0.0, missing, missing, 0.4}},
    {"points before the first and after the last tie take that tie's offset",
     {0, 1, 2, 3},
     {100.0, 101.0, 102.5, 103.0},
     {missing, 500.0, 501.0, missing},
     {499.0, 500.0, 501.0, 501.5},
     {missing, 0.0, 0.5, missing}},
    {"a missing reading gives missing gravity; a tie without reading is no tie",
     {0, 1, 2, 3},
     {10.0, missing, missing, 14.0},
     {900.0, missing, 902.0, 900.0},
     {900.0, missing, missing, 900.0},
     {0.0, missing, missing, 4.0}},
    {"ties at the same time: the first tie's offset between them",
     {0, 0, 0, 1},
     {10.0, 10.2, 10.5, 11.0},
     {900.0, missing, 900.0, missing},
     {900.0, 900.2, 900.0, 900.5},
     {0.0, missing, 0.5, missing}},
    {"a single tie", {0, 5}, {10.0, 12.0}, {900.0, missing}, {900.0, 902.0}, {0.0, missing}},
};

TEST(Drift, WorkedCases)
{
    for (const auto& row : worked_cases) {
        SCOPED_TRACE(row.name);
        std::vector<double> times;
        for (double h : row.hours)
            times.push_back(start + h * hour);
        const gravity::DriftResult result = gravity::drift_correction(times, row.readings, row.known);
        expect_values(result.gravity, row.gravity);
        expect_values(result.closure, row.closure);
    }
}

TEST(Drift, Refusals)
{
    const std::vector<double> two {1.0, 2.0}, three {1.0, 2.0, 3.0};
    EXPECT_THROW(gravity::drift_correction(two, three, three), core::ProcessingError);
    try {
        gravity::drift_correction(two, two, std::vector<double> {missing, missing});
        ADD_FAILURE() << "a loop without ties was reduced";
    } catch (const core::ProcessingError& error) {
        EXPECT_NE(std::string(error.what()).find("at least one base station tie"), std::string::npos) << error.what();
    }
    EXPECT_THROW(gravity::drift_correction(std::vector<double> {}, std::vector<double> {}, std::vector<double> {}),
                 core::ProcessingError);
}

} // namespace
