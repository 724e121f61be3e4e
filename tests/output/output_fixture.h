// The sample survey with a fourth location that has no readings, the last query as the query
// screen leaves it, and a golden-file comparer that names the first differing line.
#pragma once

#include "query/query_definition.h"
#include "support/survey_fixture.h"

#include <string>

namespace output_testing {

struct OutputSurvey
{
    OutputSurvey();
    db::Database& database() { return fixture.database(); }
    // A query on the readings (1) or the locations (0) with the given WHERE part (or none).
    static query::CurrentQuery current(int kind, const std::string& where = {});
    testing_support::SurveyFixture fixture;
};

std::string read_file(const std::string& path);
std::string golden_path(const std::string& name);
// Empty when equal; else which line differs first (or that one text is shorter).
std::string first_difference(const std::string& expected, const std::string& actual);

} // namespace output_testing
