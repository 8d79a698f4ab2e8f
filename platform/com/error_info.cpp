// Error information: the error object (IErrorInfo and ICreateErrorInfo) and
// the one slot per thread that SetErrorInfo fills and GetErrorInfo empties.
#include <atomic>
#include <new>
#include <string>

#include "error_info.h"
#include "qvcom/cpp.h"

namespace {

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
    return *out ? S_OK : E_OUTOFMEMORY;
}

class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *ppv = static_cast<IErrorInfo*>(this);
        else if (riid == IID_ICreateErrorInfo)
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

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
    ~ErrorObject() = default;

    std::atomic<ULONG> references_{1};
    GUID guid_ = GUID_NULL;
    std::u16string source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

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
    threadErrorSlot = qvcom::ComPtr<IErrorInfo>::share(perrinfo);
    return S_OK;
}

QVCOM_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo)
{
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = threadErrorSlot.detach();
    return *pperrinfo ? S_OK : S_FALSE;
}

namespace qvcom {

void setThreadError(std::string_view source, std::string_view description)
{
    ComPtr<ICreateErrorInfo> created;
    if (FAILED(CreateErrorInfo(created.put())))
        return;
    std::u16string sourceText = utf8ToUtf16(source);
    std::u16string descriptionText = utf8ToUtf16(description);
    created->SetSource(sourceText.data());
    created->SetDescription(descriptionText.data());
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(created.queryInterface(IID_IErrorInfo, info)))
        SetErrorInfo(0, info.get());
}

bool threadHasError() { return static_cast<bool>(threadErrorSlot); }

}  // namespace qvcom
