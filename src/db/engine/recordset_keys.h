// Internal to the recordset modules: the markers a keyset holds in place of a row's key, and the
// binding of a parameterized criterion's values to a statement.
#pragma once

#include "db/engine/sql_translator.h"
#include "db/engine/statement.h"

#include <cstdint>
#include <limits>

namespace db::detail {

// A row deleted through the recordset.
inline constexpr std::int64_t deleted_key = std::numeric_limits<std::int64_t>::min();
// A joined table with no row for this one (an outer join).
inline constexpr std::int64_t null_key = std::numeric_limits<std::int64_t>::min() + 1;

void bind_parameters(Statement& statement, const ParameterizedSql& parameters);

} // namespace db::detail
