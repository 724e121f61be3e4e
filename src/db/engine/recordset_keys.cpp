// Binding the values of a parameterized criterion: texts as texts, whole numbers that fit as
// integers, other numbers as reals.
#include "db/engine/recordset_keys.h"

#include <string>

namespace db::detail {

void bind_parameters(Statement& statement, const ParameterizedSql& parameters)
{
    for (size_t i = 0; i < parameters.texts.size(); ++i) {
        const std::string& text = parameters.texts[i];
        const int index = static_cast<int>(i) + 1;
        if (!parameters.numeric[i]) {
            statement.bind(index, Value(text));
        } else if (text.find_first_of(".eE") == std::string::npos && text.size() < 19) {
            statement.bind_int64(index, std::stoll(text));
        } else {
            statement.bind(index, Value(std::stod(text)));
        }
    }
}

} // namespace db::detail
