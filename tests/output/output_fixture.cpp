// The output tests' survey and golden-file comparer.
#include "output_fixture.h"

#include "query/query_criteria.h"
#include "query/query_run.h"

#include <fstream>
#include <sstream>

namespace output_testing {

// Adds a fourth location with no readings, with easting 753400, Bouguer 7.25 and longitude
// 143.854. The locations tests see it as the last row.
OutputSurvey::OutputSurvey()
{
    database().execute("INSERT INTO [D:Location] (QuadVal_X, QuadVal_Y, QuadVal_XY, Easting, Northing, Longitude, "
                       "Latitude, Elevation, CoordinateSystem, Country, Map, LicenceID, Bouguer, BouguerDensity, "
                       "NearZone, FarZone, CompleteBouguer) VALUES ('333333', '444444', '333333444444', 753400, "
                       "5831400, 143.854, -37.556, 434, 1, 1, 1, 1, 7.25, 2.67, 0, 0, 7.25)");
}

// The where text is appended to the built selection clause as it stands, so callers begin it with
// a blank and the keyword, as in " WHERE ...".
query::CurrentQuery OutputSurvey::current(int kind, const std::string& where)
{
    query::QueryDefinition definition;
    definition.Type = kind;
    query::CurrentQuery current;
    current.selectionClause = query::build_selection_clause(definition) + where;
    current.matches = 1; // as after a run with matches; the routines count for themselves
    return current;
}

// The file is read in binary mode so line ends stay as written. A file that cannot be opened
// yields an empty text.
std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string golden_path(const std::string& name)
{
    // Joins a golden file's name to the fixtures folder macro.
    return std::string(QUORAVEL_OUTPUT_FIXTURES) + "/" + name;
}

// The texts are compared line by line. Some differences leave every line equal, such as "a\n"
// against "a", because getline drops the line end; these are caught by the whole-text comparison
// once both texts run out.
std::string first_difference(const std::string& expected, const std::string& actual)
{
    std::istringstream want(expected), got(actual);
    std::string a, b;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(want, a));
        const bool more_b = static_cast<bool>(std::getline(got, b));
        if (!more_a && !more_b)
            return expected == actual ? "" : "the texts differ in their last bytes";
        if (!more_b)
            return "line " + std::to_string(line) + " is missing: " + a;
        if (!more_a)
            return "line " + std::to_string(line) + " is extra: " + b;
        if (a != b)
            return "line " + std::to_string(line) + ": expected [" + a + "] got [" + b + "]";
    }
}

} // namespace output_testing
