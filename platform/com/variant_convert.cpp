// VariantChangeType: the automation coercions among empty, null, the integer
// types, R4, R8, BOOL, BSTR, ERROR and the interface types.
//
// Rules: reals go to integers by rounding half to even (2.5 -> 2, 1.6 -> 2);
// text is trimmed of blanks and read as a decimal number ("12", " 12 ", "1.6",
// "1e3"), to BOOL also as "True"/"False" in any case; numbers become plain
// decimal text (reals in shortest round-trip form), BOOL becomes "True" or
// "False"; true is -1 (all bits set for unsigned types); EMPTY is 0, "" or
// false; NULL converts to nothing else. Interfaces convert only to IUnknown or
// IDispatch through QueryInterface. Unreadable text and impossible pairs give
// DISP_E_TYPEMISMATCH, values outside the target's range DISP_E_OVERFLOW.
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>

#include "qvcom/runtime.h"

namespace {

using Int128 = __int128;

// Inclusive bounds. Int128 holds both INT64_MIN and UINT64_MAX, so every integer type's range
// fits.
struct IntegerRange {
    Int128 lowest;
    Int128 highest;
};

// Returns false for non-integer types and leaves range unchanged. VT_INT shares VT_I4's range, and
// VT_UINT shares VT_UI4's.
bool integerRange(VARTYPE vt, IntegerRange& range)
{
    switch (vt) {
    case VT_I1: range = {-128, 127}; return true;
    case VT_I2: range = {-32768, 32767}; return true;
    case VT_I4:
    case VT_INT: range = {INT32_MIN, INT32_MAX}; return true;
    case VT_I8: range = {INT64_MIN, INT64_MAX}; return true;
    case VT_UI1: range = {0, 255}; return true;
    case VT_UI2: range = {0, 65535}; return true;
    case VT_UI4:
    case VT_UINT: range = {0, UINT32_MAX}; return true;
    case VT_UI8: range = {0, UINT64_MAX}; return true;
    default: return false;
    }
}

bool isIntegerType(VARTYPE vt)
{
    IntegerRange unused;
    return integerRange(vt, unused);
}

// Widens each integer member with its own signedness. Any other type yields 0, so callers test
// isIntegerType first.
Int128 integerValue(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_I8: return v.llVal;
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    case VT_UI8: return v.ullVal;
    default: return 0;
    }
}

// The casts truncate, so callers check the range before storing.
void storeInteger(VARIANT& v, VARTYPE vt, Int128 value)
{
    v.vt = vt;
    switch (vt) {
    case VT_I1: v.cVal = static_cast<signed char>(value); break;
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_I4: v.lVal = static_cast<LONG>(value); break;
    case VT_INT: v.intVal = static_cast<INT>(value); break;
    case VT_I8: v.llVal = static_cast<std::int64_t>(value); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(value); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(value); break;
    case VT_UINT: v.uintVal = static_cast<UINT>(value); break;
    case VT_UI8: v.ullVal = static_cast<std::uint64_t>(value); break;
    default: break;
    }
}

// Ties go to the even neighbour. 2.5: floor 2, fraction 0.5, fmod(2,2)=0, result 2. 3.5 becomes 4.
// -2.5: floor -3, fmod(-3,2)=-1, result -2. 1.6 becomes 2. NaN fails every comparison and stays
// NaN.
double roundHalfToEven(double x)
{
    double r = std::floor(x);
    const double fraction = x - r;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    return r;
}

