// The output subsystem's entry points: the report of the last query and its results grid, the
// output variables and their list file, and the text and channel-database output.
#pragma once

#include "output/gdb_output.h"
#include "output/output_variables.h"
#include "output/query_output.h"
#include "output/report.h"
#include "output/result_rows.h"
