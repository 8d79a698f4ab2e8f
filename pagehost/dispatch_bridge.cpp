// The script face of automation objects: a Proxy whose traps call Invoke.
// The proxy's target is a native function (so that the object can be called
// for its default member) that carries the wrapped IDispatch in a hidden
// property and releases it in its finalizer.
#include "dispatch_bridge.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvcom/errors.h"
#include "script_engine.h"
#include "script_strings.h"

namespace pagehost {

namespace {

// These are the keys of the hidden properties: the wrapper pointer, the handler cached in the heap
// stash, and a member function's target, DISPID and name.
constexpr const char* kWrappedKey = "\xFF"
                                    "qvWrapped";
constexpr const char* kHandlerKey = "\xFF"
                                    "qvDispatchHandler";
constexpr const char* kTargetKey = "\xFF"
                                   "qvTarget";
constexpr const char* kDispidKey = "\xFF"
                                   "qvDispid";
constexpr const char* kMemberKey = "\xFF"
                                   "qvMember";

// A Wrapped is reached from the proxy target through a raw pointer and is deleted by
// finalizeTarget. Its ComPtr keeps the object for as long as the target lives.
struct Wrapped {
    qvcom::ComPtr<IDispatch> dispatch;
    std::string name;
    std::unordered_map<std::string, DISPID> ids;  // DISPID_UNKNOWN: the object does not know it
    std::unordered_set<DISPID> methods;           // members found to be methods
};

// Owns the arguments of one Invoke: VARIANTs in the reverse order Invoke wants.
class InvokeArgs {
public:
    // For example, a script call f(a, b, c) has count 3: a goes to values_[2] and c to values_[0],
    // because Invoke reads rgvarg last first. Every slot is set empty before any conversion runs.
    InvokeArgs(duk_context* ctx, duk_idx_t first, duk_idx_t count) : values_(static_cast<std::size_t>(count))
    {
        for (VARIANT& v : values_)
            VariantInit(&v);
        for (duk_idx_t i = 0; i < count; ++i) {
            try {
                scriptToVariant(ctx, first + i, &values_[static_cast<std::size_t>(count - 1 - i)]);
            } catch (const std::invalid_argument& e) {
                // The argument's position, counted from 1, is put in front of the conversion's
                // message.
                throw std::invalid_argument("Argument " + std::to_string(i + 1) + ": " + e.what());
            }
        }
    }
    explicit InvokeArgs(std::size_t count) : values_(count)
    {
        for (VARIANT& v : values_)
            VariantInit(&v);
    }
    // Clearing releases the BSTRs, byte arrays and object references that scriptToVariant made.
    ~InvokeArgs()
    {
        for (VARIANT& v : values_)
            VariantClear(&v);
    }
    // A copy would clear the same VARIANTs twice.
    InvokeArgs(const InvokeArgs&) = delete;
    InvokeArgs& operator=(const InvokeArgs&) = delete;

