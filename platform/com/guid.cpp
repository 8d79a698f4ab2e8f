// Interface identifiers of the standard interfaces and the GUID text form
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#include <cstdio>
#include <string>

#include "qv/hex.h"
#include "qvcom/cpp.h"
#include "qvcom/runtime.h"

extern "C" {
// Given C linkage so C code and other libraries can refer to them by their plain names.
QVCOM_API const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
QVCOM_API const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
QVCOM_API const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
QVCOM_API const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
QVCOM_API const IID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
QVCOM_API const IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
QVCOM_API const IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
QVCOM_API const IID IID_IProvideClassInfo = {
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
QVCOM_API const IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

namespace qvcom {

__attribute__((visibility("default"))) std::string guidToString(const GUID& g)
{
    // Holds the 38 characters of the braced form plus the terminating zero.
    char text[39];
    // Data1, Data2 and Data3 print as numbers, most significant digit first; Data4 prints byte by
    // byte in array order.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

}  // namespace qvcom

namespace {

// Strict registry form: braces, 8-4-4-4-12 hexadecimal digits, nothing more.
HRESULT parseGuid(LPCOLESTR text, GUID* out)
{
    if (!text || !out)
        return E_INVALIDARG;
    // Every X takes one hexadecimal digit; every other character must match exactly.
    static constexpr char kPattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    std::uint8_t bytes[16];
    int byteCount = 0, pending = -1;
    for (int i = 0; kPattern[i]; ++i) {
        // Each character is checked before the next is read, so a shorter text stops at its zero
        // without reading past it.
        const OLECHAR c = text[i];
        if (kPattern[i] != 'X') {
            if (c != static_cast<OLECHAR>(kPattern[i]))
                return CO_E_CLASSSTRING;
            continue;
        }
        const int digit = qv::hexDigitValue(c);  // also stops at the terminating zero
        if (digit < 0)
            return CO_E_CLASSSTRING;
        // Two digits make one byte, high digit first; the 32 digits give the 16 bytes.
        if (pending < 0) {
            pending = digit;
        } else {
            bytes[byteCount++] = static_cast<std::uint8_t>(pending << 4 | digit);
            pending = -1;
        }
    }
    // The 39th unit must be the terminator, so trailing characters are refused.
    if (text[sizeof kPattern - 1] != 0)
        return CO_E_CLASSSTRING;
    // The bytes read first form the most significant part: {12345678-9ABC-DEF0-...} gives Data1
    // 0x12345678, Data2 0x9ABC and Data3 0xDEF0.
    out->Data1 = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                 std::uint32_t{bytes[2]} << 8 | bytes[3];
    out->Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    out->Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        out->Data4[i] = bytes[8 + i];
    return S_OK;
}

}  // namespace

QVCOM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    const std::string text = qvcom::guidToString(rguid);
    const int needed = static_cast<int>(text.size()) + 1;
    // Returns the count written including the zero, 39, or 0 when the buffer is null or shorter
    // than that, in which case nothing is written.
    if (!lpsz || cchMax < needed)
        return 0;
    // The text is ASCII, so each char widens unchanged to one UTF-16 unit.
    for (std::size_t i = 0; i < text.size(); ++i)
        lpsz[i] = static_cast<OLECHAR>(text[i]);
    lpsz[text.size()] = 0;
    return needed;
}

QVCOM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid)
{
    // Both accept only the strict braced form; any other text gives CO_E_CLASSSTRING.
    return parseGuid(lpsz, pclsid);
}

QVCOM_API HRESULT IIDFromString(LPCOLESTR lpsz, IID* piid)
{
    return parseGuid(lpsz, piid);
}
