// The runtime's own look at the per-thread error information.
#pragma once

namespace qvcom {

// Whether the calling thread holds error information (without taking it).
bool threadHasError();

}  // namespace qvcom
