// Functions of the automation runtime (libqvcom). Names and contracts follow
// the automation platform's own, so that servers and clients read as usual.
#pragma once

#include "qvcom/interfaces.h"
#include "qvcom/typedesc.h"

// Strings. A BSTR holds UTF-16 code units after a 4-byte byte-length prefix
// and ends in a zero unit; a null BSTR is an empty string.
QVCOM_API BSTR SysAllocString(const OLECHAR* psz);
QVCOM_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
QVCOM_API void SysFreeString(BSTR bstr);
QVCOM_API UINT SysStringLen(BSTR bstr);
QVCOM_API UINT SysStringByteLen(BSTR bstr);
// UTF-8 bridges: invalid UTF-8 and unpaired surrogates become U+FFFD.
// QvBstrFromUtf8 returns null only when memory runs out.
QVCOM_API BSTR QvBstrFromUtf8(const char* utf8, std::size_t length);
// Returns a malloc'ed zero-terminated UTF-8 string (free with QvFreeUtf8).
QVCOM_API char* QvUtf8FromBstr(BSTR bstr);
QVCOM_API void QvFreeUtf8(char* utf8);

// VARIANT values.
QVCOM_API void VariantInit(VARIANT* pvarg);
QVCOM_API HRESULT VariantClear(VARIANT* pvarg);
QVCOM_API HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
// Follows VT_BYREF on the source. Coercions between numbers, booleans and strings
// as automation does them ("12" to 12, 1.6 to 2 by banker's rounding, true to -1).
QVCOM_API HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt);

// Arrays of one or more dimensions. Dimensions are numbered from 1 (the first,
// whose subscript varies fastest in memory); rgsabound of SafeArrayCreate and
// rgIndices name them first to last. The descriptor stores its bounds in
// reverse (psa->rgsabound[0] is the last dimension). Creation gives null for an
// unsupported element type, no dimension, an upper bound beyond LONG or
// elements that would not fit in memory.
QVCOM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
QVCOM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
QVCOM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
QVCOM_API HRESULT SafeArrayLock(SAFEARRAY* psa);
QVCOM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
QVCOM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
QVCOM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// DISP_E_BADINDEX for a dimension outside 1..SafeArrayGetDim.
QVCOM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
QVCOM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
QVCOM_API UINT SafeArrayGetDim(SAFEARRAY* psa);
// rgIndices holds one subscript per dimension; DISP_E_BADINDEX when one is
// outside its bounds.
QVCOM_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);
// Copies the element into the uninitialised *pv (a new BSTR, an added
// reference, a VariantCopy).
QVCOM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// Stores a copy of the value, releasing the element's old one. BSTR and
// interface arrays take the value itself as pv, other types its address.
QVCOM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// Gives the last dimension new bounds; elements whose subscripts stay inside
// keep their values, new ones are empty. DISP_E_ARRAYISLOCKED while locked.
QVCOM_API HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);
QVCOM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

// Error information, one slot per thread. GetErrorInfo hands over the slot
// and clears it; it returns S_FALSE when there is none.
QVCOM_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
QVCOM_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
QVCOM_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// GUIDs in registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
QVCOM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
QVCOM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
QVCOM_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* piid);

// Threads and object creation.
QVCOM_API HRESULT CoInitialize(void* pvReserved);
QVCOM_API HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
QVCOM_API void CoUninitialize();
QVCOM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
QVCOM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                                   void** ppv);
QVCOM_API HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                   void** ppv);
// Unloads every loaded server library whose DllCanUnloadNow answers S_OK.
QVCOM_API void CoFreeUnusedLibraries();

// Type libraries: registration under TypeLib\{LIBID}\major.minor and
// Interface\{IID}; type information served from the description data.
QVCOM_API HRESULT RegisterTypeLib(const QvTypeLibDesc* ptlib, const char* libraryPath, const char* helpDir);
QVCOM_API HRESULT UnRegisterTypeLib(const QvTypeLibDesc* ptlib);
QVCOM_API HRESULT QvCreateTypeInfo(const QvInterfaceDesc* pinterface, const QvCoclassDesc* pcoclass,
                                   ITypeInfo** ppTInfo);

// The component registry: keys are backslash-separated paths under the classes
// root, values are named strings (a null or empty name is the default value).
// Strings are UTF-8. Every writer works under an exclusive lock and replaces
// the file atomically.
QVCOM_API HRESULT QvRegSetValue(const char* key, const char* valueName, const char* data);
// Returns a malloc'ed string in *data (free with QvFreeUtf8); REGDB_E_KEYMISSING
// when the key or value does not exist.
QVCOM_API HRESULT QvRegGetValue(const char* key, const char* valueName, char** data);
QVCOM_API HRESULT QvRegCreateKey(const char* key);
// Deletes one key without subkeys; a missing key gives REGDB_E_KEYMISSING,
// a key with subkeys E_ACCESSDENIED.
QVCOM_API HRESULT QvRegDeleteKey(const char* key);
// The path of the registry file in use (environment, then XDG, then home).
QVCOM_API const char* QvRegistryPath();
// Text of the last registry failure on this thread (a parse error with its line).
QVCOM_API const char* QvRegLastError();
