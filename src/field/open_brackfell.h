// Opening, upgrading and closing the field database: the table count (before anything in the
// file is changed), the structure upgrade of older files, the kept recordsets; and the hooks
// through which the survey layer's open_database_file reaches these routines.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"
#include "db/session.h"
#include "field/field_link.h"
#include "geodesy/connection.h"

#include <string>

namespace field {

// Opens the field database `path` next to the open survey database: 0 open, -1 failed (after
// the message). link.progress_code is 0 after a complete open; callers treat any other code as
// a failure. A file that is not a field database (a survey database among them) is refused
// before the upgrade touches it; the open survey database's own file is refused under any name.
int open_brackfell(FieldLink& link, db::Session& session, geodesy::Connection& connection, core::Host& host,
                   const std::string& path);
// Closes the kept recordsets and the database, ignoring every error; nothing when none is open.
void close_brackfell(FieldLink& link, db::Session& session) noexcept;
void close_brackfell_tables(FieldLink& link) noexcept;

// Adds what an older field database lacks: Version, IsLevelled and MeterHeight of the
// readings, LookUp:MeterHeight, LookUp:Stations, the projection tables and the readings'
// longitude and latitude. 0, or -1 after the error was shown.
int upgrade_brackfell(db::Database& database, geodesy::Connection& connection, core::Host& host,
                      const std::string& program_version);

// Sets the session's hooks so that open_database_file in field mode ends in open_brackfell
// and every close of the field database runs close_brackfell. The link and the connection must
// outlive the session's use of the hooks.
void connect_field_database(FieldLink& link, db::Session& session, geodesy::Connection& connection);

} // namespace field
