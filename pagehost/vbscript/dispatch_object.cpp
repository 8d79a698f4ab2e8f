// IDispatch over a member table, with RuntimeError reported as DISP_E_EXCEPTION.
#include "vbscript/dispatch_object.h"

#include <new>

namespace vbscript {

namespace {

// Fills EXCEPINFO for a failing Invoke. The object's own name is the source unless the error
// carries one. For example, number 13 becomes 0x800A000D, while a negative number passes through
// unchanged.
void fill(EXCEPINFO* excepInfo, const char* source, const RuntimeError& e)
{
    if (!excepInfo)
        return;
    *excepInfo = EXCEPINFO{};
    const std::string shownSource = e.source().empty() ? source : e.source();
    excepInfo->bstrSource = QvBstrFromUtf8(shownSource.data(), shownSource.size());
    excepInfo->bstrDescription = QvBstrFromUtf8(e.description().data(), e.description().size());
    // The language's own errors travel as 0x800A0000 + number; others as they came.
    excepInfo->scode = e.number() > 0 && e.number() <= 0xFFFF
                           ? static_cast<SCODE>(0x800A0000u | static_cast<unsigned>(e.number()))
                           : e.number();
}

// Private identity of the interpreter's own objects: QueryInterface with it
// gives the object itself.
constexpr IID kIidDispatchObject = {
    0x6F1C2A51, 0x93D7, 0x4E5B, {0x8A, 0x21, 0x3C, 0x7E, 0x5D, 0x9B, 0x0F, 0x21}};

}  // namespace

DispatchObject* DispatchObject::from(IDispatch* object)
{
    void* found = nullptr;
    // A QueryInterface for the private IID succeeds only on the interpreter's own objects. The
    // reference it adds is dropped at once, so the pointer returned is borrowed.
    if (!object || FAILED(object->QueryInterface(kIidDispatchObject, &found)) || !found)
        return nullptr;
    auto* own = static_cast<DispatchObject*>(found);
    own->Release();
    return own;
}

bool isPutAccess(WORD flags)
{
    return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
}

CallArguments::CallArguments(const DISPPARAMS* params, WORD flags)
    : params_(params), count_(params->cArgs)
{
    // For a property put, the value is rgvarg[0] and is taken out of the count, so count() and
    // value() cover only the script arguments. A put with no arguments at all is a wrong argument
    // count.
    if (isPutAccess(flags)) {
        if (count_ == 0)
            throw RuntimeError(kWrongArgumentCount);
        --count_;
        put_ = Value::copyOf(params->rgvarg[0]);
    }
}

VARIANT& CallArguments::raw(std::size_t i) const
{
    // DISPPARAMS stores the arguments last-first. For example, with cArgs 3 for a put, script
    // argument 0 is rgvarg[2], argument 1 is rgvarg[1], and rgvarg[0] is the put value.
    return params_->rgvarg[params_->cArgs - 1 - i];
}

bool CallArguments::missing(std::size_t i) const
{
    if (i >= count_)
        return true;
    const VARIANT& v = raw(i);
    // An argument left out of the call, as in (a, , b), arrives as VT_ERROR with
    // DISP_E_PARAMNOTFOUND and counts as missing. So does any index past the count.
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

Value CallArguments::value(std::size_t i) const
{
    if (missing(i))
        return Value();
    return Value::copyOf(raw(i));
}

void CallArguments::assign(std::size_t i, const Value& v) const
{
    VARIANT& target = raw(i);
    // Only a by-reference VARIANT can be written through. The old contents are cleared before the
    // new bits move in, and the copy is then marked empty, so the contents are held in one place.
    if (target.vt == (VT_BYREF | VT_VARIANT) && target.pvarVal) {
        Value copy = v;
        VariantClear(target.pvarVal);
        *target.pvarVal = copy.raw();
        copy.raw().vt = VT_EMPTY;
    }
}

void CallArguments::expect(std::size_t minCount, std::size_t maxCount) const
{
    if (count_ < minCount || count_ > maxCount)
        throw RuntimeError(kWrongArgumentCount);
}

HRESULT DispatchObject::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidDispatchObject) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG DispatchObject::Release()
{
    const ULONG left = --refs_;
    // The object deletes itself when the last reference goes. The count starts at one, for its
    // creator.
    if (left == 0)
        delete this;
    return left;
}

HRESULT DispatchObject::GetTypeInfoCount(UINT* pctinfo)
{
    if (!pctinfo)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    if (ppTInfo)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT hr = S_OK;
    // Every name is resolved even after a miss. An unknown name gets DISPID_UNKNOWN, and the call
    // as a whole then returns DISP_E_UNKNOWNNAME. When two entries match, the later one wins.
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        const std::u16string_view name(names[i] ? names[i] : u"");
        for (const MemberEntry& m : members())
            if (sameName(name, m.name))
                ids[i] = m.id;
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispatchObject::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepInfo, UINT*)
{
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    try {
        if (result)
            VariantInit(result);
        // A null params becomes an empty argument list, so members called without arguments need
        // no special case.
        const CallArguments args(params ? params : &none, flags);
        Value value = call(member, flags, args);
        if (result) {
            *result = value.raw();
            value.raw().vt = VT_EMPTY;
        }
        return S_OK;
    } catch (const RuntimeError& e) {
        // An unknown member or a wrong argument count that has no source of its own returns the
        // standard HRESULT for that failure. Any other error is reported through EXCEPINFO as
        // DISP_E_EXCEPTION.
        if (e.number() == kNoSuchMember && e.source().empty())
            return DISP_E_MEMBERNOTFOUND;
        if (e.number() == kWrongArgumentCount && e.source().empty())
            return DISP_E_BADPARAMCOUNT;
        fill(excepInfo, objectName(), e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return DISP_E_EXCEPTION;
}

}  // namespace vbscript
