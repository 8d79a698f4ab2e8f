// Array creation, bounds and element access over the runtime's SAFEARRAY.
#include "vbscript/arrays.h"

namespace vbscript {

Value makeArray(std::size_t count)
{
    if (count > (1u << 26))
        throw RuntimeError(kOutOfMemory);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    if (!array)
        throw RuntimeError(kOutOfMemory);
    Value v;
    v.raw().vt = VT_ARRAY | VT_VARIANT;
    v.raw().parray = array;
    return v;
}

Value makeArray(std::vector<Value> items)
{
    Value array = makeArray(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        VARIANT& slot = element(array, static_cast<long>(i));
        slot = items[i].raw();
        items[i].raw().vt = VT_EMPTY;
    }
    return array;
}

SAFEARRAY* arrayOf(const Value& v)
{
    if (!v.isArray() || !v.raw().parray)
        throw RuntimeError(kTypeMismatch);
    return v.raw().parray;
}

long lowerBound(const Value& v)
{
    LONG bound = 0;
    SafeArrayGetLBound(arrayOf(v), 1, &bound);
    return bound;
}

long upperBound(const Value& v)
{
    LONG bound = -1;
    SafeArrayGetUBound(arrayOf(v), 1, &bound);
    return bound;
}

VARIANT& element(const Value& array, long index)
{
    SAFEARRAY* a = arrayOf(array);
    const long lower = a->rgsabound[0].lLbound;
    if (index < lower || index - lower >= static_cast<long>(a->rgsabound[0].cElements))
        throw RuntimeError(kSubscriptOutOfRange);
    if (array.type() != (VT_ARRAY | VT_VARIANT))
        throw RuntimeError(kTypeMismatch);
    return static_cast<VARIANT*>(a->pvData)[index - lower];
}

std::vector<Value> elementsOf(const Value& v)
{
    SAFEARRAY* a = arrayOf(v);
    std::vector<Value> items;
    const ULONG count = a->rgsabound[0].cElements;
    items.reserve(count);
    const VARTYPE vt = v.type() & VT_TYPEMASK;
    for (ULONG i = 0; i < count; ++i) {
        if (vt == VT_VARIANT) {
            items.push_back(Value::copyOf(static_cast<VARIANT*>(a->pvData)[i]));
        } else if (vt == VT_UI1) {
            items.push_back(Value::byte(static_cast<BYTE*>(a->pvData)[i]));
        } else if (vt == VT_BSTR) {
            BSTR s = static_cast<BSTR*>(a->pvData)[i];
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

Value resizedArray(const Value& old, long ubound, bool preserve)
{
    if (ubound < -1)
        throw RuntimeError(kSubscriptOutOfRange);
    Value array = makeArray(static_cast<std::size_t>(ubound + 1));
    if (preserve && old.isArray()) {
        std::vector<Value> items = elementsOf(old);
        for (long i = 0; i <= ubound && i < static_cast<long>(items.size()); ++i) {
            VARIANT& slot = element(array, i);
            slot = items[static_cast<std::size_t>(i)].raw();
            items[static_cast<std::size_t>(i)].raw().vt = VT_EMPTY;
        }
    }
    return array;
}

}  // namespace vbscript
