// The structure check run each time a survey database is opened for writing: the tables and
// fields that older files lack are added and the steps of each later version run, all in one
// transaction that ends by writing the current version.
#pragma once

#include "core/host.h"
#include "db/engine/database.h"

#include <functional>
#include <string>

namespace db {

// What the table count found, passed on to the upgrade.
struct StructureFindings
{
    bool has_coord_param = false;
    bool has_version = false;
    bool has_query_definitions = false;
    bool has_polygons = false;
};

// Recalculates the geographic coordinates of the opened database (provided by the
// projection layer, which sits above this one); 0 on success.
using GeographicRecalculation = std::function<int()>;

// What an opened survey file needs before it is worked on: nothing; the steps of the versions
// after its own (its structure reads as it is); or structure that a reading needs too.
enum class UpgradeNeed
{
    none,
    version_steps,
    structure,
};
UpgradeNeed upgrade_need(Database& database, const StructureFindings& findings, const std::string& program_version);

// Adds what is missing, in one transaction. A file whose stored version is older than
// program_version also gets the steps of each later version (the current relations and
// indexes, no obsolete tables, its older coordinate systems converted into projection
// definitions, its geographic coordinates recalculated), each skipping the work the file
// already has, and then the current version, written last. A failure anywhere rolls all of it
// back: the file is as it was, and the next open upgrades it. 0 on success, -1 after the
// error has been shown (status "Failed to upgrade the database").
int upgrade_database(Database& database, core::Host& host, const StructureFindings& findings,
                     const std::string& program_version, const GeographicRecalculation& recalc_geographic = {});

// Converts the older form of LookUp:CoordSys (CName, cz1, cz2, pl1, cs, fe, fn) into
// LookUp:CoordParam and the current LookUp:CoordSys, and points the base stations and the
// given table's field at the new IDs. 0, or -1 after the error has been shown.
int upgrade_projection_tables(Database& database, core::Host& host, const std::string& bracketed_table,
                              const std::string& field);

// QuoravelVersion of the first row of the Version table; throws db::Error when it has none.
std::string read_database_version(Database& database);
// Creates Version holding program_version; errors are ignored.
void create_version_table(Database& database, const std::string& program_version);
// Deletes a table when there is one.
void drop_table(Database& database, const std::string& name);
// Creates the relation named primary + foreign unless one of that name exists.
void ensure_relation(Database& database, const std::string& primary_table, const std::string& foreign_table,
                     const std::string& primary_field, const std::string& foreign_field, int attributes);

} // namespace db
