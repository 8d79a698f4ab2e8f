// Name lookup and late-bound calls over a dispatch table.
#include "qvcom/dispatch_table.h"

#include <array>
#include <new>

#include "qvcom/errors.h"

namespace qvcom {

namespace {

// Bounds the fixed argument array of ConvertedArgs; a typed member with more parameters is refused
// with DISP_E_BADPARAMCOUNT.
constexpr std::size_t kMaxParams = 16;

char16_t foldAscii(char16_t c)
{
    // Folds only ASCII letters, so names match case-insensitively for a-z and exactly for every
    // other character.
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool namesEqual(const OLECHAR* wide, const char* ascii)
{
    // Each narrow byte is widened as unsigned to one UTF-16 unit; both names must end together, so
    // a prefix never matches.
    for (; *wide && *ascii; ++wide, ++ascii)
        if (foldAscii(*wide) != foldAscii(static_cast<char16_t>(static_cast<unsigned char>(*ascii))))
            return false;
    return *wide == 0 && *ascii == 0;
}

// Arguments converted to their parameter types, cleared on every path.
class ConvertedArgs {
public:
    // count must not exceed kMaxParams; invokeTyped checks that before constructing.
    explicit ConvertedArgs(std::size_t count) : count_(count)
    {
        for (std::size_t i = 0; i < count_; ++i)
            VariantInit(&values_[i]);
    }
    // Clearing releases any interface taken by convertToUnknown and frees converted strings, both
    // on success and on early return.
    ~ConvertedArgs()
    {
        for (std::size_t i = 0; i < count_; ++i)
            VariantClear(&values_[i]);
    }
    VARIANT* data() { return values_.data(); }
    VARIANT& operator[](std::size_t i) { return values_[i]; }

private:
    std::array<VARIANT, kMaxParams> values_;
    std::size_t count_;
};

// An interface parameter takes empty and null as no object, and any object.
HRESULT convertToUnknown(VARIANT& out, const VARIANT& in)
{
    const VARIANT* src = &in;
    if (src->vt == (VT_BYREF | VT_VARIANT))
        src = src->pvarVal;
    IUnknown* unknown = nullptr;
    switch (src->vt) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_UNKNOWN:
    case VT_DISPATCH: unknown = src->punkVal; break;
    case VT_BYREF | VT_UNKNOWN:
    case VT_BYREF | VT_DISPATCH: unknown = *src->ppunkVal; break;
    default: return DISP_E_TYPEMISMATCH;
    }
    // The AddRef balances the Release done when ConvertedArgs clears this VARIANT.
    if (unknown)
        unknown->AddRef();
    out.vt = VT_UNKNOWN;
    out.punkVal = unknown;
    return S_OK;
}

// Hands the value to the caller's result, if it wants one.
void giveResult(Variant& value, VARIANT* result)
{
    if (result) {
        VariantInit(result);
        *result = *value.get();
        VariantInit(value.get());
    }
}

}  // namespace

DispatchTable::DispatchTable(const IID& iid, const char* name, const char* helpString,
                             std::vector<MemberDeclaration> members)
    : members_(std::move(members))
{
    // Each member's parameter list is built in paramStorage_ and referenced from its description
    // by pointer and count; a parameter without a name gets "".
    memberDescs_.reserve(members_.size());
    for (const MemberDeclaration& m : members_) {
        auto& params = paramStorage_.emplace_back();
        for (std::size_t i = 0; i < m.paramTypes.size(); ++i)
            params.push_back({i < m.paramNames.size() ? m.paramNames[i] : "", m.paramTypes[i]});
        memberDescs_.push_back({m.dispid, m.kind, m.name, m.slot, params.data(),
                                static_cast<std::int32_t>(params.size()), m.resultType});
    }
    description_ = {
        &iid, name, helpString, 1, memberDescs_.data(), static_cast<std::int32_t>(memberDescs_.size())};
}

DispatchTable::DispatchTable(const char* source, std::vector<MemberDeclaration> members)
    : members_(std::move(members))
{
    // This form gives the description only a name, with no members listed.
    description_.name = source;
}

HRESULT DispatchTable::getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const
{
    if (count == 0)
        return S_OK;
    if (!names || !ids)
        return E_POINTER;
    // Every id starts as DISPID_UNKNOWN so names that do not match are reported that way.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    const MemberDeclaration* found = nullptr;
    for (const MemberDeclaration& m : members_) {
        if (names[0] && m.name && namesEqual(names[0], m.name)) {
            found = &m;
            break;
        }
    }
    if (!found)
        return DISP_E_UNKNOWNNAME;
    ids[0] = found->dispid;
    HRESULT hr = S_OK;
    // Names after the first are parameter names of the found member and map to their zero-based
    // position; an unmatched one keeps DISPID_UNKNOWN and makes the whole call DISP_E_UNKNOWNNAME,
    // while matched ids are still filled.
    for (UINT i = 1; i < count; ++i) {
        for (std::size_t p = 0; p < found->paramNames.size(); ++p)
            if (names[i] && namesEqual(names[i], found->paramNames[p]))
                ids[i] = static_cast<DISPID>(p);
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

const MemberDeclaration* DispatchTable::find(DISPID dispid, WORD flags) const
{
    for (const MemberDeclaration& m : members_) {
        if (m.dispid != dispid)
            continue;
        // A put or putref matches only QV_PROPPUT; a method call also accepts QV_PROPGET, and a
        // get accepts only QV_PROPGET. With DISPATCH_METHOD|DISPATCH_PROPERTYGET either kind
        // matches, and the first declared member with this dispid wins.
        const bool wanted = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
                                ? m.kind == QV_PROPPUT
                                : ((flags & DISPATCH_METHOD) &&
                                   (m.kind == QV_METHOD || m.kind == QV_PROPGET)) ||
                                      ((flags & DISPATCH_PROPERTYGET) && m.kind == QV_PROPGET);
        if (wanted)
            return &m;
    }
    return nullptr;
}

HRESULT DispatchTable::invoke(void* self, const char* source, DISPID dispid, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) const
{
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    const MemberDeclaration* m = find(dispid, flags);
    if (!m)
        return DISP_E_MEMBERNOTFOUND;
    if (m->kind == QV_PROPPUT) {
        // A property put may name only its assigned value, as DISPID_PROPERTYPUT; any other named
        // argument is refused.
        if (params->cNamedArgs > 1 ||
            (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
            return DISP_E_PARAMNOTFOUND;
    } else if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    return m->invokeVariants ? invokeVariants(*m, self, source, flags, params, result, excepInfo)
                             : invokeTyped(*m, self, params, result, excepInfo, argErr);
}

HRESULT DispatchTable::invokeTyped(const MemberDeclaration& m, void* self, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) const
{
    const std::size_t count = m.paramTypes.size();
    // For a typed put, the assigned value counts among cArgs and, sitting at rgvarg[0], fills the
    // last parameter.
    if (params->cArgs != count || count > kMaxParams)
        return DISP_E_BADPARAMCOUNT;
    if (count > 0 && !params->rgvarg)
        return E_POINTER;

    ConvertedArgs args(count);
    for (std::size_t i = 0; i < count; ++i) {
        // rgvarg holds the arguments last first.
        const UINT position = static_cast<UINT>(count - 1 - i);
        const VARIANT& source = params->rgvarg[position];
        const HRESULT hr = m.paramTypes[i] == VT_UNKNOWN
                               ? convertToUnknown(args[i], source)
                               : VariantChangeType(&args[i], &source, 0, m.paramTypes[i]);
        if (FAILED(hr)) {
            if (argErr)
                *argErr = position;
            // Every conversion failure except overflow is reported as a type mismatch.
            return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
    }

    Variant value;
    const HRESULT hr = m.invoke(self, args.data(), value.get());
    if (FAILED(hr)) {
        // With an EXCEPINFO, the member's error information on this thread is moved into it and
        // the call reports DISP_E_EXCEPTION; without one, the member's HRESULT is returned as it
        // is.
        if (excepInfo) {
            fillExcepInfoFromThread(excepInfo, hr);
            return DISP_E_EXCEPTION;
        }
        return hr;
    }
    giveResult(value, result);
    return hr;
}

HRESULT DispatchTable::invokeVariants(const MemberDeclaration& m, void* self, const char* source, WORD flags,
                                      DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo) const
{
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // The put value does not count against minArgs and maxArgs; a put with no arguments at all is
    // refused.
    const std::size_t count = params->cArgs - (put && params->cArgs > 0 ? 1 : 0);
    if ((put && params->cArgs == 0) || count < m.minArgs || count > m.maxArgs)
        return DISP_E_BADPARAMCOUNT;
    if (params->cArgs > 0 && !params->rgvarg)
        return E_POINTER;
    // Initialised before the call so the result is empty when the member throws.
    if (result)
        VariantInit(result);
    try {
        Variant value;
        m.invokeVariants(self, Arguments(params, flags), value.get());
        giveResult(value, result);
        return S_OK;
    } catch (const AutomationError& e) {
        // A wrong call, rather than a failure inside the member, is returned as it is.
        if (e.source().empty() && (e.code() == DISP_E_BADPARAMCOUNT || e.code() == DISP_E_MEMBERNOTFOUND))
            return e.code();
        fillExcepInfo(excepInfo, e.source().empty() ? source : e.source(), e.description(), e.code());
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, from which bad_alloc derives, so running out of memory
        // gives E_OUTOFMEMORY instead of an exception report.
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        // Any other standard exception is reported through EXCEPINFO with E_FAIL and the table's
        // source name.
        fillExcepInfo(excepInfo, source, e.what(), E_FAIL);
    }
    return DISP_E_EXCEPTION;
}

}  // namespace qvcom
