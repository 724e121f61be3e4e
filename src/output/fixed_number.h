// Fixed-decimal number texts for the output files, written straight into a buffer. Gives the
// same text as core::format_number with the patterns "0", "0.0", "0.00", ... (rounding half
// away from zero on the value's 15 significant digits), without building strings per value.
#pragma once

#include <string>

namespace output {

// Appends `value` with exactly `decimals` decimals (0 to 9).
void append_fixed(std::string& out, double value, int decimals);

// The decimals of a pattern "0", "0.0", "0.000", ...
int pattern_decimals(const char* pattern);

} // namespace output
