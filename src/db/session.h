// The state of the program's open databases: the names last chosen, the open flags, the
// code of the current open operation, the open survey database with its kept recordsets
// and lookup name lists, and the workspace whose transactions span the open databases.
#pragma once

#include "core/host.h"
#include "db/access_conversion.h"
#include "db/engine/database.h"
#include "db/engine/file_lock.h"
#include "db/engine/workspace.h"
#include "db/kept_recordsets.h"
#include "db/lookup_names.h"
#include "db/schema.h"
#include "db/upgrade.h"

#include <functional>
#include <memory>
#include <string>

namespace db {

struct Session
{
    std::string program_version = schema::program_version;
    std::string database_name; // full path of the survey database last chosen
    std::string field_database_name; // full path of the field-logger database last chosen
    bool database_open = false;
    bool field_database_open = false;
    int open_status = 0;

    std::unique_ptr<Database> database;
    // Held on the survey database file from the first check of an open to its close, so that
    // no second instance opens, backs up or compacts it meanwhile.
    FileLock database_lock;
    Workspace workspace;
    KeptRecordsets tables;
    LookupNames names;

    // Held on the field-logger database file while it is open.
    FileLock field_database_lock;
    // The opening and closing of the field-logger database (the field layer's open_brackfell and
    // close_brackfell, which sits above this one), set by the program. open_database_file in
    // field mode ends in the first; without it the field database cannot be opened.
    std::function<int(core::Host& host, const std::string& path)> open_field_database;
    std::function<void()> close_field_database;

    // Recalculates the geographic coordinates when an older file is upgraded; set by the
    // program to the projection layer's routine (nothing is recalculated without it).
    GeographicRecalculation recalc_geographic;
    // Converts an Access file chosen for opening; set by the program to the conversion
    // library's routine (without it an Access file is refused with a message).
    AccessConversion convert_access;
};

} // namespace db
