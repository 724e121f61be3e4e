// The polygons subsystem's entry points: polygon files and the Polygons table, the loaded
// polygons with their prepared tests, and the polygon mask of a query run.
#pragma once

#include "polygons/polygon_file.h"
#include "polygons/polygon_mask.h"
#include "polygons/polygon_store.h"
#include "polygons/polygon_test.h"
#include "polygons/polygon_types.h"
