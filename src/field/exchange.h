// The field database's other exchanges: the meter upload, emptying the field database and
// downloading the survey database's lookup tables, base stations and meters into it (IDs
// kept, so that field IDs equal survey IDs afterwards), with the two permissions the field
// logger obeys and one Lookup:Updated row per download.
#pragma once

#include "field/field_link.h"

namespace field {

// "Upload Meters": validates, then copies the field meter configurations the survey database
// lacks. Rows added before an engine error stay; the error is shown.
void upload_meters(FieldContext& context);

// Empties the twelve field tables (throws db::Error) and empties the screen's lists. Inside a
// transaction of the caller's; see delete_brackfell_data for the button's own.
void clear_brackfell(FieldContext& context);
// Fills the emptied field database from the survey database (throws db::Error).
void download_tables(FieldContext& context);

// "Delete Brackfell Data": clear_brackfell in one field-database transaction. 0, or -1 after
// the message (the field database is then as it was).
int delete_brackfell_data(FieldContext& context);
// "Download Lookup Tables" and "Download Tables to Brackfell": clear_brackfell and
// download_tables in one field-database transaction. With ask_first, a field database that
// still holds readings (perhaps never uploaded) is emptied only after the user agrees. 0, -2
// when the user declined, or -1 after the message (the field database is then as it was).
int download_lookup_tables(FieldContext& context, bool ask_first);

inline constexpr const char* readings_left_question =
    "The Brackfell database still holds readings, which may not have been uploaded yet.\n"
    "Delete them and download the lookup tables?";

} // namespace field
