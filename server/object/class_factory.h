// The server's one class factory, made when the library is loaded.
#pragma once

#include "qvcom/interfaces.h"

namespace qvobject {

class ImageObjectFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;
};

ImageObjectFactory& imageObjectFactory();

}  // namespace qvobject
