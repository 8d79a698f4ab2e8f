// One-dimensional SAFEARRAYs (vectors). Each array is one block: a hidden
// header with the element type, the SAFEARRAY descriptor, then the elements,
// zero-initialised (a zeroed VARIANT is VT_EMPTY, a zeroed BSTR is null).
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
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

// The descriptor starts at a 16-byte boundary after the header, the elements
// at the next 16-byte boundary after the descriptor.
constexpr std::size_t kDescriptorOffset = sizeof(ArrayHeader);
constexpr std::size_t kDataOffset = kDescriptorOffset + ((sizeof(SAFEARRAY) + 15) & ~std::size_t{15});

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
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
        return 8;
    case VT_BSTR:
        features |= FADF_BSTR;
        return sizeof(BSTR);
    case VT_UNKNOWN:
        features |= FADF_UNKNOWN;
        return sizeof(IUnknown*);
    case VT_DISPATCH:
        features |= FADF_DISPATCH;
        return sizeof(IDispatch*);
    case VT_VARIANT:
        features |= FADF_VARIANT;
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// Releases what the elements own and zeroes them.
void clearElements(SAFEARRAY* psa)
{
    const ULONG count = psa->rgsabound[0].cElements;
    if (psa->fFeatures & FADF_BSTR) {
        auto* items = static_cast<BSTR*>(psa->pvData);
        for (ULONG i = 0; i < count; ++i)
            SysFreeString(items[i]);
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* items = static_cast<IUnknown**>(psa->pvData);
        for (ULONG i = 0; i < count; ++i)
            if (items[i])
                items[i]->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* items = static_cast<VARIANT*>(psa->pvData);
        for (ULONG i = 0; i < count; ++i)
            VariantClear(&items[i]);
    }
    std::memset(psa->pvData, 0, std::size_t{count} * psa->cbElements);
}

bool isVector(const SAFEARRAY* psa) { return psa && psa->cDims == 1; }

}  // namespace

QVCOM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    USHORT features;
    const ULONG size = elementSize(vt, features);
    if (size == 0)
        return nullptr;
    if (cElements > (std::numeric_limits<std::size_t>::max() - kDataOffset) / size)
        return nullptr;
    const std::size_t bytes = kDataOffset + std::size_t{cElements} * size;
    void* block = std::calloc(1, bytes);
    if (!block)
        return nullptr;
    auto* header = new (block) ArrayHeader{vt};
    auto* psa = new (reinterpret_cast<char*>(header) + kDescriptorOffset) SAFEARRAY{};
    psa->cDims = 1;
    psa->fFeatures = features;
    psa->cbElements = size;
    psa->cLocks = 0;
    psa->pvData = reinterpret_cast<char*>(block) + kDataOffset;
    psa->rgsabound[0] = {cElements, lLbound};
    return psa;
}

QVCOM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (!psa)
        return S_OK;
    if (!isVector(psa) || !(psa->fFeatures & FADF_HAVEVARTYPE))
        return E_INVALIDARG;   // not made here: nothing this runtime may free
    if (std::atomic_ref<ULONG>(psa->cLocks).load() > 0)
        return DISP_E_ARRAYISLOCKED;
    clearElements(psa);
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

QVCOM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

QVCOM_API UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

QVCOM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound)
{
    if (!psa || !plLbound)
        return E_INVALIDARG;
    if (nDim != 1 || !isVector(psa))
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[0].lLbound;
    return S_OK;
}

QVCOM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound)
{
    if (!psa || !plUbound)
        return E_INVALIDARG;
    if (nDim != 1 || !isVector(psa))
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& bound = psa->rgsabound[0];
    *plUbound = static_cast<LONG>(std::int64_t{bound.lLbound} + bound.cElements - 1);
    return S_OK;
}

QVCOM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut)
{
    if (!ppsaOut)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa)
        return S_OK;
    if (!isVector(psa) || !(psa->fFeatures & FADF_HAVEVARTYPE))
        return E_INVALIDARG;
    const SAFEARRAYBOUND bound = psa->rgsabound[0];
    SAFEARRAY* copy = SafeArrayCreateVector(headerOf(psa)->vt, bound.lLbound, bound.cElements);
    if (!copy)
        return E_OUTOFMEMORY;
    const ULONG count = bound.cElements;
    if (psa->fFeatures & FADF_BSTR) {
        auto* from = static_cast<BSTR*>(psa->pvData);
        auto* to = static_cast<BSTR*>(copy->pvData);
        for (ULONG i = 0; i < count; ++i) {
            if (from[i] && !(to[i] = SysAllocStringLen(from[i], SysStringLen(from[i])))) {
                SafeArrayDestroy(copy);
                return E_OUTOFMEMORY;
            }
        }
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* from = static_cast<VARIANT*>(psa->pvData);
        auto* to = static_cast<VARIANT*>(copy->pvData);
        for (ULONG i = 0; i < count; ++i) {
            const HRESULT hr = VariantCopy(&to[i], &from[i]);
            if (FAILED(hr)) {
                SafeArrayDestroy(copy);
                return hr;
            }
        }
    } else {
        std::memcpy(copy->pvData, psa->pvData, std::size_t{count} * psa->cbElements);
        if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            auto* items = static_cast<IUnknown**>(copy->pvData);
            for (ULONG i = 0; i < count; ++i)
                if (items[i])
                    items[i]->AddRef();
        }
    }
    *ppsaOut = copy;
    return S_OK;
}
