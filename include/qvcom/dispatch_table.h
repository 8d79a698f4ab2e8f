// Late binding from one declaration: a table of an object's members, each
// given by its method pointer, DISPID, kind, name and parameter names.
// Members of a dual interface take typed parameters: the table derives the
// type description (parameter and result types, virtual table slots) and
// serves GetIDsOfNames and Invoke, converting arguments to the parameter types
// and calling the same virtual functions as early-bound clients do. Members of
// an IDispatch-only object take the arguments as variants, within a declared
// count, and throw AutomationError on failure.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "qvcom/arguments.h"
#include "qvcom/cpp.h"
#include "qvcom/typedesc.h"

namespace qvcom {

// How a parameter type travels in a VARIANT.
template <class T>
struct ParamType;
template <>
struct ParamType<LONG> {
    static constexpr VARTYPE vt = VT_I4;
    static LONG get(VARIANT& v) { return v.lVal; }
};
template <>
struct ParamType<BSTR> {
    static constexpr VARTYPE vt = VT_BSTR;
    static BSTR get(VARIANT& v) { return v.bstrVal; }
};
template <>
struct ParamType<VARIANT_BOOL> {
    static constexpr VARTYPE vt = VT_BOOL;
    static VARIANT_BOOL get(VARIANT& v) { return v.boolVal; }
};
template <>
struct ParamType<IUnknown*> {
    static constexpr VARTYPE vt = VT_UNKNOWN;
    static IUnknown* get(VARIANT& v) { return v.punkVal; }
};

// How an [out, retval] pointer fills the result.
template <class T>
struct ResultType;
template <>
struct ResultType<LONG*> {
    static constexpr VARTYPE vt = VT_I4;
    using Storage = LONG;
    static void store(LONG value, VARIANT* out)
    {
        out->vt = VT_I4;
        out->lVal = value;
    }
};
template <>
struct ResultType<VARIANT*> {
    static constexpr VARTYPE vt = VT_VARIANT;
    using Storage = VARIANT;
};

template <class F>
struct MethodSignature;
template <class I, class... P>
struct MethodSignature<HRESULT (I::*)(P...)> {
    using Interface = I;
    using Params = std::tuple<P...>;
    static constexpr std::size_t count = sizeof...(P);
};

template <class Params, std::size_t N = std::tuple_size_v<Params>>
constexpr bool hasRetval()
{
    if constexpr (N == 0)
        return false;
    else
        return std::is_pointer_v<std::tuple_element_t<N - 1, Params>> &&
               !std::is_same_v<std::tuple_element_t<N - 1, Params>, BSTR> &&
               !std::is_same_v<std::tuple_element_t<N - 1, Params>, IUnknown*>;
}

// Calls the member with arguments already converted to their parameter types
// (in declaration order) and stores the retval, if any, in result.
using Invoker = HRESULT (*)(void* self, VARIANT* args, VARIANT* result);

template <auto Method, std::size_t... I>
HRESULT callWithArgs(void* self, VARIANT* args, VARIANT* result, std::index_sequence<I...>)
{
    using Sig = MethodSignature<decltype(Method)>;
    auto* object = static_cast<typename Sig::Interface*>(self);
    if constexpr (hasRetval<typename Sig::Params>()) {
        using Out = std::tuple_element_t<Sig::count - 1, typename Sig::Params>;
        if constexpr (std::is_same_v<Out, VARIANT*>) {
            return (object->*Method)(
                ParamType<std::tuple_element_t<I, typename Sig::Params>>::get(args[I])..., result);
        } else {
            typename ResultType<Out>::Storage value{};
            const HRESULT hr = (object->*Method)(
                ParamType<std::tuple_element_t<I, typename Sig::Params>>::get(args[I])..., &value);
            if (SUCCEEDED(hr))
                ResultType<Out>::store(value, result);
            return hr;
        }
    } else {
        return (object->*Method)(ParamType<std::tuple_element_t<I, typename Sig::Params>>::get(args[I])...);
    }
}

template <auto Method>
HRESULT invokeMember(void* self, VARIANT* args, VARIANT* result)
{
    using Sig = MethodSignature<decltype(Method)>;
    constexpr std::size_t inCount = Sig::count - (hasRetval<typename Sig::Params>() ? 1 : 0);
    return callWithArgs<Method>(self, args, result, std::make_index_sequence<inCount>{});
}

// The virtual table slot of a virtual member function, read from its
// pointer-to-member representation in the Itanium C++ ABI (the ABI of every
// compiler this project builds with): one plus the byte offset into the table.
template <class F>
int virtualSlot(F method)
{
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "Itanium pointer to member expected");
    std::ptrdiff_t words[2];
    std::memcpy(words, &method, sizeof words);
    return static_cast<int>((words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

// Calls a member that takes its arguments as variants; self is the object.
using VariantInvoker = std::function<void(void* self, const Arguments& args, VARIANT* result)>;

template <class Sig, std::size_t... I>
void appendParamTypes(std::vector<VARTYPE>& types, std::index_sequence<I...>)
{
    (types.push_back(ParamType<std::tuple_element_t<I, typename Sig::Params>>::vt), ...);
}

struct MemberDeclaration {
    DISPID dispid;
    QvMemberKind kind;
    const char* name;  // null for a default member without a name of its own
    std::vector<const char*> paramNames;
    std::vector<VARTYPE> paramTypes;
    VARTYPE resultType;
    int slot;
    Invoker invoke;
    // Members that take variants: the invoker and how many arguments they take.
    VariantInvoker invokeVariants;
    std::size_t minArgs = 0;
    std::size_t maxArgs = 0;
};

// A member of a dual interface, HRESULT (I::*)(params..., [retval]).
template <auto Method>
MemberDeclaration member(DISPID dispid, QvMemberKind kind, const char* name,
                         std::initializer_list<const char*> paramNames = {})
{
    using Sig = MethodSignature<decltype(Method)>;
    MemberDeclaration d{
        dispid, kind, name, paramNames, {}, VT_EMPTY, virtualSlot(Method), &invokeMember<Method>, {}, 0, 0};
    constexpr std::size_t inCount = Sig::count - (hasRetval<typename Sig::Params>() ? 1 : 0);
    appendParamTypes<Sig>(d.paramTypes, std::make_index_sequence<inCount>{});
    if constexpr (hasRetval<typename Sig::Params>())
        d.resultType = ResultType<std::tuple_element_t<Sig::count - 1, typename Sig::Params>>::vt;
    return d;
}

// A member that takes minArgs to maxArgs variants (a put: besides its value),
// given as void (T::*)(const Arguments&, VARIANT* result) or
// void (*)(T&, const Arguments&, VARIANT* result); result is never null.
template <class T>
MemberDeclaration member(DISPID dispid, QvMemberKind kind, const char* name, std::size_t minArgs,
                         std::size_t maxArgs, VariantInvoker invoke)
{
    return {dispid, kind, name, {}, {}, VT_VARIANT, 0, nullptr, std::move(invoke), minArgs, maxArgs};
}
template <class T>
MemberDeclaration member(DISPID dispid, QvMemberKind kind, const char* name, std::size_t minArgs,
                         std::size_t maxArgs, void (*function)(T&, const Arguments&, VARIANT*))
{
    return member<T>(dispid, kind, name, minArgs, maxArgs,
                     [function](void* self, const Arguments& args, VARIANT* result) {
                         function(*static_cast<T*>(self), args, result);
                     });
}
template <class T>
MemberDeclaration member(DISPID dispid, QvMemberKind kind, const char* name, std::size_t minArgs,
                         std::size_t maxArgs, void (T::*method)(const Arguments&, VARIANT*))
{
    return member<T>(dispid, kind, name, minArgs, maxArgs,
                     [method](void* self, const Arguments& args, VARIANT* result) {
                         (static_cast<T*>(self)->*method)(args, result);
                     });
}
template <class T>
MemberDeclaration member(DISPID dispid, QvMemberKind kind, const char* name, std::size_t minArgs,
                         std::size_t maxArgs, void (T::*method)(const Arguments&, VARIANT*) const)
{
    return member<T>(dispid, kind, name, minArgs, maxArgs,
                     [method](void* self, const Arguments& args, VARIANT* result) {
                         (static_cast<const T*>(self)->*method)(args, result);
                     });
}

class QVCOM_EXPORT DispatchTable {
public:
    // A dual interface's members, described for type information.
    DispatchTable(const IID& iid, const char* name, const char* helpString,
                  std::vector<MemberDeclaration> members);
    // An IDispatch-only object's members; errors name source.
    DispatchTable(const char* source, std::vector<MemberDeclaration> members);
    DispatchTable(const DispatchTable&) = delete;
    DispatchTable& operator=(const DispatchTable&) = delete;

    // Whether the table describes an interface (serves type information).
    bool described() const { return description_.iid != nullptr; }
    const QvInterfaceDesc& description() const { return description_; }
    const std::vector<MemberDeclaration>& members() const { return members_; }

    HRESULT getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
    // self is the object as the class its member pointers name (what the
    // invokers cast to); source names the object in errors of members that
    // take variants.
    HRESULT invoke(void* self, const char* source, DISPID dispid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) const;

private:
    const MemberDeclaration* find(DISPID dispid, WORD flags) const;
    HRESULT invokeTyped(const MemberDeclaration& m, void* self, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) const;
    HRESULT invokeVariants(const MemberDeclaration& m, void* self, const char* source, WORD flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo) const;

    std::vector<MemberDeclaration> members_;
    std::deque<std::vector<QvParamDesc>> paramStorage_;
    std::vector<QvMemberDesc> memberDescs_;
    QvInterfaceDesc description_{};
};

}  // namespace qvcom
