// The connection to the reference tables of datums, ellipsoids, units and projections: the seven CSV tables opened
// together from one folder, and where that folder is. Only "transform" is ever written back;
// the per-user copy of the tables is made from the shipped copy and never overwritten.
#pragma once

#include "geodesy/table.h"

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace geodesy {

// The tables a connection opens, each from "<name>.csv" in the folder.
inline constexpr std::array<const char*, 7> reference_table_names = {
    "units", "datum", "ellipsoid", "transform", "transform_parameters", "datumtrf", "ldatum"};

class Connection
{
public:
    // Opens every reference table from the folder. Throws core::ProcessingError naming the folder or the
    // table that cannot be opened; a connection that fails to start stays as it was.
    void start(const std::filesystem::path& folder);
    // Saves "transform" when modified, then closes the tables (even when the save throws).
    void stop();

    bool connected() const { return !tables_.empty(); }
    const std::filesystem::path& folder() const { return folder_; }

    // One of the reference tables by name; throws core::ProcessingError for another name or when not connected.
    Table& table(std::string_view name);
    const Table& table(std::string_view name) const;

    // Writes the "transform" table when its modified flag is set. Throws core::ProcessingError.
    void save_transform_table();

private:
    std::filesystem::path folder_;
    std::map<std::string, Table, std::less<>> tables_;
};

// Where the program's reference tables were installed, read-only: the data/csv folder of the
// source tree when it exists (a developer's build), otherwise the installed share folder.
std::filesystem::path shipped_csv_folder();

// The per-user folder the connection reads: $XDG_DATA_HOME/Quoravel/csv/, or
// ~/.local/share/Quoravel/csv/ when XDG_DATA_HOME is unset or not absolute. Created on first
// use and filled from shipped_csv_folder(). Throws core::ProcessingError when it cannot be created.
std::filesystem::path user_csv_folder();

// Copies every file of `source` that `target` lacks (creating `target`); files already in
// `target` are never overwritten, so the user's edits survive a new release. Throws core::ProcessingError.
void copy_missing_files(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace geodesy
