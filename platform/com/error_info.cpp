// Error information: the error object (IErrorInfo and ICreateErrorInfo) and
// the one slot per thread that SetErrorInfo fills and GetErrorInfo empties.
#include <new>
#include <string>

#include "error_info.h"
#include "qvcom/cpp.h"
#include "qvcom/errors.h"
#include "qvcom/object.h"

namespace {

// Copies up to the terminating zero; a null pointer gives an empty string.
std::u16string textOf(LPOLESTR s)
{
    if (!s)
        return {};
    std::u16string out;
    while (*s)
        out += *s++;
    return out;
}

HRESULT giveBstr(const std::u16string& text, BSTR* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // SysAllocStringLen returns a real BSTR even for length 0, so an empty field gives an empty
    // string, not null; null here means the allocation failed.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Holds copies of every field, so callers may free their strings after each Set call; each Get
// call hands out a new BSTR that the caller frees.
class ErrorObject final : public qvcom::Object<qvcom::Implements<IErrorInfo, IID_IErrorInfo>,
                                               qvcom::Implements<ICreateErrorInfo, IID_ICreateErrorInfo>> {
public:
    HRESULT GetGUID(GUID* pGUID) override
    {
        if (!pGUID)
            return E_INVALIDARG;
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* p) override { return giveBstr(source_, p); }
    HRESULT GetDescription(BSTR* p) override { return giveBstr(description_, p); }
    HRESULT GetHelpFile(BSTR* p) override { return giveBstr(helpFile_, p); }
    HRESULT GetHelpContext(DWORD* p) override
    {
        if (!p)
            return E_INVALIDARG;
        *p = helpContext_;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID rguid) override
    {
        guid_ = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) override
    {
        source_ = textOf(s);
        return S_OK;
    }
    HRESULT SetDescription(LPOLESTR s) override
    {
        description_ = textOf(s);
        return S_OK;
    }
    HRESULT SetHelpFile(LPOLESTR s) override
    {
        helpFile_ = textOf(s);
        return S_OK;
    }
    HRESULT SetHelpContext(DWORD context) override
    {
        helpContext_ = context;
        return S_OK;
    }

private:
    GUID guid_ = GUID_NULL;
    std::u16string source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// Each thread has its own slot, so error information set on one thread is never read by another.
thread_local qvcom::ComPtr<IErrorInfo> threadErrorSlot;

}  // namespace

QVCOM_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = new (std::nothrow) ErrorObject;
    return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}

QVCOM_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo)
{
    // Replaces whatever the slot held; a null perrinfo empties it.
    threadErrorSlot = qvcom::ComPtr<IErrorInfo>::share(perrinfo);
    return S_OK;
}

QVCOM_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = threadErrorSlot.detach();
    // Taking empties the slot, so a second call returns S_FALSE with a null pointer.
    return *pperrinfo ? S_OK : S_FALSE;
}

namespace qvcom {

QVCOM_EXPORT void setErrorInfo(std::string_view source, std::string_view description, const IID& iid)
{
    ComPtr<ICreateErrorInfo> created;
    // If the object cannot be created, the thread's previous error information stays in place.
    if (FAILED(CreateErrorInfo(created.put())))
        return;
    std::u16string sourceText = utf8ToUtf16(source);
    std::u16string descriptionText = utf8ToUtf16(description);
    // The Set calls copy the text, so the UTF-16 locals need only outlive these calls.
    created->SetGUID(iid);
    created->SetSource(sourceText.data());
    created->SetDescription(descriptionText.data());
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(created.queryInterface(IID_IErrorInfo, info)))
        SetErrorInfo(0, info.get());
}

QVCOM_EXPORT void fillExcepInfo(EXCEPINFO* excepInfo, std::string_view source, std::string_view description,
                                HRESULT code)
{
    if (!excepInfo)
        return;
    *excepInfo = EXCEPINFO{};
    // Fields not set below stay zero or null.
    excepInfo->bstrSource = Bstr(source).detach();
    excepInfo->bstrDescription = Bstr(description).detach();
    excepInfo->scode = code;
}

QVCOM_EXPORT void fillExcepInfoFromThread(EXCEPINFO* excepInfo, HRESULT code)
{
    if (!excepInfo)
        return;
    *excepInfo = EXCEPINFO{};
    // The code is set even when no error information exists; in that case the text fields stay
    // null.
    excepInfo->scode = code;
    ComPtr<IErrorInfo> error;
    // Reading consumes the thread's error information, so it cannot be reported twice.
    if (GetErrorInfo(0, error.put()) != S_OK || !error)
        return;
    error->GetSource(&excepInfo->bstrSource);
    error->GetDescription(&excepInfo->bstrDescription);
    error->GetHelpFile(&excepInfo->bstrHelpFile);
    error->GetHelpContext(&excepInfo->dwHelpContext);
}

QVCOM_EXPORT std::string takeErrorDescription()
{
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return {};
    Bstr text;
    if (FAILED(info->GetDescription(text.put())))
        return {};
    return text.utf8();
}

QVCOM_EXPORT void check(HRESULT code)
{
    if (SUCCEEDED(code))
        return;
    // Taking the description clears the slot; without a description, resultMessage supplies text
    // for the code.
    const std::string text = takeErrorDescription();
    throw AutomationError(code, text.empty() ? resultMessage(code) : text);
}

bool threadHasError()
{
    return static_cast<bool>(threadErrorSlot);
}

}  // namespace qvcom
