// The import layer's entry points, for the screens and the batch program to include:
//   import_reduced_data              — reduced-data files (reduced_data.h)
//   import_xyz_data, XyzColumnDialog — XYZ and gravity-correction files (xyz_data.h)
//   xyz_mapping, reset_xyz_mapping, check_xyz_next, check_xyz_done — their column mapping (xyz_mapping.h)
//   check_import_request, ImportKind      — the checks of "Import Data" (import_request.h)
//   ImportContext, ImportSelections, ImportFiles, ImportLog / TextImportLog — what an import receives
//   find_or_add_source_file, ask_and_delete_file_readings, find_or_add_location, store_reading,
//   find_meter, find_newest_meter    — the record routines every importer shares (records.h)
//   PointProjector, LineReader, TransactionGuard — projection, file reading, one transaction
#pragma once

#include "import/error.h"
#include "import/import_log.h"
#include "import/import_request.h"
#include "import/line_reader.h"
#include "import/point_projector.h"
#include "import/records.h"
#include "import/reduced_data.h"
#include "import/transaction_guard.h"
#include "import/xyz_data.h"
#include "import/xyz_mapping.h"
