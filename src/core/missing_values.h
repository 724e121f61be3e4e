// The missing value of computed numbers (coordinates, channel values, tide and drift): a value
// is present only when it is above -1e30; -1e32 is what those routines write for "no value". NaN counts as missing too,
// because it is not above anything.
#pragma once

#include "core/status.h"

namespace core {

inline constexpr double missing_value = core::dummy_value;

constexpr bool is_present(double value)
{
    return value > -1e30;
}

} // namespace core
