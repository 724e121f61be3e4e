// The import layer's error: a problem with the data being imported (a field that is not a
// number, a point that cannot be projected) carrying a description a user can read. The
// import routines catch it with the engine's and the library's errors and word the message.
#pragma once

#include <stdexcept>
#include <string>

namespace import {

class ImportError : public std::runtime_error
{
public:
    explicit ImportError(const std::string& description) : std::runtime_error(description) { }
};

} // namespace import
