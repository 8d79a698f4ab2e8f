// The class factory and the server counts it keeps.
#include "object/class_factory.h"

#include <new>

#include "object/image_object.h"
#include "object/server_counts.h"

namespace qvobject {

namespace {

// Made during library load, before any export can be called.
ImageObjectFactory gFactory;
// Shared with TqvImageObject, whose constructor and destructor change liveObjects, and with
// LockServer, which changes the same count.
ServerCounts gCounts;

}  // namespace

ServerCounts& serverCounts()
{
    return gCounts;
}
ImageObjectFactory& imageObjectFactory()
{
    return gFactory;
}

// Counts only the factory's own references and returns the new count plus one; from zero
// references AddRef returns 2, and the matching Release returns 1.
ULONG ImageObjectFactory::AddRef()
{
    return static_cast<ULONG>(++gCounts.factoryReferences) + 1;
}

ULONG ImageObjectFactory::Release()
{
    return static_cast<ULONG>(--gCounts.factoryReferences) + 1;
}

HRESULT ImageObjectFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    // Aggregation is refused unless the outer object asks for IUnknown.
    if (pUnkOuter && !(riid == IID_IUnknown))
        return CLASS_E_NOAGGREGATION;
    TqvImageObject* object = new (std::nothrow) TqvImageObject;
    if (!object)
        return E_UNEXPECTED;
    const HRESULT hr = object->QueryInterface(riid, ppvObject);
    object->Release();
    return hr;
}

// Uses the liveObjects count that each image object changes over its life, so one lock weighs as
// much as one live object.
HRESULT ImageObjectFactory::LockServer(BOOL fLock)
{
    if (fLock)
        ++gCounts.liveObjects;
    else
        --gCounts.liveObjects;
    return S_OK;
}

}  // namespace qvobject
