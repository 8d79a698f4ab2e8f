// The server's one class factory, made when the library is loaded.
#pragma once

#include "qvcom/object.h"

namespace qvobject {

// Lives as long as the library: its references count towards DllCanUnloadNow.
class ImageObjectFactory final
    : public qvcom::Interfaces<qvcom::Implements<IClassFactory, IID_IClassFactory>> {
public:
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;
};

ImageObjectFactory& imageObjectFactory();

}  // namespace qvobject
