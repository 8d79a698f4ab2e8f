// SAFEARRAYs of one or more dimensions. The descriptor (with a hidden header
// holding the element type before it) and the elements are two blocks, so that
// SafeArrayRedim can replace the elements while the descriptor stays where
// VARIANTs point to it. Elements are zero-initialised (a zeroed VARIANT is
// VT_EMPTY, a zeroed BSTR is null) and stored with the first subscript varying
// fastest. As automation lays it out, rgsabound holds the dimensions in reverse:
// rgsabound[0] is the last (most significant) dimension, the one Redim changes.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "qvcom/runtime.h"

namespace {

constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;
constexpr ULONG kMaxLocks = 0xFFFF;

struct alignas(16) ArrayHeader {
    VARTYPE vt;
};

constexpr std::size_t kDescriptorOffset = sizeof(ArrayHeader);

ArrayHeader* headerOf(SAFEARRAY* psa)
{
    return reinterpret_cast<ArrayHeader*>(reinterpret_cast<char*>(psa) - kDescriptorOffset);
}

// Element size and feature flags of the supported element types; 0 when unsupported.
ULONG elementSize(VARTYPE vt, USHORT& features)
{
    features = FADF_HAVEVARTYPE;
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE: return 8;
    case VT_BSTR: features |= FADF_BSTR; return sizeof(BSTR);
    case VT_UNKNOWN: features |= FADF_UNKNOWN; return sizeof(IUnknown*);
    case VT_DISPATCH: features |= FADF_DISPATCH; return sizeof(IDispatch*);
    case VT_VARIANT: features |= FADF_VARIANT; return sizeof(VARIANT);
    default: return 0;
    }
}

bool madeHere(const SAFEARRAY* psa)
{
    return psa && psa->cDims >= 1 && (psa->fFeatures & FADF_HAVEVARTYPE);
}

// Whether lLbound + cElements - 1 is a LONG, so that GetUBound can answer it.
bool upperBoundFits(const SAFEARRAYBOUND& bound)
{
    return std::int64_t{bound.lLbound} + bound.cElements - 1 <= std::numeric_limits<LONG>::max();
}

// The number of elements over `count` bounds, or false when any partial
// product of the dimensions, or the bytes of elements of `size` bytes each,
// would not fit in memory's address range. A zero dimension does not excuse
// the others: Redim may later make it non-zero.
bool elementCount(const SAFEARRAYBOUND* bounds, UINT count, ULONG size, std::size_t& total)
{
    std::size_t nonZero = 1;
    bool empty = false;
    for (UINT i = 0; i < count; ++i) {
        if (bounds[i].cElements == 0) {
            empty = true;
            continue;
        }
        if (nonZero > std::numeric_limits<std::size_t>::max() / size / bounds[i].cElements)
            return false;
        nonZero *= bounds[i].cElements;
    }
    total = empty ? 0 : nonZero;
    return true;
}

std::size_t elementCount(const SAFEARRAY* psa)
{
    std::size_t total = 1;
    for (USHORT i = 0; i < psa->cDims; ++i)
        total *= psa->rgsabound[i].cElements;  // checked when the array was made
    return total;
}

// Releases what the `count` elements from `start` own and zeroes them.
void clearElements(const SAFEARRAY* psa, void* start, std::size_t count)
{
    if (psa->fFeatures & FADF_BSTR) {
        auto* items = static_cast<BSTR*>(start);
        for (std::size_t i = 0; i < count; ++i)
            SysFreeString(items[i]);
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* items = static_cast<IUnknown**>(start);
        for (std::size_t i = 0; i < count; ++i)
            if (items[i])
                items[i]->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* items = static_cast<VARIANT*>(start);
        for (std::size_t i = 0; i < count; ++i)
            VariantClear(&items[i]);
    }
    if (count)
        std::memset(start, 0, count * psa->cbElements);
}

// Zeroed memory for `bytes` bytes; never null for zero bytes, so that pvData
// always points somewhere.
void* allocateElements(std::size_t bytes)
{
    return std::calloc(bytes ? bytes : 1, 1);
}

enum class BoundOrder { FirstDimensionFirst, AsStored };

