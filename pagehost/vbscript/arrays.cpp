// Array creation, bounds and element access over the runtime's SAFEARRAY.
#include "vbscript/arrays.h"

#include <algorithm>

namespace vbscript {

namespace {

// A null array from the creation call means it could not be allocated, reported as Out of memory;
// otherwise the Value is typed as an array of VARIANT holding it.
Value adoptArray(SAFEARRAY* array)
{
    if (!array)
        throw RuntimeError(kOutOfMemory);
    Value v;
    v.raw().vt = VT_ARRAY | VT_VARIANT;
    v.raw().parray = array;
    return v;
}

// Moves the values into the array's first elements in memory order.
void moveInto(const Value& array, std::vector<Value>& items, std::size_t count)
{
    auto* slots = static_cast<VARIANT*>(arrayOf(array)->pvData);
    for (std::size_t i = 0; i < count; ++i) {
        // Each VARIANT is copied bit for bit and its source set to Empty, so its contents end up
        // only in the array slot.
        slots[i] = items[i].raw();
        items[i].raw().vt = VT_EMPTY;
    }
}

}  // namespace

Value makeArray(std::size_t count)
{
    // Caps a one-dimensional array at 1 << 26 (67,108,864) elements before asking for memory.
    if (count > (1u << 26))
        throw RuntimeError(kOutOfMemory);
    return adoptArray(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count)));
}

Value makeArray(std::vector<Value> items)
{
    Value array = makeArray(items.size());
    moveInto(array, items, items.size());
    return array;
}

Value makeArray(std::span<const std::int32_t> upperBounds, std::size_t maxElements)
{
    if (upperBounds.empty() || upperBounds.size() > kMaxDimensions)
        throw RuntimeError(kSubscriptOutOfRange);
    // The dimensions that are not empty count too: ReDim Preserve may later
    // give the empty one elements.
    std::vector<SAFEARRAYBOUND> bounds;
    // Product of the non-zero dimension sizes, checked against maxElements. E.g. upper bounds {9,
    // -1, 4} give sizes 10, 0 and 5, and a product of 50.
    std::size_t nonEmpty = 1;
    for (const std::int32_t upper : upperBounds) {
        if (upper < -1)
            throw RuntimeError(kSubscriptOutOfRange);
        // Widening to 64 bits lets an upper bound of INT32_MAX give its count without overflow; -1
        // gives 0.
        const auto count = static_cast<std::size_t>(std::int64_t{upper} + 1);
        bounds.push_back({static_cast<ULONG>(count), 0});
        if (count == 0)
            continue;
        // Compares by division so that the product cannot overflow before it is tested.
        if (nonEmpty > maxElements / count)
            throw RuntimeError(kOutOfMemory);
        nonEmpty *= count;
    }
    return adoptArray(SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.data()));
}

SAFEARRAY* arrayOf(const Value& v)
{
    if (!v.isArray() || !v.raw().parray)
        throw RuntimeError(kTypeMismatch);
    return v.raw().parray;
}

int dimensionsOf(const Value& v)
{
    return static_cast<int>(SafeArrayGetDim(arrayOf(v)));
}

long lowerBound(const Value& v, long dimension)
{
    LONG bound = 0;
    if (dimension < 1 || FAILED(SafeArrayGetLBound(arrayOf(v), static_cast<UINT>(dimension), &bound)))
        throw RuntimeError(kSubscriptOutOfRange);
    return bound;
}

long upperBound(const Value& v, long dimension)
{
    LONG bound = -1;
    if (dimension < 1 || FAILED(SafeArrayGetUBound(arrayOf(v), static_cast<UINT>(dimension), &bound)))
        throw RuntimeError(kSubscriptOutOfRange);
    return bound;
}

std::size_t elementCount(const SAFEARRAY* array)
{
    std::size_t total = 1;
    for (USHORT i = 0; i < array->cDims; ++i)
        total *= array->rgsabound[i].cElements;
    return total;
}