// Rounds a real into the range; false when it does not fit (or is NaN).
bool realToInteger(double x, const IntegerRange& range, Int128& out)
{
    // NaN fails both comparisons and is rejected. For UI1, 255.4 rounds to 255 (< 256, kept),
    // while 255.5 rounds to 256 and is rejected.
    const double r = roundHalfToEven(x);
    // highest + 1 is a power of two for every integer type, so exact as a double.
    if (!(r >= static_cast<double>(range.lowest) && r < static_cast<double>(range.highest + 1)))
        return false;
    // Exact, since r is integral and in range.
    out = static_cast<Int128>(r);
    return true;
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// A null BSTR reads as empty. Only leading and trailing blanks go, so " 12 " becomes "12", while
// "1 2" keeps its blank and later fails to parse. Any code unit at or above 0x80 clears ascii and
// yields an empty string.
std::string trimmedAscii(BSTR s, bool& ascii)
{
    std::u16string_view text(s ? s : u"", SysStringLen(s));
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::string out;
    ascii = true;
    for (char16_t c : text) {
        if (c >= 0x80) {
            ascii = false;
            return {};
        }
        out += static_cast<char>(c);
    }
    return out;
}

// integer carries the sign. integerTooLarge marks a magnitude past 2^100, and real is set only for
// Real.
struct ParsedNumber {
    enum Kind { Invalid, Integer, Real } kind = Invalid;
    Int128 integer = 0;
    bool integerTooLarge = false;
    double real = 0;
};

// Decimal numbers: [sign] digits [. digits] [(e|E) [sign] digits], at least one
// mantissa digit. Plain integers are read exactly, the rest as doubles.
ParsedNumber parseNumber(const std::string& text)
{
    // Trace "-1.5e3": the sign is skipped, mantissa digits "1" and "5" make 2, then exponent "3",
    // and the end is reached, so it is Real. ".5" and "5." are accepted. "", "+", "." and "1e" are
    // Invalid.
    ParsedNumber result;
    std::size_t i = 0;
    const auto digitsFrom = [&](std::size_t& k) {
        const std::size_t start = k;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9')
            ++k;
        return k - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t intStart = i;
    std::size_t mantissaDigits = digitsFrom(i);
    const std::size_t intEnd = i;
    bool integral = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissaDigits += digitsFrom(i);
        integral = false;
    }
    if (mantissaDigits == 0)
        return result;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digitsFrom(i) == 0)
            return result;
        integral = false;
    }
    if (i != text.size())
        return result;

    if (integral) {
        result.kind = ParsedNumber::Integer;
        // The loop stops at the first value above the cap, which is at most 10·2^100+9, so Int128
        // never overflows.
        constexpr Int128 kCap = Int128{1} << 100;  // far beyond every target's range
        for (std::size_t k = intStart; k < intEnd && !result.integerTooLarge; ++k) {
            result.integer = result.integer * 10 + (text[k] - '0');
            result.integerTooLarge = result.integer > kCap;
        }
        // The text cannot be empty here, since mantissaDigits > 0. "-042" reads 42, then negates
        // to -42.
        if (text[0] == '-')
            result.integer = -result.integer;
        return result;
    }
    // Created once and reused. The C locale makes '.' the decimal point whatever the process
    // locale is. "1e999" yields infinity, which callers reject.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    result.kind = ParsedNumber::Real;
    result.real = strtod_l(text.c_str(), nullptr, cLocale);
    return result;
}

