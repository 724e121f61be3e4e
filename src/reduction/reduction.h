// The gravity reduction of a data file: its used readings, in time order, form loops of
// base-station readings around field readings; each loop is written to a channel database
// in the reductions folder, reduced there (tide, meter height, drift, normal gravity, free
// air, Bouguer slab) and the results are stored back in the readings. Each field reading
// takes its position from its own location, the loop's end points from the file's base
// station; nothing is keyed by station number, and only the file's own rows are read.
#pragma once

#include "core/host.h"
#include "db/session.h"
#include "geodesy/connection.h"

#include <filesystem>
#include <string>

namespace reduction {

// Everything a reduction needs; base_method (1 smallest spanning pair, 2 block average, 0
// not yet asked) stays in force between runs. An empty working_folder means the reductions
// folder of the open database (see reductions_folder), created when a file is first written.
struct ReductionContext
{
    db::Session& session;
    geodesy::Connection& connection;
    core::Host& host;
    std::filesystem::path working_folder;
    int base_method = 0;
};

// The folder of the work files of a database: "NAME reductions" beside the database file,
// NAME being the file name without its extension.
std::filesystem::path reductions_folder(const std::filesystem::path& database_file);

// Whether a reduction brings the locations' Bouguer values up to date itself, or leaves that to
// its caller, which changes more before it runs the Bouguer chain once.
enum class LocationFollowUp
{
    now,
    by_caller,
};

// Reduces one data file: 0 done or nothing to do, -1 stopped after a message, -2 stopped by
// the user's choice, -3 reduced but the locations' values could not be brought up to date.
// Readings without a density get 2.6 first; the stored anomalies use each reading's density.
// Missing values (empty, -99999, -1e32) are never computed with: a field reading with a
// missing input (Grav, ETC, reading time, meter height, a location's position) gets -99999 in
// its six result fields, a reading without a time is left out of the loops, and a loop whose
// end point, base station or meter (GMT difference) lacks a value is not reduced (its
// readings get -99999) while the other loops are; one message lists them. Status -1 when a
// loop could not be reduced, 0 when only single readings could not.
int reduce_data_file(ReductionContext& context, const std::string& file_name,
                     LocationFollowUp locations = LocationFollowUp::now);
// Every data file of the open database whose stored name has no extension, ending with a
// summary message: files reduced, files with problems and where the work files are. 0 when
// every file was reduced; -3 (partly done) when some were and others had problems or were not
// reached; -1 when none was.
int reduce_all_files(ReductionContext& context);

// The formula applied to loops, of the list "Gravity_Formulas" in the working folder.
inline constexpr const char* reduction_formula = "1967";

// The items of the question asked when a base block holds more than one reading.
inline constexpr const char* base_method_prompt = "This data has multiple base station readings";
inline constexpr const char* base_method_items[] = {
    "Use the smallest spanning base station pair",
    "Use the average of multiple base station readings",
    "Specify which base stations to use",
};

} // namespace reduction
