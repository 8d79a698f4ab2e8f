// The runtime's own use of the per-thread error information.
#pragma once

#include <string_view>

namespace qvcom {

// Replaces the calling thread's error information by one with this source and description.
void setThreadError(std::string_view source, std::string_view description);
// Whether the calling thread holds error information (without taking it).
bool threadHasError();

}  // namespace qvcom
