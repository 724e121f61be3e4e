// The database layer's one error type: every engine failure is thrown as db::Error,
// carrying a description a user can read, the SQL text involved and the engine's code.
#pragma once

#include <stdexcept>
#include <string>

namespace db {

class Error : public std::runtime_error
{
public:
    explicit Error(const std::string& description, std::string sql = {}, int engine_code = 0);

    // The text the program shows after its own message ("... : " + description()).
    const std::string& description() const { return description_; }
    const std::string& sql() const { return sql_; }
    int engine_code() const { return engine_code_; }
    // Whether another connection held the file past the wait (the engine's busy or locked).
    bool is_locked() const;

private:
    std::string description_;
    std::string sql_;
    int engine_code_;
};

} // namespace db