    VARIANT* data() { return values_.data(); }
    UINT size() const { return static_cast<UINT>(values_.size()); }

private:
    std::vector<VARIANT> values_;
};

// Returns null for a non-object, and for an object whose hidden pointer is absent or was set to
// null by finalizeTarget.
Wrapped* wrappedAt(duk_context* ctx, duk_idx_t idx)
{
    if (!duk_is_object(ctx, idx))
        return nullptr;
    duk_get_prop_string(ctx, idx, kWrappedKey);
    auto* wrapped = static_cast<Wrapped*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    return wrapped;
}

// Throws a script error once Response.End has been called, so that the page
// stops at the call that ended it.
void stopIfPageEnded(duk_context* ctx)
{
    if (ScriptEngine::of(ctx).pageStopped())
        throwScriptError(ctx, "The page was ended");
}

// The script error of a failed call, with the properties that pages written
// for ASP read: number, description and source.
[[noreturn]] void throwCallError(duk_context* ctx, const CallFailure& failure)
{
    // The message goes through "%s", so a percent sign inside it is not read as a format.
    duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", failure.message.c_str());
    // number is the HRESULT as a signed 32-bit value, so a failure reads as negative; for example,
    // E_FAIL reads as -2147467259.
    duk_push_int(ctx, static_cast<std::int32_t>(failure.code));
    duk_put_prop_string(ctx, -2, "number");
    pushUtf8(ctx, failure.description);
    duk_put_prop_string(ctx, -2, "description");
    pushUtf8(ctx, failure.source);
    duk_put_prop_string(ctx, -2, "source");
    duk_throw(ctx);
    std::abort();  // duk_throw does not return
}

// GetIDsOfNames, cached per wrapper; DISPID_UNKNOWN for a name the object lacks.
DISPID dispidOf(Wrapped& wrapped, const std::string& name)
{
    // Both hits and misses are cached, so each spelling costs at most one GetIDsOfNames per
    // wrapper. Names that differ only in case are cached separately.
    const auto found = wrapped.ids.find(name);
    if (found != wrapped.ids.end())
        return found->second;
    std::u16string wide = qvcom::utf8ToUtf16(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    // Any failure, not only DISP_E_UNKNOWNNAME, is recorded as an unknown name.
    if (FAILED(wrapped.dispatch->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
        id = DISPID_UNKNOWN;
    wrapped.ids.emplace(name, id);
    return id;
}

// Invokes and leaves the result on the value stack; a failure becomes a script error.
HRESULT invoke(duk_context* ctx, Wrapped& wrapped, DISPID id, const std::string& member, WORD flags,
               InvokeArgs& args, bool put, bool allowMethodProbe)
{
    // A put passes its single argument under the name DISPID_PROPERTYPUT, as IDispatch expects for
    // the value of a property put.
    DISPID putName = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), put ? &putName : nullptr, args.size(), put ? 1u : 0u};
    qvcom::Variant result;
    qvcom::ExcepInfo excepInfo;
    UINT argError = 0;
    // Cleared first so that describeFailure cannot pick up error information left over from an
    // earlier call.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = wrapped.dispatch->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                                put ? nullptr : result.get(), &excepInfo, &argError);
    // A call that ran into the time limit (or past it) ends the page, whatever
    // the object made of it: output methods, for one, report no failures.
    if (ScriptEngine::of(ctx).timeLimitReached())
        throwScriptError(ctx, "The page's time limit was reached");
    // For the get trap's probe, these two codes mean the member is a method. They are returned
    // with nothing pushed, so the trap can build a function instead.
    if (allowMethodProbe && (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT))
        return hr;
    if (FAILED(hr))
        throwCallError(ctx, describeFailure(hr, &excepInfo, wrapped.name + "." + member));
    // Checked only after a successful call, so a member that ended the page stops the script at
    // this call.
    stopIfPageEnded(ctx);
    // For a put, result stays empty and this pushes undefined.
    pushVariant(ctx, *result.get());
    return hr;
}

// One native function serves every member: it reads its target, DISPID and name from its own
// hidden properties.
duk_ret_t callMember(duk_context* ctx)
{
    return guardedNative(ctx, [&]() -> duk_ret_t {
        const duk_idx_t argc = duk_get_top(ctx);
        duk_push_current_function(ctx);
        duk_get_prop_string(ctx, -1, kTargetKey);
        Wrapped* wrapped = wrappedAt(ctx, -1);
        // After each get, the stack holds function, target, id and name above the arguments.
        // Indexes -2 and -3 reach back to the function, and popping four leaves only the
        // arguments.
        duk_get_prop_string(ctx, -2, kDispidKey);
        const auto id = static_cast<DISPID>(duk_get_int(ctx, -1));
        duk_get_prop_string(ctx, -3, kMemberKey);
        // The name is copied into a std::string before the pop that follows.
        const std::string member = duk_get_string(ctx, -1);
        duk_pop_n(ctx, 4);
        if (!wrapped)
            throwScriptError(ctx, "The object of " + member + " is gone");
        InvokeArgs args(ctx, 0, argc);
        // Both method and get flags are sent, so the object may serve the call either way. There
        // is no probe here, so any failure becomes a script error.
        invoke(ctx, *wrapped, id, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, false, false);
        return 1;
    });
}

// Calling the wrapper itself: the default member with the call's arguments.
duk_ret_t callDefault(duk_context* ctx)
{
    // The current function is the proxy target, which carries the wrapper pointer.
    return guardedNative(ctx, [&]() -> duk_ret_t {
        const duk_idx_t argc = duk_get_top(ctx);
        duk_push_current_function(ctx);
        Wrapped* wrapped = wrappedAt(ctx, -1);
        duk_pop(ctx);
        if (!wrapped)
            throwScriptError(ctx, "The object is gone");
        InvokeArgs args(ctx, 0, argc);
        // DISPID_VALUE selects the default member; "(default)" only names it in error messages.
        invoke(ctx, *wrapped, DISPID_VALUE, "(default)", DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, false,
               false);
        return 1;
    });
}

// toString of a wrapper: its default value as text when it has one.
duk_ret_t wrapperToString(duk_context* ctx)
{
    return guardedNative(ctx, [&]() -> duk_ret_t {
        duk_push_this(ctx);
        Wrapped* wrapped = wrappedAt(ctx, -1);
        duk_pop(ctx);
        // When `this` is not a wrapper, a fixed text is the answer.
        if (!wrapped) {
            duk_push_string(ctx, "[object]");
            return 1;
        }
        InvokeArgs none(0);
        DISPPARAMS params{nullptr, nullptr, 0, 0};
        qvcom::Variant result;
        qvcom::ExcepInfo excepInfo;
        UINT argError = 0;
        // Unlike invoke, this raises no script error: a failing default value falls back to
        // "[object Name]".
        const HRESULT hr = wrapped->dispatch->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT,
                                                     DISPATCH_PROPERTYGET, &params, result.get(), &excepInfo,
                                                     &argError);
        if (FAILED(hr)) {
            pushUtf8(ctx, "[object " + wrapped->name + "]");
            return 1;
        }
        pushVariant(ctx, *result.get());
        // The engine coerces the default value to text; for example, the number 5 becomes "5".
        duk_to_string(ctx, -1);
        return 1;
    });
}

// Leaves a new function on the stack. The index is normalised before the push, so it still points
// at the target afterwards. The function's hidden reference to the target keeps the target, and
// with it the wrapper, reachable.
void pushMemberFunction(duk_context* ctx, duk_idx_t target, DISPID id, const std::string& member)
{
    target = duk_normalize_index(ctx, target);
    duk_push_c_function(ctx, callMember, DUK_VARARGS);
    duk_dup(ctx, target);
    duk_put_prop_string(ctx, -2, kTargetKey);
    duk_push_int(ctx, id);
    duk_put_prop_string(ctx, -2, kDispidKey);
    duk_push_lstring(ctx, member.data(), member.size());
    duk_put_prop_string(ctx, -2, kMemberKey);
}

// Names that the engine itself asks every object for; an object that does
// not know them answers as a plain object would.
bool isEngineProbe(const std::string& name)
{
    // Returning undefined for these lets engine features such as JSON.stringify or promise
    // resolution see a plain object instead of raising an error.
    return name == "valueOf" || name == "toJSON" || name == "then" || name == "constructor" ||
           name == "toLocaleString" || name == "inspect";
}

// get trap: (target, key, receiver)
duk_ret_t trapGet(duk_context* ctx)
{
    return guardedNative(ctx, [&]() -> duk_ret_t {
        // Symbol keys never reach the object and read as undefined.
        if (duk_is_symbol(ctx, 1))
            return 0;
        Wrapped* wrapped = wrappedAt(ctx, 0);
        const std::string name = scriptStringToUtf8(ctx, 1);
        // A target without a wrapper pointer reads every property as undefined.
        if (!wrapped)
            return 0;
        const DISPID id = dispidOf(*wrapped, name);
        // For an unknown name, toString gets a function that prints the default value, and engine
        // probes read undefined. Any other unknown name raises an error that names the object and
        // DISP_E_UNKNOWNNAME.
        if (id == DISPID_UNKNOWN) {
            if (name == "toString") {
                duk_push_c_function(ctx, wrapperToString, 0);
                return 1;
            }
            if (isEngineProbe(name))
                return 0;
            throwScriptError(ctx, wrapped->name + " has no property or method named '" + name + "' (" +
                                      qvcom::hexCode(DISP_E_UNKNOWNNAME) + ")");
        }
        // A member not yet known to be a method is first read as a property. If the object answers
        // DISP_E_MEMBERNOTFOUND or DISP_E_BADPARAMCOUNT, its id is remembered as a method, and
        // later reads skip the probe. Reading such a member gives a function, and calling that
        // function invokes with method flags.
        if (!wrapped->methods.count(id)) {
            InvokeArgs none(0);
            // Success leaves the value on the stack. Any other failure has already raised a script
            // error inside invoke.
            if (SUCCEEDED(invoke(ctx, *wrapped, id, name, DISPATCH_PROPERTYGET, none, false, true)))
                return 1;
            wrapped->methods.insert(id);
        }
        // Index 0 is the target, which the member function keeps in a hidden property.
        pushMemberFunction(ctx, 0, id, name);
        return 1;
    });
}

// set trap: (target, key, value, receiver)
duk_ret_t trapSet(duk_context* ctx)
{
    return guardedNative(ctx, [&]() -> duk_ret_t {
        Wrapped* wrapped = wrappedAt(ctx, 0);
        // Symbol keys and non-wrappers raise an error rather than letting the assignment fail
        // silently.
        if (duk_is_symbol(ctx, 1) || !wrapped)
            throwScriptError(ctx, "This property cannot be set");
        const std::string name = scriptStringToUtf8(ctx, 1);
        const DISPID id = dispidOf(*wrapped, name);
        if (id == DISPID_UNKNOWN)
            throwScriptError(ctx, wrapped->name + " has no property named '" + name + "' (" +
                                      qvcom::hexCode(DISP_E_UNKNOWNNAME) + ")");
        // The value at index 2 becomes the single argument, which lands in rgvarg[0] as the put
        // value.
        InvokeArgs value(ctx, 2, 1);
        invoke(ctx, *wrapped, id, name, DISPATCH_PROPERTYPUT, value, true, false);
        // true tells the proxy that the assignment succeeded.
        duk_push_true(ctx);
        return 1;
    });
}

// has trap: (target, key)
duk_ret_t trapHas(duk_context* ctx)
{
    return guardedNative(ctx, [&]() -> duk_ret_t {
        Wrapped* wrapped = wrappedAt(ctx, 0);
        bool known = false;
        // "in" is true only for names the object resolves, and it uses the same cache as the get
        // trap.
        if (wrapped && !duk_is_symbol(ctx, 1))
            known = dispidOf(*wrapped, scriptStringToUtf8(ctx, 1)) != DISPID_UNKNOWN;
        duk_push_boolean(ctx, known);
        return 1;
    });
}

// Runs when the engine frees the target. The pointer is stored as null before the delete, so a
// second run or a later wrappedAt finds nothing. Deleting the Wrapped releases its ComPtr.
duk_ret_t finalizeTarget(duk_context* ctx)
{
    duk_get_prop_string(ctx, 0, kWrappedKey);
    auto* wrapped = static_cast<Wrapped*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    if (wrapped) {
        duk_push_pointer(ctx, nullptr);
        duk_put_prop_string(ctx, 0, kWrappedKey);
        delete wrapped;
    }
    return 0;
}

// One handler per heap is built on first use and kept in the heap stash. It is left on top of the
// stack.
void pushHandler(duk_context* ctx)
{
    duk_push_heap_stash(ctx);
    if (!duk_get_prop_string(ctx, -1, kHandlerKey)) {
        duk_pop(ctx);
        duk_push_object(ctx);
        // The declared argument counts match the trap signatures: get(target, key, receiver),
        // set(target, key, value, receiver), has(target, key).
        duk_push_c_function(ctx, trapGet, 3);
        duk_put_prop_string(ctx, -2, "get");
        duk_push_c_function(ctx, trapSet, 4);
        duk_put_prop_string(ctx, -2, "set");
        duk_push_c_function(ctx, trapHas, 2);
        duk_put_prop_string(ctx, -2, "has");
        // The copy goes into the stash; the original stays on the stack for the caller.
        duk_dup_top(ctx);
        duk_put_prop_string(ctx, -3, kHandlerKey);
    }
    // Removes the stash from under the handler.
    duk_remove(ctx, -2);
}

// The name of an object's interface from its type information, for messages.
std::string typeNameOf(IDispatch* dispatch)
{
    UINT count = 0;
    qvcom::ComPtr<ITypeInfo> typeInfo;
    qvcom::Bstr name;
    // Each step may fail or return nothing, and any failure gives "object" as the name used in
    // messages.
    if (SUCCEEDED(dispatch->GetTypeInfoCount(&count)) && count > 0 &&
        SUCCEEDED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo.put())) && typeInfo &&
        SUCCEEDED(typeInfo->GetDocumentation(DISPID_UNKNOWN, name.put(), nullptr, nullptr, nullptr)) &&
        !name.view().empty())
        return name.utf8();
    return "object";
}

}  // namespace

