// The checks run before readings or meters are taken from the field database: every meter
// known to the survey database (or accepted by the user, asked afresh at each validation),
// every coordinate system the readings use defined in the field database, and every value
// the upload needs present in every reading of the listed files, and no reading without a file
// name (listed or not). Writes its report into the upload screen's report box; changes nothing
// in either database.
#pragma once

#include "field/field_link.h"

#include <string>

namespace field {

// The criterion that finds a meter configuration by serial number and drift-correction date.
// The date is matched by its value to the millisecond (the stored day numbers are whole
// milliseconds), never through a date text that drops the fraction of a second.
std::string meter_criterion(int serial_number, double drift_corr_date);
std::string meter_criterion(int serial_number, const db::Value& drift_corr_date);

// 0 when everything can be uploaded, -1 after the report and the message.
int validate_brackfell(FieldContext& context);

inline constexpr const char* validation_failed =
    "The data contained in the Brackfell database contains errors and will not be uploaded";

} // namespace field
