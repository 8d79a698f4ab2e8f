// The page-host interfaces that a page object reaches through its scripting
// context: the page's Response above all.
#pragma once

#include "qvcom/interfaces.h"

// {D97A6DA0-A864-11CF-83AE-00A0C90C2BD8}
inline constexpr IID IID_IResponse = {
    0xD97A6DA0, 0xA864, 0x11CF, {0x83, 0xAE, 0x00, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};
// {D97A6DA0-A868-11CF-83AE-00A0C90C2BD8}
inline constexpr IID IID_IScriptingContext = {
    0xD97A6DA0, 0xA868, 0x11CF, {0x83, 0xAE, 0x00, 0xA0, 0xC9, 0x0C, 0x2B, 0xD8}};

struct IResponse : IDispatch {
    virtual HRESULT get_ContentType(BSTR* pbstrContentTypeRet) = 0;
    virtual HRESULT put_ContentType(BSTR bstrContentType) = 0;
    // varInput: a one-dimensional byte array (VT_ARRAY | VT_UI1), appended as is.
    virtual HRESULT BinaryWrite(VARIANT varInput) = 0;
    // varText: any value that converts to a string, appended as UTF-8.
    virtual HRESULT Write(VARIANT varText) = 0;
    virtual HRESULT AddHeader(BSTR bstrHeaderName, BSTR bstrHeaderValue) = 0;
    virtual HRESULT get_Status(BSTR* pbstrStatusRet) = 0;
    virtual HRESULT put_Status(BSTR bstrStatus) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT End() = 0;
};

struct IScriptingContext : IDispatch {
    virtual HRESULT get_Request(IDispatch** ppRequest) = 0;
    virtual HRESULT get_Response(IResponse** ppResponse) = 0;
    virtual HRESULT get_Server(IDispatch** ppServer) = 0;
    virtual HRESULT get_Session(IDispatch** ppSession) = 0;
    virtual HRESULT get_Application(IDispatch** ppApplication) = 0;
};
