// "Import Data" checks: each refusal in its order, the survey year's bounds, and the
// selections that reach the import.
#include "import/import_request.h"

#include <gtest/gtest.h>

namespace {

using import::ImportKind;
using import::ImportRequest;

// Each list gets a different value (11 to 15), so the hand-over test can tell which list fed which
// selection. With the year "1995" and two files, an unchanged request passes for every kind.
ImportRequest complete_request(ImportKind kind)
{
    ImportRequest request;
    request.kind = kind;
    request.source = 11;
    request.country = 12;
    request.map = 13;
    request.coordinate_system = 14;
    request.operator_id = 15;
    request.survey_year_text = "1995";
    request.selected_files = 2;
    return request;
}

struct RequestCase
{
    const char* name;
    ImportKind kind;
    void (*change)(ImportRequest&);
    const char* message;
};

// Each row starts from a complete request of its kind, applies its change, and expects either the
// exact refusal text or "" for acceptance.
const RequestCase request_cases[] = {
    {"complete xyz", ImportKind::xyz_data, [](ImportRequest&) {}, ""},
    {"no source", ImportKind::xyz_data, [](ImportRequest& r) { r.source.reset(); }, "You must select a data source"},
    // Several gaps: the first in the screen's order is named.
    {"no country nor operator", ImportKind::reduced_data,
     [](ImportRequest& r) {
         // Both country and operator are cleared, but only the country is named, because it is
         // checked first.
         r.country.reset();
         r.operator_id.reset();
     },
     "You must select a country"},
    {"no map", ImportKind::reduced_data, [](ImportRequest& r) { r.map.reset(); }, "You must select a map sheet"},
    {"no coordinate system", ImportKind::xyz_data, [](ImportRequest& r) { r.coordinate_system.reset(); },
     "You must select a coordinate system"},
    {"no operator", ImportKind::xyz_data, [](ImportRequest& r) { r.operator_id.reset(); },
     "You must select an operator"},
    {"lists before files", ImportKind::reduced_data,
     [](ImportRequest& r) {
         // The empty source is reported ahead of the missing files: the lists are checked before
         // the file count.
         r.source.reset();
         r.selected_files = 0;
     },
     "You must select a data source"},
    {"no files", ImportKind::reduced_data, [](ImportRequest& r) { r.selected_files = 0; },
     "You must select at least one file to import"},
    {"year before files", ImportKind::xyz_data,
     [](ImportRequest& r) {
         // For xyz data, an empty year is reported before the missing files, so the year check
         // comes between the lists and the files.
         r.survey_year_text = "";
         r.selected_files = 0;
     },
     "The survey year is not valid"},
    {"reduced data needs no year", ImportKind::reduced_data, [](ImportRequest& r) { r.survey_year_text = "x"; }, ""},
    {"corrections need no lists nor year", ImportKind::gravity_corrections,
     [](ImportRequest& r) {
         // Starts from an empty request: a corrections import is accepted with no list selections
         // and no year text, as long as one file is chosen.
         r = ImportRequest {};
         r.kind = ImportKind::gravity_corrections;
         r.selected_files = 1;
     },
     ""},
    {"corrections need a file", ImportKind::gravity_corrections, [](ImportRequest& r) { r.selected_files = 0; },
     "You must select at least one file to import"},
};

TEST(ImportRequest, ChecksRunInTheScreensOrder)
{
    for (const RequestCase& test : request_cases) {
        ImportRequest request = complete_request(test.kind);
        test.change(request);
        import::ImportSelections selections;
        // Starts at -1 only so a value the check writes would show; only the message is compared
        // here.
        int year = -1;
        // Compared exactly, so any change to wording or order of the checks shows up as a failure
        // naming the row.
        EXPECT_EQ(import::check_import_request(request, selections, year), test.message) << test.name;
    }
}

TEST(ImportRequest, SuccessHandsOverTheSelectionsAndTheYear)
{
    import::ImportSelections selections;
    int year = 0;
    ASSERT_EQ(import::check_import_request(complete_request(ImportKind::xyz_data), selections, year), "");
    // The year text "1995" is parsed into the int out-parameter only when the request passes.
    EXPECT_EQ(year, 1995);
    EXPECT_EQ(selections.source, 11);
    EXPECT_EQ(selections.country, 12);
    EXPECT_EQ(selections.map, 13);
    EXPECT_EQ(selections.coordinate_system, 14);
    EXPECT_EQ(selections.operator_id, 15);

    // Gravity corrections carry no selections, even when the lists have some.
    ASSERT_EQ(import::check_import_request(complete_request(ImportKind::gravity_corrections), selections, year), "");
    // The same selections object still holds 11 to 15 from the xyz check, so the zeros show that
    // corrections reset the selections rather than leave them.
    EXPECT_EQ(selections.source, 0);
    EXPECT_EQ(selections.operator_id, 0);
}

TEST(ImportRequest, SurveyYearIsAWholeNumberFrom1901To9999)
{
    const struct
    {
        const char* text;
        const char* message;
        int year;
    } cases[] = {
        {"1901", "", 1901},
        {" 2024 ", "", 2024},
        {"9999", "", 9999},
        {"1900", "The survey year must be greater than 1900", 0},
        {"-5", "The survey year must be greater than 1900", 0},
        {"", "The survey year is not valid", 0},
        {"nineteen", "The survey year is not valid", 0},
        {"1995.5", "The survey year is not valid", 0},
        {"10000", "The survey year is not valid", 0},
        {"1e308", "The survey year is not valid", 0},
    };
    // Surrounding spaces are allowed. 1900 and negative numbers get "greater than 1900", while
    // text, fractions, values above 9999 and 1e308 get "not valid". On a refusal, the year is left
    // at or set to the 0 it starts with.
    for (const auto& test : cases) {
        int year = 0;
        EXPECT_EQ(import::check_survey_year(test.text, year), test.message) << test.text;
        EXPECT_EQ(year, test.year) << test.text;
    }
}

} // namespace
