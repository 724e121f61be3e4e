// The processing library's one error type. Every failure of the reference tables, the
// connection and the projections is thrown as core::ProcessingError with a message a user can read:
// it names the file, table or coordinate system involved and the reason.
#pragma once

#include <stdexcept>
#include <string>

namespace core {

class ProcessingError : public std::runtime_error
{
public:
    explicit ProcessingError(const std::string& message) : std::runtime_error(message) { }
};

} // namespace core
