// Binary types of the automation runtime: integers, GUIDs, HRESULT values,
// BSTR, VARIANT and SAFEARRAY, laid out as automation clients expect them.
#pragma once

#include <cstddef>
#include <cstdint>

// Gives C linkage, so names are not mangled, and default visibility, so the runtime's functions
// stay exported even when the library is built with hidden visibility.
#define QVCOM_API extern "C" __attribute__((visibility("default")))
// The runtime's C++ toolkit (include/qvcom/*.h beyond the C functions).
#define QVCOM_EXPORT __attribute__((visibility("default")))

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using BYTE = std::uint8_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using DISPID = std::int32_t;
using MEMBERID = DISPID;
using LCID = std::uint32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

// 16 bytes: one 32-bit field, two 16-bit fields and eight single bytes, in the order the registry
// text form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} prints them.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Compares field by field, with Data4 byte by byte. This is what QueryInterface and
// Implements::answers rely on to match an identifier.
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// Only the sign bit decides. S_FALSE (1) therefore counts as success, so a caller that needs to
// tell "none" apart, as GetErrorInfo reports it, must compare with S_OK rather than use SUCCEEDED.
constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}
// Lets the codes be written in their usual unsigned hex form. For example, 0x80004005 becomes a
// negative HRESULT, so FAILED(E_FAIL) is true.
constexpr HRESULT MAKE_HRESULT_U(std::uint32_t v)
{
    return static_cast<HRESULT>(v);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_UNEXPECTED = MAKE_HRESULT_U(0x8000FFFFu);
constexpr HRESULT E_NOTIMPL = MAKE_HRESULT_U(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MAKE_HRESULT_U(0x80004002u);
constexpr HRESULT E_POINTER = MAKE_HRESULT_U(0x80004003u);
constexpr HRESULT E_ABORT = MAKE_HRESULT_U(0x80004004u);
constexpr HRESULT E_FAIL = MAKE_HRESULT_U(0x80004005u);
constexpr HRESULT E_ACCESSDENIED = MAKE_HRESULT_U(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = MAKE_HRESULT_U(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MAKE_HRESULT_U(0x80070057u);
constexpr HRESULT CO_E_NOTINITIALIZED = MAKE_HRESULT_U(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = MAKE_HRESULT_U(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = MAKE_HRESULT_U(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MAKE_HRESULT_U(0x800401F9u);
constexpr HRESULT REGDB_E_READREGDB = MAKE_HRESULT_U(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = MAKE_HRESULT_U(0x80040151u);
constexpr HRESULT REGDB_E_KEYMISSING = MAKE_HRESULT_U(0x80040152u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MAKE_HRESULT_U(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MAKE_HRESULT_U(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MAKE_HRESULT_U(0x80040111u);
constexpr HRESULT SELFREG_E_TYPELIB = MAKE_HRESULT_U(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = MAKE_HRESULT_U(0x80040201u);
constexpr HRESULT TYPE_E_REGISTRYACCESS = MAKE_HRESULT_U(0x8002801Cu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MAKE_HRESULT_U(0x8002801Du);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MAKE_HRESULT_U(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MAKE_HRESULT_U(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MAKE_HRESULT_U(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MAKE_HRESULT_U(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = MAKE_HRESULT_U(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = MAKE_HRESULT_U(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = MAKE_HRESULT_U(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = MAKE_HRESULT_U(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = MAKE_HRESULT_U(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = MAKE_HRESULT_U(0x8002000Bu);
constexpr HRESULT DISP_E_UNKNOWNLCID = MAKE_HRESULT_U(0x8002000Cu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = MAKE_HRESULT_U(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MAKE_HRESULT_U(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MAKE_HRESULT_U(0x8002000Fu);

// True is -1 (all bits set), not 1. A test such as boolVal == 1 never sees a true value.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// VT_ARRAY and VT_BYREF are flags ORed onto a base type, and VT_TYPEMASK recovers the base. For
// example, VT_BYREF | VT_I4 is 0x4003, and masking it gives VT_I4 (3).
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// One dimension: cElements subscripts starting at lLbound. For example, {3, 1} allows subscripts
// 1, 2 and 3.
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// rgsabound holds one bound per dimension, last dimension first, and is indexed up to cDims - 1
// beyond its declared single entry. cLocks counts outstanding locks; SafeArrayRedim refuses with
// DISP_E_ARRAYISLOCKED while the array is locked.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

struct IUnknown;
struct IDispatch;

// vt says which union member is live. With VT_BYREF set, the pointer members apply; with VT_ARRAY
// set, parray does. The three reserved words bring the union to offset 8, the alignment of its
// 64-bit members.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        std::int64_t llVal;
        std::uint64_t ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        BYTE bVal;
        signed char cVal;
        SHORT iVal;
        USHORT uiVal;
        float fltVal;
        double dblVal;
        DATE date;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        VARIANT* pvarVal;
        LONG* plVal;
        SHORT* piVal;
        BSTR* pbstrVal;
        VARIANT_BOOL* pboolVal;
        double* pdblVal;
        IDispatch** ppdispVal;
        IUnknown** ppunkVal;
        SAFEARRAY** pparray;
        void* byref;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } record;
    };
};
using VARIANTARG = VARIANT;

// Arguments run last to first. For f(a, b, c), cArgs is 3, rgvarg[0] is c and rgvarg[2] is a.
// Named arguments come first in rgvarg, and rgdispidNamedArgs[i] names rgvarg[i]; a property put
// names its value DISPID_PROPERTYPUT.
struct DISPPARAMS {
    VARIANTARG* rgvarg;  // arguments in reverse order: the last argument first
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// Describes the exception behind a DISP_E_EXCEPTION result. As automation uses it, wCode or scode
// carries the error and the other is zero.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Bit flags that may be combined. A call such as obj.Item(1) can arrive as DISPATCH_METHOD |
// DISPATCH_PROPERTYGET.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
// DISPID_VALUE is the default member. DISPID_UNKNOWN is what GetIDsOfNames gives for a name it
// cannot find.
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// CLSCTX_ALL includes the CLSCTX_INPROC_SERVER bit.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;
// COINIT_MULTITHREADED is 0, so a call with no flags asks for a multithreaded apartment. The page
// host passes COINIT_APARTMENTTHREADED.
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