// A DISP_E_EXCEPTION carries its details in the EXCEPINFO. Any other failure takes its details
// from the thread's error object, which the throwing side stores with SetErrorInfo.
CallFailure describeFailure(HRESULT hr, EXCEPINFO* excepInfo, const std::string& member)
{
    CallFailure failure;
    failure.code = hr;
    if (hr == DISP_E_EXCEPTION && excepInfo) {
        // An object may defer filling the EXCEPINFO; the fill-in runs before any field is read.
        if (excepInfo->pfnDeferredFillIn)
            excepInfo->pfnDeferredFillIn(excepInfo);
        failure.source = qvcom::utf8(excepInfo->bstrSource);
        failure.description = qvcom::utf8(excepInfo->bstrDescription);
        if (excepInfo->scode != 0)
            failure.code = excepInfo->scode;
    } else {
        qvcom::ComPtr<IErrorInfo> info;
        // GetErrorInfo returns S_FALSE when there is nothing, which is why the check is against
        // S_OK.
        if (GetErrorInfo(0, info.put()) == S_OK && info) {
            qvcom::Bstr text;
            if (SUCCEEDED(info->GetSource(text.put())))
                failure.source = text.utf8();
            if (SUCCEEDED(info->GetDescription(text.put())))
                failure.description = text.utf8();
        }
    }
    // With no description from the object, the standard text for the code is used.
    if (failure.description.empty())
        failure.description = qvcom::resultMessage(failure.code);
    // For example, source "Server", description "Invalid class string" and member
    // "Server.CreateObject" give "Server: Invalid class string (Server.CreateObject, HRESULT "
    // followed by the code in hex and ")".
    failure.message = failure.source.empty() ? failure.description
                                             : failure.source + ": " + failure.description;
    failure.message += " (";
    if (!member.empty())
        failure.message += member + ", ";
    failure.message += "HRESULT " + qvcom::hexCode(failure.code) + ")";
    return failure;
}

