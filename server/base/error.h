// The one error type of the image code: a message and, where the failure has
// one, an automation result code (0 when it has none).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, std::int32_t resultCode = 0)
        : std::runtime_error(message), resultCode_(resultCode)
    {
    }
    std::int32_t resultCode() const { return resultCode_; }

private:
    std::int32_t resultCode_;
};

// Raised when a raster or scratch buffer would pass the pixel ceiling or the
// memory cannot be had.
[[noreturn]] void throwOutOfMemory();

}  // namespace qv
