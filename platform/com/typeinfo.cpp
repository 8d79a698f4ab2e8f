// Type information served from the type description data: a reduced ITypeInfo
// for one interface or coclass. Names match without regard to ASCII case.
#include <new>
#include <string>

#include "qvcom/cpp.h"
#include "qvcom/object.h"
#include "registry_file.h"

namespace {

// HRESULT that GetDocumentation returns when no member of the described interface has the
// requested id.
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MAKE_HRESULT_U(0x8002802Bu);
// Used two ways: as the "no match" value in GetIDsOfNames output, and as the id that asks
// GetDocumentation for the type itself.
constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// A null name on either side never matches. The asked UTF-16 name is converted to UTF-8, and both
// sides pass through foldName, so "Count" matches u"COUNT".
bool sameName(const char* described, LPOLESTR asked)
{
    if (!described || !asked)
        return false;
    const std::u16string_view text(asked);
    return qvcom::registry::foldName(described) == qvcom::registry::foldName(qvcom::utf16ToUtf8(text));
}

// A null out pointer means the caller does not want this text, so the call succeeds. A null source
// string becomes an empty BSTR rather than a null one.
HRESULT giveText(const char* utf8, BSTR* out)
{
    if (!out)
        return S_OK;
    const std::string_view text = utf8 ? utf8 : "";
    *out = QvBstrFromUtf8(text.data(), text.size());
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Holds exactly one of an interface or a coclass description, as QvCreateTypeInfo requires. Both
// are only pointed at, not copied, so they must stay valid while the object lives.
class TypeInfo final : public qvcom::Object<qvcom::Implements<ITypeInfo, IID_ITypeInfo>> {
public:
    TypeInfo(const QvInterfaceDesc* described, const QvCoclassDesc* coclass)
        : interface_(described),
          coclass_(coclass)
    {
    }

    HRESULT GetGuid(GUID* pguid) override
    {
        if (!pguid)
            return E_INVALIDARG;
        // A description without a GUID reports GUID_NULL.
        const GUID* id = interface_ ? interface_->iid : coclass_->clsid;
        *pguid = id ? *id : GUID_NULL;
        return S_OK;
    }

    // The first name is a member, the others its parameters (ids are their
    // positions). A coclass answers for its default interface.
    HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override
    {
        // With no names there is nothing to resolve, and the output array is left untouched.
        if (cNames == 0)
            return S_OK;
        if (!rgszNames || !pMemId)
            return E_INVALIDARG;
        // Every slot starts as MEMBERID_NIL so unmatched parameter names can be detected after the
        // scan.
        for (UINT i = 0; i < cNames; ++i)
            pMemId[i] = MEMBERID_NIL;
        const QvInterfaceDesc* described = members();
        if (!described)
            return DISP_E_UNKNOWNNAME;
        bool memberFound = false;
        // The scan does not stop at the first match. If several members share the name, the last
        // one's dispid is kept.
        for (std::int32_t m = 0; m < described->memberCount; ++m) {
            const QvMemberDesc& member = described->members[m];
            if (!sameName(member.name, rgszNames[0]))
                continue;
            memberFound = true;
            pMemId[0] = member.dispid;
            // Example: names {"Add", "value"} against Add(key, value) give pMemId = {Add's dispid,
            // 1}.
            for (UINT n = 1; n < cNames; ++n)
                for (std::int32_t p = 0; p < member.paramCount; ++p)
                    if (sameName(member.params[p].name, rgszNames[n]))
                        pMemId[n] = p;
        }
        if (!memberFound)
            return DISP_E_UNKNOWNNAME;
        // One unknown parameter name fails the whole call, even though the member id and the other
        // matches are already written.
        for (UINT n = 1; n < cNames; ++n)
            if (pMemId[n] == MEMBERID_NIL)
                return DISP_E_UNKNOWNNAME;
        return S_OK;
    }

    // MEMBERID_NIL documents the type itself.
    HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                             BSTR* pBstrHelpFile) override
    {
        const char* name = nullptr;
        const char* doc = nullptr;
        if (memid == MEMBERID_NIL) {
            name = interface_ ? interface_->name : coclass_->name;
            doc = interface_ ? interface_->helpString : coclass_->helpString;
        } else {
            const QvInterfaceDesc* described = members();
            // Only the name is looked up for a member, so its doc string comes back as an empty
            // BSTR.
            for (std::int32_t m = 0; described && m < described->memberCount && !name; ++m)
                if (described->members[m].dispid == memid)
                    name = described->members[m].name;
            if (!name)
                return TYPE_E_ELEMENTNOTFOUND;
        }
        // Every output is given a defined value before any allocation, so a failure partway still
        // leaves nothing uninitialised.
        if (pdwHelpContext)
            *pdwHelpContext = 0;
        if (pBstrHelpFile)
            *pBstrHelpFile = nullptr;
        if (pBstrDocString)
            *pBstrDocString = nullptr;
        // If allocating the name fails, the doc string stays null.
        HRESULT hr = giveText(name, pBstrName);
        if (SUCCEEDED(hr))
            hr = giveText(doc, pBstrDocString);
        return hr;
    }

    HRESULT GetDescription(const QvInterfaceDesc** ppInterface, const QvCoclassDesc** ppCoclass) override
    {
        if (ppInterface)
            *ppInterface = interface_;
        if (ppCoclass)
            *ppCoclass = coclass_;
        return S_OK;
    }

private:
    // A coclass is described through its default interface. When that is null, lookups report an
    // unknown name or element.
    const QvInterfaceDesc* members() const { return interface_ ? interface_ : coclass_->defaultInterface; }

    const QvInterfaceDesc* interface_;
    const QvCoclassDesc* coclass_;
};

}  // namespace

// The output is cleared first, so every failure returns null. Passing both descriptions or neither
// gives E_INVALIDARG.
QVCOM_API HRESULT QvCreateTypeInfo(const QvInterfaceDesc* pinterface, const QvCoclassDesc* pcoclass,
                                   ITypeInfo** ppTInfo)
{
    if (!ppTInfo)
        return E_POINTER;
    *ppTInfo = nullptr;
    if ((pinterface == nullptr) == (pcoclass == nullptr))
        return E_INVALIDARG;
    *ppTInfo = new (std::nothrow) TypeInfo(pinterface, pcoclass);
    return *ppTInfo ? S_OK : E_OUTOFMEMORY;
}
