// VARIANT lifetime: initialise, clear (releasing what the value owns) and deep copy.
#include "qvcom/runtime.h"

namespace {

// Whether a VARIANT may hold the type: the scalars, strings, interfaces and
// arrays of them, or any of those by reference.
bool isKnownType(VARTYPE vt)
{
    // Any by-reference type is accepted, because clearing never frees what a reference points to.
    if (vt & VT_BYREF)
        return true;
    switch (vt & ~VT_ARRAY) {
    case VT_EMPTY:
    // EMPTY and NULL are valid only as plain values, never as arrays.
    case VT_NULL: return !(vt & VT_ARRAY);
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BOOL:
    case VT_BSTR:
    case VT_ERROR:
    case VT_DISPATCH:
    case VT_UNKNOWN: return true;
    // A bare VT_VARIANT holds no value of its own. Only an array of VARIANTs is accepted.
    case VT_VARIANT: return (vt & VT_ARRAY) != 0;
    default: return false;
    }
}

}  // namespace

QVCOM_API void VariantInit(VARIANT* pvarg)
{
    // A null pointer is ignored. Zeroing the reserved words and the whole 8-byte union leaves no
    // stale pointer behind.
    if (!pvarg)
        return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    pvarg->llVal = 0;
}

QVCOM_API HRESULT VariantClear(VARIANT* pvarg)
{
    if (!pvarg)
        return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    // An unknown type fails without touching the variant.
    if (!isKnownType(vt))
        return DISP_E_BADVARTYPE;
    if (vt & VT_BYREF) {
        // The referenced value belongs to the caller.
    } else if (vt & VT_ARRAY) {
        // If the array cannot be destroyed, the variant keeps its array and type, because the
        // reset below is skipped.
        const HRESULT hr = SafeArrayDestroy(pvarg->parray);
        if (FAILED(hr))
            return hr;
    } else if (vt == VT_BSTR) {
        SysFreeString(pvarg->bstrVal);
    } else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && pvarg->punkVal) {
        pvarg->punkVal->Release();
    }
    // Resetting to EMPTY makes a second clear a no-op.
    VariantInit(pvarg);
    return S_OK;
}

QVCOM_API HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc)
{
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    // Copying a variant onto itself leaves it unchanged.
    if (pvargDest == pvargSrc)
        return S_OK;
    const VARTYPE vt = pvargSrc->vt;
    if (!isKnownType(vt))
        return DISP_E_BADVARTYPE;
    // The bitwise copy shares the source's pointers. The branches below replace each owned one
    // with a new array, a new BSTR or an added reference.
    VARIANT copy = *pvargSrc;
    if (vt & VT_BYREF) {
        // A reference is copied as a reference.
    } else if (vt & VT_ARRAY) {
        // On failure nothing has been allocated yet and the destination is untouched.
        const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
        if (FAILED(hr))
            return hr;
    } else if (vt == VT_BSTR) {
        if (pvargSrc->bstrVal) {
            copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        }
    } else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && pvargSrc->punkVal) {
        pvargSrc->punkVal->AddRef();
    }
    // The destination is cleared only once the copy is complete. If clearing fails, the copy's
    // resources are released and the destination keeps its old value.
    const HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}