// An array of `cDims` dimensions, its bounds given either as callers name
// dimensions or as the descriptor stores them (the last dimension first).
SAFEARRAY* createArray(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* bounds, BoundOrder order)
{
    USHORT features;
    const ULONG size = elementSize(vt, features);
    if (size == 0 || cDims == 0 || cDims > std::numeric_limits<USHORT>::max() || !bounds)
        return nullptr;
    const std::size_t descriptorBytes = kDescriptorOffset + sizeof(SAFEARRAY) +
                                        (cDims - 1) * sizeof(SAFEARRAYBOUND);
    std::unique_ptr<void, decltype(&std::free)> block(std::calloc(1, descriptorBytes), std::free);
    if (!block)
        return nullptr;
    auto* header = new (block.get()) ArrayHeader{vt};
    auto* psa = new (reinterpret_cast<char*>(header) + kDescriptorOffset) SAFEARRAY{};
    for (UINT i = 0; i < cDims; ++i) {
        psa->rgsabound[i] = order == BoundOrder::AsStored ? bounds[i] : bounds[cDims - 1 - i];
        if (!upperBoundFits(psa->rgsabound[i]))
            return nullptr;
    }
    std::size_t count;
    if (!elementCount(psa->rgsabound, cDims, size, count))
        return nullptr;
    psa->pvData = allocateElements(count * size);
    if (!psa->pvData)
        return nullptr;
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = features;
    psa->cbElements = size;
    psa->cLocks = 0;
    block.release();
    return psa;
}

// The descriptor's bound of dimension nDim (1 is the first), or null.
SAFEARRAYBOUND* boundOf(SAFEARRAY* psa, UINT nDim)
{
    if (nDim < 1 || nDim > psa->cDims)
        return nullptr;
    return &psa->rgsabound[psa->cDims - nDim];
}

// The element at rgIndices (one subscript per dimension, the first dimension
// first), or null when a subscript is outside its bounds.
void* elementAt(SAFEARRAY* psa, const LONG* rgIndices)
{
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (UINT dim = 1; dim <= psa->cDims; ++dim) {
        const SAFEARRAYBOUND& bound = *boundOf(psa, dim);
        const std::int64_t position = std::int64_t{rgIndices[dim - 1]} - bound.lLbound;
        if (position < 0 || position >= std::int64_t{bound.cElements})
            return nullptr;
        offset += static_cast<std::size_t>(position) * stride;
        stride *= bound.cElements;
    }
    return static_cast<char*>(psa->pvData) + offset * psa->cbElements;
}

// Copies one element of the array's type from `from` to the empty `to`,
// taking its own string, reference or value.
HRESULT copyElement(const SAFEARRAY* psa, const void* from, void* to)
{
    if (psa->fFeatures & FADF_BSTR) {
        const BSTR s = *static_cast<const BSTR*>(from);
        BSTR copy = nullptr;
        if (s && !(copy = SysAllocStringLen(s, SysStringLen(s))))
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(to) = copy;
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* target = static_cast<VARIANT*>(to);
        VariantInit(target);
        return VariantCopy(target, static_cast<const VARIANT*>(from));
    } else {
        std::memcpy(to, from, psa->cbElements);
        if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH))
            if (IUnknown* object = *static_cast<IUnknown* const*>(from))
                object->AddRef();
    }
    return S_OK;
}

bool isLocked(SAFEARRAY* psa)
{
    return std::atomic_ref<ULONG>(psa->cLocks).load() > 0;
}

}  // namespace

QVCOM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound)
{
    return createArray(vt, cDims, rgsabound, BoundOrder::FirstDimensionFirst);
}

QVCOM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    const SAFEARRAYBOUND bound{cElements, lLbound};
    return createArray(vt, 1, &bound, BoundOrder::AsStored);
}

QVCOM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (!psa)
        return S_OK;
    if (!madeHere(psa))
        return E_INVALIDARG;  // not made here: nothing this runtime may free
    if (isLocked(psa))
        return DISP_E_ARRAYISLOCKED;
    clearElements(psa, psa->pvData, elementCount(psa));
    std::free(psa->pvData);
    std::free(headerOf(psa));
    return S_OK;
}

QVCOM_API HRESULT SafeArrayLock(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    std::atomic_ref<ULONG> locks(psa->cLocks);
    ULONG current = locks.load();
    do {
        if (current >= kMaxLocks)
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(current, current + 1));
    return S_OK;
}

QVCOM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    std::atomic_ref<ULONG> locks(psa->cLocks);
    ULONG current = locks.load();
    do {
        if (current == 0)
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(current, current - 1));
    return S_OK;
}

