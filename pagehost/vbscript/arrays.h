// Arrays of the language: SAFEARRAYs of VARIANT with lower bounds 0 and one
// or more dimensions (the language allows up to 60).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vbscript/value.h"

namespace vbscript {

constexpr std::size_t kMaxDimensions = 60;

// An array of `count` Empty elements (count 0 gives the empty array that
// Array() and Split("") give, with UBound -1).
Value makeArray(std::size_t count);
Value makeArray(std::vector<Value> items);
// An array of Empty elements with the given upper bounds, one per dimension
// (-1 gives an empty dimension). Subscript out of range for a bound below -1
// or more than kMaxDimensions; Out of memory for more than maxElements elements.
Value makeArray(std::span<const std::int32_t> upperBounds, std::size_t maxElements);
// Throws Type mismatch when v is no array.
SAFEARRAY* arrayOf(const Value& v);
int dimensionsOf(const Value& v);
// Bounds of dimension `dimension` (1 is the first); Subscript out of range
// for a dimension the array does not have.
long lowerBound(const Value& v, long dimension = 1);
long upperBound(const Value& v, long dimension = 1);
// The number of elements over every dimension.
std::size_t elementCount(const SAFEARRAY* array);
// The element at the subscripts, for reading and writing; Subscript out of
// range for a subscript outside its bounds or a count other than the array's
// dimensions.
VARIANT& element(const Value& array, std::span<const std::int32_t> subscripts);
VARIANT& element(const Value& array, std::int32_t index);
// The elements as values, in memory order (the first subscript varies fastest).
std::vector<Value> elementsOf(const Value& v);
// The elements of a one-dimensional array; Type mismatch for more dimensions.
std::vector<Value> vectorElementsOf(const Value& v);
// The array with new upper bounds. With preserve, elements are kept where
// their subscripts stay inside; only the last dimension may then change
// (Subscript out of range otherwise, and for a different number of dimensions).
Value resizedArray(const Value& old, std::span<const std::int32_t> upperBounds, bool preserve,
                   std::size_t maxElements);
// An array of the same bounds with Empty elements (Erase of a fixed array).
Value clearedArray(const Value& v);

}  // namespace vbscript
