// Automation objects as script objects: any IDispatch becomes a script value
// whose property reads, writes and calls go through GetIDsOfNames and Invoke.
#pragma once

#include <string>

#include <duktape.h>

#include "qvcom/cpp.h"

namespace pagehost {

// Pushes a script object for `dispatch` (a null pointer pushes null).
// `name` is used in messages about the object ("qvImage.qvImageObject").
//
// Reading obj.Name invokes a property get without arguments; a member that
// answers DISP_E_MEMBERNOTFOUND or DISP_E_BADPARAMCOUNT to that is a method,
// and the read gives a function that invokes it with the call's arguments
// (as method or property get, so getters with arguments work too). Writing
// obj.Name = v invokes a property put. Calling the object itself invokes its
// default member. A failed call raises a script error whose message is the
// text of describeFailure and which carries, as ASP's script engines give
// them, `number` (the HRESULT as a signed 32-bit value), `description` and
// `source`.
void pushDispatch(duk_context* ctx, IDispatch* dispatch, const std::string& name);

// The IDispatch behind the script value at idx, or null when it is none.
IDispatch* dispatchOf(duk_context* ctx, duk_idx_t idx);

// Script value to VARIANT: undefined and null give VT_EMPTY, booleans VT_BOOL,
// whole numbers in range VT_I4, other numbers VT_R8, strings VT_BSTR, buffers a
// byte array (VT_ARRAY | VT_UI1), wrapped objects VT_DISPATCH. Any other value
// throws std::invalid_argument. `out` must be empty.
void scriptToVariant(duk_context* ctx, duk_idx_t idx, VARIANT* out);

// VARIANT to script value: strings, booleans, numbers, objects (wrapped), byte
// arrays (as buffers), empty (undefined) and null. Throws std::invalid_argument
// for a type the script cannot hold.
void pushVariant(duk_context* ctx, const VARIANT& value);

// A failed call: its HRESULT, the object's error source and description, and
// the text made of them.
struct CallFailure {
    HRESULT code = S_OK;
    std::string source;
    std::string description;
    std::string message;  // "<source>: <description> (<member>, HRESULT 0x...)"
};

// The failure of a call, from the EXCEPINFO when Invoke answered
// DISP_E_EXCEPTION, else from the thread's error information; without a
// description from the object, the description of the HRESULT.
CallFailure describeFailure(HRESULT hr, EXCEPINFO* excepInfo, const std::string& member);

}  // namespace pagehost
