// Scripting.Dictionary: keys (strings, numbers, objects) to values, in the
// order they were added; keys compare as the language compares values, text
// keys with or without case (CompareMode).
#pragma once

#include "vbscript/script_object.h"

namespace vbscript {

// A new, empty dictionary (one reference, for the caller).
IDispatch* newDictionary();

}  // namespace vbscript
