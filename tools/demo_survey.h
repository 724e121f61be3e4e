// The demo survey of the run command: three data files of base-field-base loops whose
// readings carry a known Bouguer field, elevation effects, Earth tide and meter drift; and a
// field database of two more files of the same field to upload.
#pragma once

#include "geodesy/connection.h"

#include <string>

// Creates the demo survey database at `path` (which must not exist). Throws on failure.
void build_demo_survey(const std::string& path, geodesy::Connection& tables);
// Creates the demo field database at `path` (which must not exist): the field logger's copies of
// the lookup rows under IDs of its own, and two files of base-field-base loops (DEMO04, DEMO05)
// north of the survey, ready for "Upload Brackfell Data". Throws on failure.
void build_demo_field_database(const std::string& path, geodesy::Connection& tables);

// The field the demo readings were built from: the density of its Bouguer slab, the normal
// gravity (1967 formula) and the Bouguer anomaly at a grid position of MGA zone 54.
inline constexpr double demo_density = 2.67;
double demo_normal_gravity(double latitude);
double demo_anomaly(double easting, double northing);
