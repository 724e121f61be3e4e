// The file parameters editor's work without widgets: loading what all readings of one data file
// share, checking the shown values, writing the changed ones with one statement per table
// (never one find per reading), the recalculations a change calls for, the file's reduction and
// the deletion of a file with its readings and the locations no other reading uses.
#pragma once

#include "db/lookup_names.h"
#include "reduction/reduction.h"

#include <array>
#include <string>
#include <vector>

namespace editors {

// The seven lists of the editor, in the order their selections are checked.
enum class FileList
{
    base_station,
    operator_name,
    source,
    country,
    map,
    coord_system,
    licence,
};
inline constexpr int file_list_count = 7;

// Where each list comes from and what it writes: the readings' or the locations' field.
struct FileListSource
{
    const char* bracketed_table;
    const char* name_field;
    const char* target_field;
    bool on_location; // false: a field of the readings
    const char* missing_message;
};
const FileListSource& file_list_source(FileList list);

using FileListIds = std::array<int, file_list_count>; // -1: no entry

inline constexpr double no_factor = -99999.0;

// What the editor loaded for one file.
struct LoadedFile
{
    int file_id = -1;
    std::string file_name;
    long long reading_count = 0;
    std::vector<double> factors; // distinct levelling factors of the field readings
    bool has_field_readings = false;
    std::string meter; // serial number of the first field reading's meter
    std::string date; // its reading time, "dd-mmm-yyyy"
    FileListIds ids {-1, -1, -1, -1, -1, -1, -1};
    double levelling_factor = no_factor;

    bool various() const { return factors.size() >= 2; }
    // "Various", or the factor with "0.000".
    std::string level_factor_text() const;
};

// What the dialog shows when a save is asked for.
struct ShownFile
{
    FileListIds ids {-1, -1, -1, -1, -1, -1, -1};
    std::string level_factor_text;
};

inline constexpr const char* various_text = "Various";
inline constexpr const char* invalid_factor_message = "The levelling factor is not valid";

// The entries of one list, filled from its table ordered by name, the row's ID as item data.
std::vector<db::ComboEntry> file_list_entries(db::Database& database, FileList list);

// Loads the file "ID = file_id". 0, or -1 after the error message.
int load_file_parameters(db::Session& session, core::Host& host, int file_id, LoadedFile& loaded);

// The message of the first failed check, empty when the shown values may be saved.
std::string check_file_values(const ShownFile& shown);

// The changes the shown values make, and the work they call for.
struct FileChanges
{
    std::array<bool, file_list_count> lists {};
    bool factor = false;
    double new_factor = no_factor;

    bool changed(FileList list) const { return lists[static_cast<size_t>(list)]; }
    bool any() const;
    bool readings_written() const; // source, operator, base station or factor
    bool locations_written() const; // country, map, coordinate system or licence
    bool recalc_geographic() const { return changed(FileList::coord_system); }
    bool reduce_file() const { return changed(FileList::base_station); }
    bool recalc_chain() const { return recalc_geographic() || reduce_file() || factor; }
};
FileChanges file_changes(const LoadedFile& loaded, const ShownFile& shown);

// Checks and writes the changed values of the loaded file, then runs the recalculations the
// changes call for: the geographic coordinates, the file's reduction, the repeat flags and the
// Bouguer chain. The writes to readings and locations form one transaction. 0 (also when
// nothing changed), or -1 after a message (a failed check writes nothing).
int save_file_record(reduction::ReductionContext& context, const LoadedFile& loaded, const ShownFile& shown);

// "Perform Reductions For This File": the reduction, then "Data reductions complete".
int perform_file_reductions(reduction::ReductionContext& context, const LoadedFile& loaded);
inline constexpr const char* reductions_complete = "Data reductions complete";

// "Delete All Data For This File": asks first; deletes the file's row, its readings and the
// locations no other reading uses in one transaction, then recalculates the repeat flags and
// the Bouguer chain and reloads the name lists. 0 deleted, -2 not confirmed, -1 after a message
// (nothing deleted).
int delete_file_data(reduction::ReductionContext& context, const LoadedFile& loaded);
std::string delete_question(const std::string& file_name);

} // namespace editors