// ASCII case only. Non-letters must match exactly.
bool equalsIgnoringCase(const std::string& a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// On allocation failure this returns E_OUTOFMEMORY. VariantChangeType then discards the result.
HRESULT makeBstr(VARIANT& out, std::string_view ascii)
{
    out.vt = VT_BSTR;
    out.bstrVal = QvBstrFromUtf8(ascii.data(), ascii.size());
    return out.bstrVal ? S_OK : E_OUTOFMEMORY;
}

// Values come from integerValue, so the magnitude fits in 64 bits, including -INT64_MIN = 2^63.
// Example: -5 gives "5", then "-5".
std::string integerText(Int128 value)
{
    char buffer[48];
    const bool negative = value < 0;
    const auto magnitude = static_cast<std::uint64_t>(negative ? -value : value);
    char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    return (negative ? "-" : "") + std::string(buffer, end);
}

// to_chars emits the shortest text that reads back to the same value of the given type, so a float
// 0.1f gives "0.1".
template <class Real>
std::string realText(Real value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0)
        return "0";  // also for negative zero
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Reads a VT_BYREF source into a non-owning view of the value it refers to.
HRESULT dereference(const VARIANT& src, VARIANT& view)
{
    view = src;
    if (!(src.vt & VT_BYREF))
        return S_OK;
    if (!src.byref)
        return E_INVALIDARG;
    const VARTYPE base = src.vt & ~VT_BYREF;
    view.vt = base;
    if (base == VT_VARIANT) {
        view = *src.pvarVal;
        return (view.vt & VT_BYREF) ? DISP_E_BADVARTYPE : S_OK;
    }
    if (base & VT_ARRAY) {
        view.parray = *src.pparray;
        return S_OK;
    }
    switch (base) {
    case VT_I1:
    case VT_UI1: view.bVal = *static_cast<const BYTE*>(src.byref); break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: view.uiVal = *static_cast<const USHORT*>(src.byref); break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: view.ulVal = *static_cast<const ULONG*>(src.byref); break;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE: view.ullVal = *static_cast<const std::uint64_t*>(src.byref); break;
    case VT_BSTR: view.bstrVal = *src.pbstrVal; break;
    case VT_UNKNOWN:
    case VT_DISPATCH: view.punkVal = *src.ppunkVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

HRESULT toInteger(const VARIANT& src, VARTYPE vt, VARIANT& out)
{
    IntegerRange range;
    // Always succeeds, because coerce calls this only for integer targets.
    integerRange(vt, range);
    Int128 value = 0;
    switch (src.vt) {
    case VT_EMPTY: break;
    case VT_BOOL:
        // True is all bits set, also for the unsigned types.
        value = src.boolVal ? (range.lowest < 0 ? -1 : range.highest) : 0;
        break;
    // The signed SCODE is range-checked like any integer, so a negative code to VT_UI4 gives
    // DISP_E_OVERFLOW.
    case VT_ERROR: value = src.scode; break;
    case VT_R4:
        if (!realToInteger(src.fltVal, range, value))
            return DISP_E_OVERFLOW;
        break;
    case VT_R8:
    case VT_DATE:
        if (!realToInteger(src.dblVal, range, value))
            return DISP_E_OVERFLOW;
        break;
    case VT_BSTR: {
        bool ascii;
        const ParsedNumber number = parseNumber(trimmedAscii(src.bstrVal, ascii));
        if (!ascii || number.kind == ParsedNumber::Invalid)
            return DISP_E_TYPEMISMATCH;
        // "1.6" to VT_I2 rounds to 2. "300" to VT_UI1 reads as Integer and fails the range check
        // below.
        if (number.kind == ParsedNumber::Real) {
            if (!realToInteger(number.real, range, value))
                return DISP_E_OVERFLOW;
        } else {
            if (number.integerTooLarge)
                return DISP_E_OVERFLOW;
            value = number.integer;
        }
        break;
    }
    default:
        // NULL never arrives here, since coerce rejects it. Interfaces and ERROR-free unknowns
        // give a mismatch.
        if (!isIntegerType(src.vt))
            return DISP_E_TYPEMISMATCH;
        value = integerValue(src);
    }
    // Integers, BOOL, ERROR and integer text are checked here. Real inputs were already checked by
    // realToInteger.
    if (value < range.lowest || value > range.highest)
        return DISP_E_OVERFLOW;
    storeInteger(out, vt, value);
    return S_OK;
}

// ERROR, interfaces and other non-numeric types give DISP_E_TYPEMISMATCH. Integers beyond 2^53 may
// round when widened to double.
HRESULT toReal(const VARIANT& src, double& value)
{
    switch (src.vt) {
    case VT_EMPTY: value = 0; return S_OK;
    case VT_BOOL: value = src.boolVal ? -1.0 : 0.0; return S_OK;
    case VT_R4: value = src.fltVal; return S_OK;
    case VT_R8:
    case VT_DATE: value = src.dblVal; return S_OK;
    case VT_BSTR: {
        bool ascii;
        const ParsedNumber number = parseNumber(trimmedAscii(src.bstrVal, ascii));
        if (!ascii || number.kind == ParsedNumber::Invalid)
            return DISP_E_TYPEMISMATCH;
        if (number.kind == ParsedNumber::Integer)
            value = static_cast<double>(number.integer);
        else
            value = number.real;
        // Text such as "1e999" overflows. Non-text reals, including infinities, pass through as
        // they are.
        return std::isinf(value) ? DISP_E_OVERFLOW : S_OK;
    }
    default:
        if (!isIntegerType(src.vt))
            return DISP_E_TYPEMISMATCH;
        value = static_cast<double>(integerValue(src));
        return S_OK;
    }
}

// The type is set before the outcome is known. Text is first tried as "true"/"false" in any case,
// then as a number: "0" is false and " 2.5 " is true. An R8 NaN is true, because NaN != 0.
HRESULT toBool(const VARIANT& src, VARIANT& out)
{
    out.vt = VT_BOOL;
    if (src.vt == VT_BSTR) {
        bool ascii;
        const std::string text = trimmedAscii(src.bstrVal, ascii);
        if (ascii && equalsIgnoringCase(text, "true")) {
            out.boolVal = VARIANT_TRUE;
            return S_OK;
        }
        if (ascii && equalsIgnoringCase(text, "false")) {
            out.boolVal = VARIANT_FALSE;
            return S_OK;
        }
    }
    double value;
    const HRESULT hr = toReal(src, value);
    if (FAILED(hr))
        return hr;
    out.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT toBstr(const VARIANT& src, VARIANT& out)
{
    switch (src.vt) {
    // Any non-zero boolVal is "True". Reals use realText and integers integerText, so VT_I4 -7
    // gives "-7". DATE, ERROR and interfaces are a mismatch.
    case VT_EMPTY: return makeBstr(out, "");
    case VT_BOOL: return makeBstr(out, src.boolVal ? "True" : "False");
    case VT_R4: return makeBstr(out, realText(src.fltVal));
    case VT_R8: return makeBstr(out, realText(src.dblVal));
    default:
        if (!isIntegerType(src.vt))
            return DISP_E_TYPEMISMATCH;
        return makeBstr(out, integerText(integerValue(src)));
    }
}

// A null source gives a null pointer of the target type and S_OK. The reference added by
// QueryInterface belongs to out. The source view is not released, because it owns nothing.
HRESULT toInterface(const VARIANT& src, VARTYPE vt, VARIANT& out)
{
    if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    out.punkVal = nullptr;
    if (!src.punkVal)
        return S_OK;
    const IID& iid = vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    void* result = nullptr;
    if (FAILED(src.punkVal->QueryInterface(iid, &result)) || !result)
        return DISP_E_TYPEMISMATCH;
    out.punkVal = static_cast<IUnknown*>(result);
    return S_OK;
}

HRESULT coerce(const VARIANT& src, VARTYPE vt, VARIANT& out)
{
    // Same-type conversion is a deep copy. out is VT_EMPTY from VariantInit, so clearing it inside
    // VariantCopy is harmless.
    if (src.vt == vt)
        return VariantCopy(&out, &src);
    // Arrays on either side and a NULL source convert to nothing else.
    if (src.vt == VT_NULL || (src.vt & VT_ARRAY) || (vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    if (isIntegerType(vt))
        return toInteger(src, vt, out);
    switch (vt) {
    case VT_R8:
    case VT_R4: {
        double value;
        const HRESULT hr = toReal(src, value);
        if (FAILED(hr))
            return hr;
        if (vt == VT_R8) {
            out.vt = VT_R8;
            out.dblVal = value;
        } else {
            // A finite value beyond FLT_MAX, such as 1e39, overflows. Infinities and NaN pass
            // through unchanged.
            if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
                return DISP_E_OVERFLOW;
            out.vt = VT_R4;
            out.fltVal = static_cast<float>(value);
        }
        return S_OK;
    }
    case VT_BOOL: return toBool(src, out);
    case VT_BSTR: return toBstr(src, out);
    case VT_ERROR: {
        if (!isIntegerType(src.vt))
            return DISP_E_TYPEMISMATCH;
        const Int128 value = integerValue(src);
        // Accepts the union of signed and unsigned 32-bit ranges and keeps the low 32 bits, so
        // VT_UI4 0x80004005 becomes the same bits as a negative SCODE.
        if (value < INT32_MIN || value > UINT32_MAX)
            return DISP_E_OVERFLOW;
        out.vt = VT_ERROR;
        out.scode = static_cast<SCODE>(static_cast<std::uint32_t>(value));
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: return toInterface(src, vt, out);
    // EMPTY and NULL are reachable only from the same type, handled at the top.
    case VT_EMPTY:
    case VT_NULL: return DISP_E_TYPEMISMATCH;
    // Targets with no coercion here, such as VT_DATE, give DISP_E_BADVARTYPE.
    default: return DISP_E_BADVARTYPE;
    }
}

}  // namespace

QVCOM_API HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt)
{
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    if (vt & VT_BYREF)
        return DISP_E_BADVARTYPE;
    // A view of the source that owns nothing. Every result that keeps a pointer holds its own copy
    // or reference, so clearing the destination cannot invalidate it.
    VARIANT source;
    HRESULT hr = dereference(*pvarSrc, source);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    VariantInit(&result);
    // The result is built apart from the destination, so a failed conversion leaves the
    // destination unchanged.
    hr = coerce(source, vt, result);
    if (FAILED(hr))
        return hr;
    // The result is complete before the destination (which may be the source) is cleared.
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        // The result's owned string or reference is released, and the destination keeps its old
        // value.
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}