VARIANT& element(const Value& array, std::span<const std::int32_t> subscripts)
{
    SAFEARRAY* a = arrayOf(array);
    // Each dimension needs exactly one subscript; SafeArrayPtrOfIndex then checks every subscript
    // against its bounds.
    if (subscripts.size() != a->cDims)
        throw RuntimeError(kSubscriptOutOfRange);
    // The runtime's signature takes LONG* but only reads the subscripts.
    void* slot = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(a, const_cast<LONG*>(subscripts.data()), &slot)))
        throw RuntimeError(kSubscriptOutOfRange);
    // Only arrays of VARIANT hand out slots, since the reference is typed VARIANT; arrays of other
    // element types can still be read through elementsOf.
    if (array.type() != (VT_ARRAY | VT_VARIANT))
        throw RuntimeError(kTypeMismatch);
    return *static_cast<VARIANT*>(slot);
}

VARIANT& element(const Value& array, std::int32_t index)
{
    return element(array, std::span<const std::int32_t>(&index, 1));
}

std::vector<Value> elementsOf(const Value& v)
{
    SAFEARRAY* a = arrayOf(v);
    std::vector<Value> items;
    const std::size_t count = elementCount(a);
    items.reserve(count);
    // The element type comes from the Value's type. Arrays of bytes, strings, Long, Integer and
    // Double become values; any other element type is Type mismatch.
    const VARTYPE vt = v.type() & VT_TYPEMASK;
    for (std::size_t i = 0; i < count; ++i) {
        if (vt == VT_VARIANT) {
            items.push_back(Value::copyOf(static_cast<VARIANT*>(a->pvData)[i]));
        } else if (vt == VT_UI1) {
            items.push_back(Value::byte(static_cast<BYTE*>(a->pvData)[i]));
        } else if (vt == VT_BSTR) {
            BSTR s = static_cast<BSTR*>(a->pvData)[i];
            // A null BSTR reads as the empty string.
            items.push_back(Value::string({s ? s : u"", SysStringLen(s)}));
        } else if (vt == VT_I4) {
            items.push_back(Value::longInt(static_cast<LONG*>(a->pvData)[i]));
        } else if (vt == VT_I2) {
            items.push_back(Value::integer(static_cast<SHORT*>(a->pvData)[i]));
        } else if (vt == VT_R8) {
            items.push_back(Value::real(static_cast<double*>(a->pvData)[i]));
        } else {
            throw RuntimeError(kTypeMismatch);
        }
    }
    return items;
}

std::vector<Value> vectorElementsOf(const Value& v)
{
    if (dimensionsOf(v) != 1)
        throw RuntimeError(kTypeMismatch);
    return elementsOf(v);
}

Value resizedArray(const Value& old, std::span<const std::int32_t> upperBounds, bool preserve,
                   std::size_t maxElements)
{
    if (preserve && old.isArray()) {
        // Every dimension but the last keeps its bounds, so the elements that
        // stay are the leading ones in memory order.
        const int dimensions = dimensionsOf(old);
        if (static_cast<std::size_t>(dimensions) != upperBounds.size())
            throw RuntimeError(kSubscriptOutOfRange);
        // Dimensions are counted from 1, so upperBounds holds dimension d at index d - 1.
        for (int d = 1; d < dimensions; ++d)
            if (lowerBound(old, d) != 0 || upperBound(old, d) != upperBounds[d - 1])
                throw RuntimeError(kSubscriptOutOfRange);
    }
    Value array = makeArray(upperBounds, maxElements);
    if (preserve && old.isArray()) {
        std::vector<Value> items = elementsOf(old);
        // Growing copies every old element; shrinking keeps the leading ones. E.g. bounds {2,1} (6
        // elements) resized to {2,0} keep the 3 whose last subscript is 0.
        moveInto(array, items, std::min(items.size(), elementCount(arrayOf(array))));
    }
    return array;
}

Value clearedArray(const Value& v)
{
    SAFEARRAY* a = arrayOf(v);
    std::vector<SAFEARRAYBOUND> bounds;
    // rgsabound holds the dimensions last first, so reading it from the end gives them back in the
    // order SafeArrayCreate takes.
    for (UINT d = a->cDims; d >= 1; --d)
        bounds.push_back(a->rgsabound[d - 1]);
    // The new array holds VARIANT elements, whatever the old element type.
    return adoptArray(SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.data()));
}

}  // namespace vbscript
