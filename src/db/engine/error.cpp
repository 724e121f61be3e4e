// db::Error construction.
#include "db/engine/error.h"

#include <sqlite3.h>
#include <utility>

namespace db {

Error::Error(const std::string& description, std::string sql, int engine_code)
    : std::runtime_error(description), description_(description), sql_(std::move(sql)), engine_code_(engine_code)
{ }

bool Error::is_locked() const
{
    const int primary = engine_code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace db
