// IDispatch written once: an automation object derives from DispatchObject,
// lists its interfaces, and gives the dispatch table of its members.
#pragma once

#include "qvcom/dispatch_table.h"
#include "qvcom/object.h"

namespace qvcom {

// Dispatched is the class the table's member pointers name: the dual
// interface for typed members, the object's own class for variant members.
template <class Dispatched, class... Entries>
class DispatchObject : public Object<Entries...> {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = dispatchTable().described() ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override
    {
        if (!ppTInfo)
            return E_POINTER;
        *ppTInfo = nullptr;
        if (!dispatchTable().described())
            return E_NOTIMPL;
        if (iTInfo != 0)
            return DISP_E_BADINDEX;
        return QvCreateTypeInfo(&dispatchTable().description(), nullptr, ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (!(riid == GUID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        return dispatchTable().getIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override
    {
        if (!(riid == GUID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        return dispatchTable().invoke(static_cast<Dispatched*>(this), errorSource(), member, flags, params,
                                      result, excepInfo, argErr);
    }

protected:
    virtual const DispatchTable& dispatchTable() const = 0;
    // The object's name in the errors of its variant members.
    virtual const char* errorSource() const { return dispatchTable().description().name; }
};

}  // namespace qvcom
