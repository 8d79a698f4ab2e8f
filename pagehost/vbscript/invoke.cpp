// IDispatch calls with owned arguments and errors turned into the language's.
#include "vbscript/invoke.h"

#include "qvcom/cpp.h"
#include "qvcom/errors.h"

namespace vbscript {

namespace {

// Builds the error from one of two places. For DISP_E_EXCEPTION it reads the EXCEPINFO, running
// the deferred fill-in first so that source and description exist, and a nonzero scode replaces
// the HRESULT. For any other failure it reads the thread's IErrorInfo; invokeMember clears that
// before each call, so only this call's info is seen.
[[noreturn]] void throwCallFailure(HRESULT hr, qvcom::ExcepInfo& excepInfo, const std::string& member)
{
    std::string source;
    std::string description;
    HRESULT code = hr;
    if (hr == DISP_E_EXCEPTION) {
        if (excepInfo.pfnDeferredFillIn)
            excepInfo.pfnDeferredFillIn(&excepInfo);
        source = qvcom::utf8(excepInfo.bstrSource);
        description = qvcom::utf8(excepInfo.bstrDescription);
        if (excepInfo.scode != 0)
            code = excepInfo.scode;
    } else {
        qvcom::ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.put()) == S_OK && info) {
            qvcom::Bstr text;
            if (SUCCEEDED(info->GetSource(text.put())))
                source = text.utf8();
            if (SUCCEEDED(info->GetDescription(text.put())))
                description = text.utf8();
        }
    }
    const int number = errorNumberOf(code);
    // With no description, a code that errorNumberOf maps to a different number gets the
    // language's own message for that number. Otherwise the generic "Automation error" text is
    // used.
    if (description.empty()) {
        if (number != code)
            throw RuntimeError(number, member);
        description = "Automation error";
    }
    std::string message = source.empty() ? description : source + ": " + description;
    message += " (" + member + ", HRESULT " + qvcom::hexCode(code) + ")";
    throw RuntimeError(number, source, description, message);
}

}  // namespace

// VariantClear releases each value that addValue took over. Entries added by addReference are
// VT_BYREF, so clearing them leaves the caller's variable alone.
InvokeArgs::~InvokeArgs()
{
    for (VARIANT& v : forward_)
        VariantClear(&v);
}

void InvokeArgs::addValue(Value value)
{
    // Takes the VARIANT bits as they are and empties the source, so the Value's destructor does
    // not release what forward_ now owns.
    forward_.push_back(value.raw());
    value.raw().vt = VT_EMPTY;
}

void InvokeArgs::addReference(Value& variable)
{
    VARIANT v;
    VariantInit(&v);
    // The callee writes through this pointer, so the variable must outlive the Invoke call.
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = &variable.raw();
    forward_.push_back(v);
}

void InvokeArgs::addMissing()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how IDispatch marks an omitted optional argument.
    v.scode = DISP_E_PARAMNOTFOUND;
    forward_.push_back(v);
}

DISPPARAMS InvokeArgs::params(bool put)
{
    // VARIANTs are plain data here: the copies share what forward_ owns.
    reversed_.assign(forward_.rbegin(), forward_.rend());
    // For a put, the value is last in script order and so first in rgvarg, which is where the one
    // named argument DISPID_PROPERTYPUT must sit. For example, a.B(1, 2) = v gives forward_ [1, 2,
    // v] and rgvarg [v, 2, 1].
    return DISPPARAMS{reversed_.data(), put ? &putName_ : nullptr, static_cast<UINT>(reversed_.size()),
                      put ? 1u : 0u};
}

DISPID memberId(IDispatch* object, std::u16string_view name)
{
    // GetIDsOfNames takes a non-const OLE string, so the name is copied into a buffer that can be
    // written.
    std::u16string text(name);
    LPOLESTR names[] = {text.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
        throw RuntimeError(kNoSuchMember, qvcom::utf16ToUtf8(name));
    return id;
}

Value invokeMember(IDispatch* object, DISPID id, WORD flags, InvokeArgs& args, const std::string& member)
{
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params = args.params(put);
    Value result;
    qvcom::ExcepInfo excepInfo;
    UINT argError = 0;
    SetErrorInfo(0, nullptr);
    const HRESULT hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                      put ? nullptr : &result.raw(), &excepInfo, &argError);
    if (FAILED(hr))
        throwCallFailure(hr, excepInfo, member);
    if (result.type() == VT_UNKNOWN) {
        // An object is kept as IDispatch when it has it; an enumerator stays IUnknown.
        if (qvcom::ComPtr<IDispatch> dispatch = dispatchOf(result.raw()))
            return Value::object(dispatch.get());
    }
    // A by-reference result points into the callee's storage, so the value it refers to is copied
    // out.
    if (result.type() & VT_BYREF)
        return Value::copyOf(result.raw());
    return result;
}

Value defaultValueOf(IDispatch* object)
{
    InvokeArgs none;
    // The default member is tried both as a property get and as a method. If the result is still
    // an object, that counts as no usable default (error 438).
    Value v = invokeMember(object, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, "(default)");
    if (v.isObject())
        throw RuntimeError(kNoSuchMember, "(default)");
    return v;
}

qvcom::ComPtr<IDispatch> dispatchOf(const VARIANT& v)
{
    qvcom::ComPtr<IDispatch> out;
    // Null when the value is not an object, when its pointer is null, or when QueryInterface finds
    // no IDispatch.
    if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal)
        v.punkVal->QueryInterface(IID_IDispatch, out.putVoid());
    return out;
}

}  // namespace vbscript