void pushDispatch(duk_context* ctx, IDispatch* dispatch, const std::string& name)
{
    if (!dispatch) {
        duk_push_null(ctx);
        return;
    }
    auto wrapped = std::make_unique<Wrapped>();
    wrapped->dispatch = qvcom::ComPtr<IDispatch>::share(dispatch);
    wrapped->name = name;

    duk_push_c_function(ctx, callDefault, DUK_VARARGS);
    duk_push_c_function(ctx, finalizeTarget, 1);
    // The finalizer is set before the pointer is stored, so a stored pointer always has a
    // finalizer to free it.
    duk_set_finalizer(ctx, -2);
    duk_push_pointer(ctx, wrapped.release());
    duk_put_prop_string(ctx, -2, kWrappedKey);
    pushHandler(ctx);
    // duk_push_proxy consumes the target and the handler and leaves the proxy in their place.
    duk_push_proxy(ctx, 0);
}

IDispatch* dispatchOf(duk_context* ctx, duk_idx_t idx)
{
    Wrapped* wrapped = wrappedAt(ctx, idx);
    // No reference is added here. scriptToVariant adds its own before passing the object on.
    return wrapped ? wrapped->dispatch.get() : nullptr;
}

void scriptToVariant(duk_context* ctx, duk_idx_t idx, VARIANT* out)
{
    idx = duk_normalize_index(ctx, idx);
    switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_UNDEFINED:
    // undefined and null both become VT_EMPTY, which DispArgs::missing treats as an omitted
    // argument.
    case DUK_TYPE_NULL: out->vt = VT_EMPTY; return;
    case DUK_TYPE_BOOLEAN:
        out->vt = VT_BOOL;
        out->boolVal = duk_get_boolean(ctx, idx) ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case DUK_TYPE_NUMBER: {
        const double d = duk_get_number(ctx, idx);
        // Whole numbers within 32-bit range go as VT_I4 and all others as VT_R8. For example, 7
        // becomes VT_I4, while 7.5 and 3e9 stay doubles. NaN fails the comparison and goes as a
        // double.
        if (std::trunc(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
            d <= std::numeric_limits<std::int32_t>::max()) {
            out->vt = VT_I4;
            out->lVal = static_cast<LONG>(d);
        } else {
            out->vt = VT_R8;
            out->dblVal = d;
        }
        return;
    }
    case DUK_TYPE_STRING: {
        const std::u16string text = scriptStringToUtf16(ctx, idx);
        // The string is copied with its length, so embedded zero characters survive.
        BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!s)
            throw std::bad_alloc();
        out->vt = VT_BSTR;
        out->bstrVal = s;
        return;
    }
    default: break;
    }
    if (duk_is_buffer_data(ctx, idx)) {
        duk_size_t size = 0;
        const void* data = duk_get_buffer_data(ctx, idx, &size);
        // SafeArrayCreateVector takes its element count as a ULONG.
        if (size > std::numeric_limits<ULONG>::max())
            throw std::invalid_argument("The buffer is too large to pass on");
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
        if (!array)
            throw std::bad_alloc();
        void* bytes = nullptr;
        if (FAILED(SafeArrayAccessData(array, &bytes))) {
            SafeArrayDestroy(array);
            throw std::runtime_error("The byte array could not be locked");
        }
        // The copy is skipped for an empty buffer, whose data pointer may be null.
        if (size)
            std::memcpy(bytes, data, size);
        SafeArrayUnaccessData(array);
        out->vt = VT_ARRAY | VT_UI1;
        out->parray = array;
        return;
    }
    // Only wrappers made by pushDispatch pass as objects. The added reference is released by
    // VariantClear in InvokeArgs.
    if (IDispatch* dispatch = dispatchOf(ctx, idx)) {
        dispatch->AddRef();
        out->vt = VT_DISPATCH;
        out->pdispVal = dispatch;
        return;
    }
    throw std::invalid_argument(
        "only strings, numbers, booleans, null, buffers and automation objects can be passed "
        "to an automation object");
}