QVCOM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData)
{
    if (!psa || !ppvData)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

QVCOM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa)
{
    return SafeArrayUnlock(psa);
}

QVCOM_API UINT SafeArrayGetDim(SAFEARRAY* psa)
{
    return psa ? psa->cDims : 0;
}

QVCOM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound)
{
    if (!psa || !plLbound)
        return E_INVALIDARG;
    const SAFEARRAYBOUND* bound = boundOf(psa, nDim);
    if (!bound)
        return DISP_E_BADINDEX;
    *plLbound = bound->lLbound;
    return S_OK;
}

QVCOM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound)
{
    if (!psa || !plUbound)
        return E_INVALIDARG;
    const SAFEARRAYBOUND* bound = boundOf(psa, nDim);
    if (!bound)
        return DISP_E_BADINDEX;
    *plUbound = static_cast<LONG>(std::int64_t{bound->lLbound} + bound->cElements - 1);
    return S_OK;
}

QVCOM_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData)
{
    if (!psa || !rgIndices || !ppvData)
        return E_INVALIDARG;
    *ppvData = elementAt(psa, rgIndices);
    return *ppvData ? S_OK : DISP_E_BADINDEX;
}

QVCOM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv)
{
    if (!madeHere(psa) || !rgIndices || !pv)
        return E_INVALIDARG;
    const void* item = elementAt(psa, rgIndices);
    if (!item)
        return DISP_E_BADINDEX;
    return copyElement(psa, item, pv);
}

QVCOM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv)
{
    if (!madeHere(psa) || !rgIndices)
        return E_INVALIDARG;
    void* item = elementAt(psa, rgIndices);
    if (!item)
        return DISP_E_BADINDEX;
    // Strings and interfaces come as the value itself, other types by address.
    const bool byValue = psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH);
    if (!byValue && !pv)
        return E_INVALIDARG;
    alignas(16) char fresh[sizeof(VARIANT)];
    const HRESULT hr = copyElement(psa, byValue ? static_cast<const void*>(&pv) : pv, fresh);
    if (FAILED(hr))
        return hr;
    clearElements(psa, item, 1);
    std::memcpy(item, fresh, psa->cbElements);
    return S_OK;
}

QVCOM_API HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew)
{
    if (!madeHere(psa) || !psaboundNew || !upperBoundFits(*psaboundNew))
        return E_INVALIDARG;
    if (isLocked(psa))
        return DISP_E_ARRAYISLOCKED;
    const SAFEARRAYBOUND old = psa->rgsabound[0];
    psa->rgsabound[0] = *psaboundNew;
    std::size_t newTotal;
    const bool fits = elementCount(psa->rgsabound, psa->cDims, psa->cbElements, newTotal);
    psa->rgsabound[0] = old;
    if (!fits)
        return E_OUTOFMEMORY;
    void* data = allocateElements(newTotal * psa->cbElements);
    if (!data)
        return E_OUTOFMEMORY;
    // The last dimension has the largest stride: its slices are contiguous, so
    // the kept leading slices keep every element at its place.
    const std::size_t oldTotal = elementCount(psa);
    const std::size_t kept = std::min(oldTotal, newTotal);
    clearElements(psa, static_cast<char*>(psa->pvData) + kept * psa->cbElements, oldTotal - kept);
    if (kept)
        std::memcpy(data, psa->pvData, kept * psa->cbElements);
    std::free(psa->pvData);
    psa->pvData = data;
    psa->rgsabound[0] = *psaboundNew;
    return S_OK;
}

QVCOM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut)
{
    if (!ppsaOut)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa)
        return S_OK;
    if (!madeHere(psa))
        return E_INVALIDARG;
    SAFEARRAY* copy = createArray(headerOf(psa)->vt, psa->cDims, psa->rgsabound, BoundOrder::AsStored);
    if (!copy)
        return E_OUTOFMEMORY;
    const std::size_t count = elementCount(psa);
    if (psa->fFeatures & (FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN | FADF_DISPATCH)) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = i * psa->cbElements;
            const HRESULT hr = copyElement(psa, static_cast<char*>(psa->pvData) + at,
                                           static_cast<char*>(copy->pvData) + at);
            if (FAILED(hr)) {
                SafeArrayDestroy(copy);
                return hr;
            }
        }
    } else if (count) {
        std::memcpy(copy->pvData, psa->pvData, count * psa->cbElements);
    }
    *ppsaOut = copy;
    return S_OK;
}
