// A page context for tests: a scripting context whose Response records the
// content type and the bytes written to it.
#pragma once

#include <string>
#include <vector>

#include "qvcom/asp.h"
#include "qvcom/cpp.h"
#include "qvcom/object.h"

namespace qvtest {

// Both live on the test's stack: their references are only counted.
class FakeResponse final
    : public qvcom::Interfaces<qvcom::Implements<IResponse, IID_IResponse, IID_IDispatch>> {
public:
    // The last value given to put_ContentType, stored as UTF-8.
    std::string contentType;
    // Every byte BinaryWrite accepted, appended in call order.
    std::vector<std::uint8_t> body;
    // Counts accepted BinaryWrite calls; calls that fail or are rejected are not counted.
    int binaryWrites = 0;
    // When set, BinaryWrite returns E_FAIL before looking at its argument, so a test can make the
    // page output fail.
    bool failWrites = false;

    // Counting only: reaching zero frees nothing, and references() lets a test check that every
    // AddRef was matched by a Release.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT get_ContentType(BSTR* out) override
    {
        *out = qvcom::Bstr(std::string_view(contentType)).detach();
        return S_OK;
    }
    HRESULT put_ContentType(BSTR type) override
    {
        contentType = qvcom::utf8(type);
        return S_OK;
    }
    HRESULT BinaryWrite(VARIANT input) override
    {
        if (failWrites)
            return E_FAIL;
        // Only a VARIANT holding a SAFEARRAY of bytes is accepted; any other type is a type
        // mismatch.
        if (input.vt != (VT_ARRAY | VT_UI1))
            return DISP_E_TYPEMISMATCH;
        // The bounds start as an empty range (high below low), so if the bound queries left them
        // untouched, high - low + 1 would be zero.
        LONG low = 0, high = -1;
        SafeArrayGetLBound(input.parray, 1, &low);
        SafeArrayGetUBound(input.parray, 1, &high);
        void* data = nullptr;
        SafeArrayAccessData(input.parray, &data);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // Bounds 0..9, for example, append 10 bytes.
        body.insert(body.end(), bytes, bytes + (high - low + 1));
        SafeArrayUnaccessData(input.parray);
        ++binaryWrites;
        return S_OK;
    }
    HRESULT Write(VARIANT) override { return E_NOTIMPL; }
    HRESULT AddHeader(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT get_Status(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_Status(BSTR) override { return E_NOTIMPL; }
    HRESULT Clear() override { return E_NOTIMPL; }
    HRESULT End() override { return E_NOTIMPL; }
    ULONG references() const { return refs_; }

private:
    ULONG refs_ = 1;
};

class FakeContext final
    : public qvcom::Interfaces<qvcom::Implements<IScriptingContext, IID_IScriptingContext, IID_IDispatch>> {
public:
    // Handed out by get_Response and living exactly as long as the context.
    FakeResponse response;

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT get_Request(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_Response(IResponse** out) override
    {
        // This AddRef covers the reference the caller receives; the caller's Release brings the
        // count back down.
        response.AddRef();
        *out = &response;
        return S_OK;
    }
    HRESULT get_Server(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_Session(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_Application(IDispatch**) override { return E_NOTIMPL; }
    ULONG references() const { return refs_; }

private:
    ULONG refs_ = 1;
};

}  // namespace qvtest
