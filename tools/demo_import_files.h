// Files beside the demo database that let a user try the text import: a regional XYZ grid of
// the demo field, and the dummy base station "Unknown" that XYZ data is stored against.
#pragma once

#include <string>

// The XYZ file written beside the demo database.
inline constexpr const char* demo_xyz_file_name = "Regional grid.xyz";
inline constexpr int demo_grid_side = 21; // stations per row and per column
inline constexpr double demo_grid_spacing = 1000.0; // metres

// Adds the "Unknown" base station to the database at `database_path` and writes the XYZ file
// into `folder`. Throws on failure.
void add_demo_import_files(const std::string& database_path, const std::string& folder);
