// Channel math: statements such as "@l=sin(Latitude/57.29578);FreeAir=Gravity-978031.846*(1+
// 0.005278895*(@l**2));" evaluated over whole channels of one line, on muParser. Owns the
// statement syntax; muParser's own header stays inside expression.cpp.
//
// Syntax: statements separated by ';', each "name=expression". A name starting with '@' is a
// local variable of the text; any other name is a channel, found without regard to case and
// created (double, shown on the line) when assigned and missing. "**" is the power, as "^" is;
// functions are muParser's (sin, cos, sqrt, abs, min, max, ...), in any case. Blanks and NUL
// characters around and between statements are ignored. For each row, when any channel or
// local a statement reads is missing (not above -1e30), or the result is not a finite number,
// the statement gives the missing value -1e32 in that row.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace channels {

class ChannelDatabase;
struct LineId;

struct NameLess
{
    using is_transparent = void;
    bool operator()(std::string_view left, std::string_view right) const;
};

// Channel values by name, names compared without regard to ASCII case.
using ColumnMap = std::map<std::string, std::vector<double>, NameLess>;

// Evaluates the text over `rows` rows of the columns: a shorter column reads as missing past
// its end; an assigned column is created when absent and has `rows` values afterwards.
// Returns the names of the assigned columns as stored in the map, in order of first
// assignment. Throws core::ProcessingError with the statement and muParser's message for a syntax error
// or an unknown name; the columns are then unchanged.
std::vector<std::string> evaluate_expression(std::string_view text, ColumnMap& columns, std::size_t rows);

// Evaluates the text over the line's channels (rows: ChannelDatabase::row_count) and writes
// every assigned channel; channels are locked for the write and left as they were found.
// Throws core::ProcessingError, writing nothing when the text cannot be evaluated.
void apply_expression(ChannelDatabase& database, LineId line, std::string_view text);

} // namespace channels