void pushVariant(duk_context* ctx, const VARIANT& value)
{
    const VARIANT* v = &value;
    qvcom::Variant direct;
    // A by-reference value is converted to its base type first, so the switch below sees only
    // direct types.
    if (value.vt & VT_BYREF) {
        const HRESULT hr = VariantChangeType(direct.get(), &value, 0,
                                             static_cast<VARTYPE>(value.vt & ~VT_BYREF));
        if (FAILED(hr))
            throw std::invalid_argument("A value passed by reference could not be read");
        v = direct.get();
    }
    switch (v->vt) {
    case VT_EMPTY: duk_push_undefined(ctx); return;
    case VT_NULL: duk_push_null(ctx); return;
    case VT_BOOL: duk_push_boolean(ctx, v->boolVal != VARIANT_FALSE); return;
    case VT_I1: duk_push_int(ctx, v->cVal); return;
    case VT_UI1: duk_push_uint(ctx, v->bVal); return;
    case VT_I2: duk_push_int(ctx, v->iVal); return;
    case VT_UI2: duk_push_uint(ctx, v->uiVal); return;
    case VT_I4: duk_push_int(ctx, v->lVal); return;
    case VT_INT: duk_push_int(ctx, v->intVal); return;
    case VT_UI4: duk_push_uint(ctx, v->ulVal); return;
    case VT_UINT: duk_push_uint(ctx, v->uintVal); return;
    // 64-bit integers become doubles, which are exact only up to 2^53.
    case VT_I8: duk_push_number(ctx, static_cast<double>(v->llVal)); return;
    case VT_UI8: duk_push_number(ctx, static_cast<double>(v->ullVal)); return;
    case VT_R4: duk_push_number(ctx, v->fltVal); return;
    case VT_R8: duk_push_number(ctx, v->dblVal); return;
    case VT_ERROR:
        // DISP_E_PARAMNOTFOUND marks an omitted value and reads as undefined. Other error codes
        // fall through to the type error.
        if (v->scode == DISP_E_PARAMNOTFOUND) {
            duk_push_undefined(ctx);
            return;
        }
        break;
    case VT_BSTR: pushUtf16(ctx, {v->bstrVal ? v->bstrVal : u"", SysStringLen(v->bstrVal)}); return;
    case VT_DISPATCH:
        if (v->pdispVal)
            pushDispatch(ctx, v->pdispVal, typeNameOf(v->pdispVal));
        else
            duk_push_null(ctx);
        return;
    case VT_UNKNOWN: {
        qvcom::ComPtr<IDispatch> dispatch;
        if (!v->punkVal) {
            duk_push_null(ctx);
            return;
        }
        // An IUnknown is usable only if it also answers IDispatch.
        if (SUCCEEDED(v->punkVal->QueryInterface(IID_IDispatch, dispatch.putVoid()))) {
            pushDispatch(ctx, dispatch.get(), typeNameOf(dispatch.get()));
            return;
        }
        throw std::invalid_argument("The result is an object without IDispatch");
    }
    case VT_ARRAY | VT_UI1: {
        SAFEARRAY* array = v->parray;
        if (!array) {
            duk_push_null(ctx);
            return;
        }
        if (SafeArrayGetDim(array) != 1)
            throw std::invalid_argument("The result is a byte array of more than one dimension");
        // The size is the element count of the single dimension; the lower bound plays no part in
        // it.
        const std::size_t size = array->rgsabound[0].cElements;
        void* bytes = nullptr;
        if (FAILED(SafeArrayAccessData(array, &bytes)))
            throw std::runtime_error("The byte array could not be locked");
        // Unlocked on every path: pushing the buffer can raise a script error.
        const std::unique_ptr<SAFEARRAY, HRESULT (*)(SAFEARRAY*)> access(array, SafeArrayUnaccessData);
        // The bytes are copied into a fixed buffer, so the script never holds the array's own
        // memory.
        void* buffer = duk_push_fixed_buffer(ctx, size);
        if (size)
            std::memcpy(buffer, bytes, size);
        return;
    }
    default: break;
    }
    throw std::invalid_argument("The result has a type the script cannot hold (VARTYPE " +
                                std::to_string(v->vt) + ")");
}

}  // namespace pagehost
