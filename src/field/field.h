// The field layer's entry points, for the screens and the batch program to include:
//   open_brackfell, upgrade_brackfell, close_brackfell, connect_field_database (open_brackfell.h)
//   fill_upload_screen, file_readings, purge_incomplete_readings (file_list.h)
//   validate_brackfell, meter_criterion (validation.h)
//   upload_brackfell, map_lookups, map_lookup_table (upload.h)
//   upload_meters, clear_brackfell, download_tables, delete_brackfell_data,
//   download_lookup_tables (exchange.h)
//   FieldLink, FieldContext, UploadView / TextUploadView (field_link.h)
#pragma once

#include "field/exchange.h"
#include "field/field_link.h"
#include "field/file_list.h"
#include "field/open_brackfell.h"
#include "field/upload.h"
#include "field/validation.h"
