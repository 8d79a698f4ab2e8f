// Calls on automation objects: every member access of a script is an
// IDispatch call, with the language's error for every failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vbscript/value.h"

namespace vbscript {

constexpr DISPID kDispidNewEnum = -4;

// The arguments of one Invoke, kept in the reverse order that Invoke wants.
class InvokeArgs {
public:
    InvokeArgs() = default;
    InvokeArgs(const InvokeArgs&) = delete;
    InvokeArgs& operator=(const InvokeArgs&) = delete;
    ~InvokeArgs();

    // Arguments in script order; addValue takes the value over.
    void addValue(Value value);
    // By reference: the callee may write to the variable.
    void addReference(Value& variable);
    void addMissing();

    std::size_t size() const { return forward_.size(); }
    // The arguments for Invoke, with the put value last in script order.
    DISPPARAMS params(bool put);

private:
    std::vector<VARIANT> forward_;
    std::vector<VARIANT> reversed_;
    DISPID putName_ = DISPID_PROPERTYPUT;
};

// The DISPID of a member; RuntimeError 438 naming `shownName` when the object lacks it.
DISPID memberId(IDispatch* object, std::u16string_view name);

// Invokes and gives the result (objects as VT_DISPATCH). `member` names the
// call in messages ("img.Width"). A failure is a RuntimeError carrying the
// object's error number, source and description.
Value invokeMember(IDispatch* object, DISPID id, WORD flags, InvokeArgs& args, const std::string& member);

// The value of an object's default property (DISPID_VALUE, no arguments).
Value defaultValueOf(IDispatch* object);

// The object behind an IUnknown or IDispatch value as IDispatch, or null.
qvcom::ComPtr<IDispatch> dispatchOf(const VARIANT& v);

}  // namespace vbscript
