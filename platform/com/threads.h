// Per-thread initialisation state, for the functions that require it.
#pragma once

namespace qvcom {

bool threadInitialised();

}  // namespace qvcom
