// Argument access for members that take variants.
#include "qvcom/arguments.h"

#include <new>

#include "qvcom/cpp.h"
#include "qvcom/errors.h"

namespace qvcom {

namespace {

// Follows one level of VT_BYREF|VT_VARIANT, so an argument passed by reference is read through; a
// null pointer or any other type gives v itself.
const VARIANT& followByRef(const VARIANT& v)
{
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal)
        return *v.pvarVal;
    return v;
}

}  // namespace

Arguments::Arguments(const DISPPARAMS* params, WORD flags)
    : params_(params),
      count_(params->cArgs),
      flags_(flags)
{
    // For a property put, rgvarg[0] holds the assigned value, so it is left out of count_ and read
    // only through putValue(); with cArgs 3, count_ becomes 2.
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && count_ > 0)
        --count_;
}

VARIANT& Arguments::raw(std::size_t i) const
{
    // rgvarg holds the arguments last first, after the put value if any.
    return params_->rgvarg[params_->cArgs - 1 - i];
}

const VARIANT& Arguments::at(std::size_t i) const
{
    return followByRef(raw(i));
}

const VARIANT& Arguments::putValue() const
{
    return followByRef(params_->rgvarg[0]);
}

std::string Arguments::string(std::size_t i) const
{
    return variantToUtf8(at(i));
}

std::int32_t Arguments::integer(std::size_t i) const
{
    Variant converted;
    // Converts through VT_I4, so strings and other numeric types are accepted when they convert;
    // the message counts arguments from 1.
    const HRESULT hr = VariantChangeType(converted.get(), &at(i), 0, VT_I4);
    if (FAILED(hr))
        throw AutomationError(hr, "Argument " + std::to_string(i + 1) + " is not a whole number");
    return converted->lVal;
}

QVCOM_EXPORT std::string variantToUtf8(const VARIANT& value)
{
    const VARIANT& v = followByRef(value);
    // Empty and null both read as an empty string rather than failing the conversion.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL)
        return {};
    if (v.vt == VT_BSTR)
        return utf8(v.bstrVal);
    Variant text;
    if (FAILED(VariantChangeType(text.get(), &v, 0, VT_BSTR)))
        throw AutomationError(DISP_E_TYPEMISMATCH, "The value cannot be turned into text");
    return utf8(text->bstrVal);
}

QVCOM_EXPORT void setBstrResult(VARIANT* result, std::string_view utf8)
{
    if (!result)
        return;
    BSTR text = Bstr(utf8).detach();
    if (!text)
        throw std::bad_alloc();
    result->vt = VT_BSTR;
    result->bstrVal = text;
}

}  // namespace qvcom
