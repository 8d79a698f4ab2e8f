// Argument access, name lookup and error reporting for the host's own objects.
#include "automation_object.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace pagehost {

namespace {

// Unwraps one level of a VARIANT passed by reference to a VARIANT, so that callers read the value
// the script sent. A null pvarVal, or any other VT_BYREF type, is returned as it stands.
const VARIANT& followByRef(const VARIANT& v)
{
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal)
        return *v.pvarVal;
    return v;
}


}  // namespace

bool sameTextIgnoringCase(std::string_view a, std::string_view b)
{
    // The strings are equal only when their lengths match. Each byte goes through unsigned char,
    // so bytes above 127 never reach std::tolower as negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool isGet(WORD flags)
{
    // A method call counts as a read. The bridge sends both bits for a call, so either one is
    // enough here.
    return (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0;
}

bool isPut(WORD flags)
{
    return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
}

void expectMethodCall(WORD flags, const DispArgs& args, std::size_t minCount,
                      std::size_t maxCount)
{
    // A put, or flags that name no kind of access at all, cannot be a method call.
    if (isPut(flags) || !isGet(flags))
        throw InvokeError(DISP_E_MEMBERNOTFOUND, "Not a property");
    // A bare property read, with no arguments, of a method that accepts zero arguments is refused
    // here, so that reading the name does not run the method. A method that needs arguments fails
    // the count check below with DISP_E_BADPARAMCOUNT instead; the bridge's get trap treats both
    // codes as meaning "a method".
    if (!(flags & DISPATCH_METHOD) && args.count() == 0 && minCount == 0)
        throw InvokeError(DISP_E_MEMBERNOTFOUND, "A method, not a property");
    args.expect(minCount, maxCount);
}

DispArgs::DispArgs(const DISPPARAMS* params, WORD flags)
    : params_(params),
      count_(params->cArgs),
      put_((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0)
{
    if (put_) {
        // For example, a put with cArgs 3 leaves count_ at 2: two index arguments, with the value
        // in rgvarg[0].
        if (params->cArgs == 0)
            throw InvokeError(DISP_E_BADPARAMCOUNT, "A property put needs a value");
        --count_;  // the value, named DISPID_PROPERTYPUT, comes first in rgvarg
    }
    // A put may carry only its one DISPID_PROPERTYPUT name; any other named argument is refused
    // rather than taken as positional.
    if (params->cNamedArgs > (put_ ? 1u : 0u))
        throw InvokeError(DISP_E_NONAMEDARGS, "Named arguments are not supported");
}

// Callers must keep i below count(), as missing() does. For example, a call with cArgs 3 reads
// index 0 from rgvarg[2]. For a put with cArgs 3, index 0 is also rgvarg[2], and rgvarg[0] is the
// value.
const VARIANT& DispArgs::at(std::size_t i) const
{
    // rgvarg holds the arguments last first, after the put value if any.
    return followByRef(params_->rgvarg[params_->cArgs - 1 - i]);
}

const VARIANT& DispArgs::putValue() const
{
    // This is meaningful only when the constructor saw a put flag.
    return followByRef(params_->rgvarg[0]);
}

bool DispArgs::missing(std::size_t i) const
{
    // An argument past the end counts as missing, and so does VT_EMPTY or the DISP_E_PARAMNOTFOUND
    // error that a caller passes for a skipped optional argument.
    if (i >= count_)
        return true;
    const VARIANT& v = at(i);
    return v.vt == VT_EMPTY || (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

std::string DispArgs::string(std::size_t i) const
{
    return variantToUtf8(at(i));
}

std::int32_t DispArgs::integer(std::size_t i) const
{
    qvcom::Variant converted;
    // VariantChangeType does the coercion, so a numeric string such as "42" is accepted as 42. The
    // argument number in the message counts from 1.
    const HRESULT hr = VariantChangeType(converted.get(), &at(i), 0, VT_I4);
    if (FAILED(hr))
        throw InvokeError(hr, "Argument " + std::to_string(i + 1) + " is not a whole number");
    return converted->lVal;
}

void DispArgs::expect(std::size_t minCount, std::size_t maxCount) const
{
    // The counts exclude the put value, so a put of a property that takes no index passes
    // expect(0, 0).
    if (count_ < minCount || count_ > maxCount)
        throw InvokeError(DISP_E_BADPARAMCOUNT, "Wrong number of arguments");
}

std::string variantToUtf8(const VARIANT& value)
{
    const VARIANT& v = followByRef(value);
    // Empty and null both become empty text rather than an error.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL)
        return {};
    if (v.vt == VT_BSTR)
        return qvcom::utf16ToUtf8({v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)});
    qvcom::Variant text;
    // Any other type, such as a number, is first converted to a BSTR; a failure is reported as a
    // type mismatch.
    const HRESULT hr = VariantChangeType(text.get(), &v, 0, VT_BSTR);
    if (FAILED(hr))
        throw InvokeError(DISP_E_TYPEMISMATCH, "The value cannot be turned into text");
    return qvcom::utf16ToUtf8({text->bstrVal ? text->bstrVal : u"", SysStringLen(text->bstrVal)});
}

void setBstrResult(VARIANT* result, std::string_view utf8)
{
    // Callers that discard the result pass null, and then no text is built.
    if (!result)
        return;
    BSTR text = QvBstrFromUtf8(utf8.data(), utf8.size());
    if (!text)
        throw std::bad_alloc();
    // The VARIANT is expected to be initialised and empty, as Invoke leaves it after VariantInit.
    result->vt = VT_BSTR;
    result->bstrVal = text;
}

std::string hresultText(HRESULT hr)
{
    char text[16];
    // Sixteen bytes hold "0x", eight hex digits and the terminator. For example, E_FAIL gives
    // "0x80004005".
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

const char* hresultDescription(HRESULT hr)
{
    // Only the listed codes have text. Any other code, including a success code, gives "Failure".
    switch (hr) {
    case DISP_E_UNKNOWNNAME: return "Unknown name";
    case DISP_E_MEMBERNOTFOUND: return "Member not found";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found";
    case DISP_E_TYPEMISMATCH: return "Type mismatch";
    case DISP_E_NONAMEDARGS: return "Named arguments are not supported";
    case DISP_E_BADVARTYPE: return "Bad variable type";
    case DISP_E_OVERFLOW: return "Out of present range";
    case DISP_E_BADINDEX: return "Invalid index";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "No such interface supported";
    case E_POINTER: return "Invalid pointer";
    case E_FAIL: return "Unspecified error";
    case E_UNEXPECTED: return "Catastrophic failure";
    case E_OUTOFMEMORY: return "Out of memory";
    case E_INVALIDARG: return "The parameter is incorrect";
    case E_ACCESSDENIED: return "Access is denied";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case CO_E_CLASSSTRING: return "Invalid class string";
    case CO_E_NOTINITIALIZED: return "The runtime has not been initialised on this thread";
    case CO_E_DLLNOTFOUND: return "The server library could not be found";
    case CO_E_ERRORINDLL: return "The server library could not be loaded";
    case CLASS_E_CLASSNOTAVAILABLE: return "The server library does not provide this class";
    default: return "Failure";
    }
}

HRESULT lookUpMemberNames(std::span<const MemberName> table, LPOLESTR* names, UINT count,
                          DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    if (count == 0)
        return S_OK;
    // names[0] is the member name. A null entry is looked up as empty text.
    const std::string name =
        qvcom::utf16ToUtf8(names[0] ? std::u16string_view(names[0]) : std::u16string_view());
    HRESULT hr = DISP_E_UNKNOWNNAME;
    ids[0] = DISPID_UNKNOWN;
    // The first match wins, so of two names that differ only in case, the earlier entry in the
    // table is the one found.
    for (const MemberName& member : table)
        if (sameTextIgnoringCase(member.name, name)) {
            ids[0] = member.dispid;
            hr = S_OK;
            break;
        }
    // The host's members take no named arguments.
    for (UINT i = 1; i < count; ++i) {
        // Each extra name is a named argument. It gets DISPID_UNKNOWN, and the call returns
        // DISP_E_UNKNOWNNAME even when ids[0] was found.
        ids[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

void fillExcepInfo(EXCEPINFO* excepInfo, const char* source, const std::string& description,
                   HRESULT hr)
{
    if (!excepInfo)
        return;
    *excepInfo = EXCEPINFO{};
    // Both BSTRs go to the caller of Invoke; describeFailure reads them back.
    excepInfo->bstrSource = QvBstrFromUtf8(source, std::char_traits<char>::length(source));
    excepInfo->bstrDescription = QvBstrFromUtf8(description.data(), description.size());
    // scode carries the member's own HRESULT, while Invoke returns DISP_E_EXCEPTION.
    // describeFailure uses scode whenever it is non-zero.
    excepInfo->scode = hr;
}

void setThreadErrorInfo(const char* source, const std::string& description)
{
    qvcom::ComPtr<ICreateErrorInfo> creator;
    // Error information is best effort: without a creator, the HRESULT alone reports the failure.
    if (FAILED(CreateErrorInfo(creator.put())))
        return;
    const qvcom::Bstr sourceText{std::string_view(source)};
    const qvcom::Bstr descriptionText{std::string_view(description)};
    creator->SetSource(sourceText.get());
    creator->SetDescription(descriptionText.get());
    qvcom::ComPtr<IErrorInfo> info;
    // This sets the current thread's error object. describeFailure reads it back with GetErrorInfo
    // for a call that did not return DISP_E_EXCEPTION.
    if (SUCCEEDED(creator.queryInterface(IID_IErrorInfo, info)))
        SetErrorInfo(0, info.get());
}

}  // namespace pagehost
