// The one error type of the image code: a message. The object layer turns it
// into the automation result of the call that failed.
#pragma once

#include <stdexcept>
#include <string>

namespace qv {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when a raster or scratch buffer would pass the pixel ceiling or the
// memory cannot be had.
[[noreturn]] void throwOutOfMemory();

}  // namespace qv
