// The arguments of one Invoke, in the order the script wrote them, for
// members that take variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qvcom/interfaces.h"

namespace qvcom {

class QVCOM_EXPORT Arguments {
public:
    // A property put carries its value first in rgvarg; it is not counted.
    Arguments(const DISPPARAMS* params, WORD flags);
    std::size_t count() const { return count_; }
    // The kind of access (DISPATCH_METHOD, DISPATCH_PROPERTYPUT, ...).
    WORD flags() const { return flags_; }
    // The argument with VT_BYREF | VT_VARIANT followed.
    const VARIANT& at(std::size_t i) const;
    // The argument as the caller passed it (for writing through a reference).
    VARIANT& raw(std::size_t i) const;
    // The value of a property put.
    const VARIANT& putValue() const;
    // Text of the argument (empty and null give ""); throws AutomationError
    // with DISP_E_TYPEMISMATCH when it has none.
    std::string string(std::size_t i) const;
    // The argument as a whole number; throws AutomationError when it is not one.
    std::int32_t integer(std::size_t i) const;

private:
    const DISPPARAMS* params_;
    std::size_t count_;
    WORD flags_;
};

// The text of a value, as Arguments::string gives it.
QVCOM_EXPORT std::string variantToUtf8(const VARIANT& value);
// Stores a UTF-8 text as a BSTR result; throws std::bad_alloc when memory runs out.
QVCOM_EXPORT void setBstrResult(VARIANT* result, std::string_view utf8);

}  // namespace qvcom
