// Comparing a column of computed numbers with the expected one: the missing value -1e32 must
// come out exactly where it is expected, every other value within a tolerance.
#pragma once

#include "core/missing_values.h"

#include <gtest/gtest.h>
#include <vector>

namespace testing_support {

inline void expect_column_near(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (expected[i] == core::missing_value)
            EXPECT_EQ(actual[i], core::missing_value) << "point " << i;
        else
            EXPECT_NEAR(actual[i], expected[i], tolerance) << "point " << i << ": expected " << expected[i] << ", got "
                                                           << actual[i] << ", difference " << actual[i] - expected[i];
    }
}

} // namespace testing_support
