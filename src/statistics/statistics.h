// The statistics subsystem's entry points: the facts of each data file and the figures of one
// file or of the whole database, and the site map's view, points and picking.
#pragma once

#include "statistics/file_statistics.h"
#include "statistics/map_points.h"
#include "statistics/map_raster.h"
#include "statistics/site_map_view.h"
