// The query subsystem's entry points: the criteria and their selection clause, the query run
// with its polygon mask, and saved queries.
#pragma once

#include "query/query_criteria.h"
#include "query/query_definition.h"
#include "query/query_run.h"
#include "query/saved_queries.h"
