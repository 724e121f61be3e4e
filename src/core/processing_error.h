// The one error type of the processing routines: the reference tables and projections
// (geodesy), channel databases and expressions (channels), and the tide, drift and formula list
// (gravity) throw core::ProcessingError with a message a user can read, naming the file, table,
// channel or coordinate system involved and the reason.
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
