// The checks of "Import Data" on the import screen, as plain functions returning the message.
#include "import/import_request.h"

#include "core/text_fields.h"

#include <cmath>

namespace import {

namespace {

// Ties one optional selection of the request to the ImportSelections field it fills and to the
// message shown when it has no value, so that one loop can check all five through pointers to
// members.
struct SelectionCheck
{
    std::optional<int> ImportRequest::*chosen;
    int ImportSelections::*stored;
    const char* message;
};

// The order matters: the first selection without a value ends the check, so the user hears about
// the source before the country, and so on down the list.
constexpr SelectionCheck selection_checks[] = {
    {&ImportRequest::source, &ImportSelections::source, "You must select a data source"},
    {&ImportRequest::country, &ImportSelections::country, "You must select a country"},
    {&ImportRequest::map, &ImportSelections::map, "You must select a map sheet"},
    {&ImportRequest::coordinate_system, &ImportSelections::coordinate_system, "You must select a coordinate system"},
    {&ImportRequest::operator_id, &ImportSelections::operator_id, "You must select an operator"},
};

} // namespace

// survey_year is changed only on success; "2023.5" fails the first test and "1900" the second,
// while an empty or blank text fails to parse.
std::string check_survey_year(std::string_view text, int& survey_year)
{
    double value = 0.0;
    // A year of 10000 or more cannot be a date; a fraction of a year is no year either.
    if (!core::parse_number(core::trim_blanks(text), value) || value != std::floor(value) || value > 9999.0)
        return "The survey year is not valid";
    if (value <= 1900.0)
        return "The survey year must be greater than 1900";
    survey_year = static_cast<int>(value);
    return {};
}

std::string check_import_request(const ImportRequest& request, ImportSelections& selections, int& survey_year)
{
    // The results are built in a local copy and copied out only at the end, so a failed check
    // leaves the caller's selections and year as they were.
    ImportSelections chosen;
    if (request.kind != ImportKind::gravity_corrections) {
        for (const SelectionCheck& check : selection_checks) {
            const std::optional<int>& id = request.*check.chosen;
            if (!id)
                return check.message;
            chosen.*check.stored = *id;
        }
    }
    int year = 0;
    if (request.kind == ImportKind::xyz_data) {
        if (std::string message = check_survey_year(request.survey_year_text, year); !message.empty())
            return message;
    }
    if (request.selected_files <= 0)
        return "You must select at least one file to import";
    // A gravity-corrections import with no data file chosen stores 0 here.
    if (request.kind == ImportKind::gravity_corrections)
        chosen.corrected_file = request.corrected_file.value_or(0);
    selections = chosen;
    survey_year = year;
    return {};
}

} // namespace import
