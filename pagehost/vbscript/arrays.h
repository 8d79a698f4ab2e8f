// Arrays of the language: one-dimensional SAFEARRAYs of VARIANT, lower bound 0.
#pragma once

#include <vector>

#include "vbscript/value.h"

namespace vbscript {

// An array of `count` Empty elements (count 0 gives the empty array that
// Array() and Split("") give, with UBound -1).
Value makeArray(std::size_t count);
Value makeArray(std::vector<Value> items);
// Throws Type mismatch when v is no array.
SAFEARRAY* arrayOf(const Value& v);
long lowerBound(const Value& v);
long upperBound(const Value& v);
// The element at index, for reading and writing; Subscript out of range outside the bounds.
VARIANT& element(const Value& array, long index);
// The elements as values.
std::vector<Value> elementsOf(const Value& v);
// The array resized to upper bound `ubound`, elements kept where preserve is set.
Value resizedArray(const Value& old, long ubound, bool preserve);

}  // namespace vbscript
