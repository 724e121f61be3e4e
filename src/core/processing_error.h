// The processing library's one error type. Every failure of the reference tables, the
// connection and the projections is thrown as gx::Error with a message a user can read:
// it names the file, table or coordinate system involved and the reason.
#pragma once

#include <stdexcept>
#include <string>

namespace gx {

class Error : public std::runtime_error
{
public:
    explicit Error(const std::string& message) : std::runtime_error(message) { }
};

} // namespace gx
