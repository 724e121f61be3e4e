// The checks of the import screen's "Import Data" button, in the order the user meets them:
// the five selections (XYZ and reduced data only), the survey year (XYZ data only), and at
// least one file. Each returns the message to show; empty when the import may start.
#pragma once

#include "import/reduced_data.h"

#include <optional>
#include <string>
#include <string_view>

namespace import {

// The import kinds of the import screen, numbered as its entry buttons are.
enum class ImportKind
{
    xyz_data = 0,
    reduced_data = 1,
    gravity_corrections = 2,
};

// What the screen holds when "Import Data" is pressed; a selection without a value is a list
// with nothing selected.
struct ImportRequest
{
    ImportKind kind = ImportKind::reduced_data;
    std::optional<int> source;
    std::optional<int> country;
    std::optional<int> map;
    std::optional<int> coordinate_system;
    std::optional<int> operator_id;
    std::string survey_year_text;
    int selected_files = 0;
    // Gravity corrections: the data file the corrections apply to, when one was chosen.
    std::optional<int> corrected_file;
};

// On success `selections` holds the five IDs (zeros for gravity corrections) and, for XYZ
// data, `survey_year` the year as a whole number from 1901 to 9999.
std::string check_import_request(const ImportRequest& request, ImportSelections& selections, int& survey_year);

// The survey year's check alone: a whole number greater than 1900 and at most 9999.
std::string check_survey_year(std::string_view text, int& survey_year);

} // namespace import
