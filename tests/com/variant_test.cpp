// VARIANT coercions, copies and clearing.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

#include "qvcom/cpp.h"
#include "qvcom/object.h"

namespace {

// A source value for the table; owns its BSTR through the Variant.
struct Source {
    std::string label;
    VARTYPE vt;
    // Holds the value for numeric and boolean sources, with booleans as −1 or 0.
    double number = 0;
    // Used only when vt is VT_BSTR.
    const char* text = nullptr;
};

Source i4(int v)
{
    return {"I4 " + std::to_string(v), VT_I4, double(v)};
}
Source r8(double v)
{
    return {"R8 " + std::to_string(v), VT_R8, v};
}
Source r4(float v)
{
    return {"R4 " + std::to_string(v), VT_R4, v};
}
Source boolean(bool v)
{
    // True is stored as −1, matching VARIANT_TRUE.
    return {v ? "BOOL true" : "BOOL false", VT_BOOL, v ? -1.0 : 0.0};
}
Source str(const char* v)
{
    return {std::string("BSTR \"") + v + "\"", VT_BSTR, 0, v};
}
Source empty()
{
    return {"EMPTY", VT_EMPTY};
}
Source null()
{
    return {"NULL", VT_NULL};
}

// The VARIANT owns a new BSTR when vt is VT_BSTR, so the caller must clear it. EMPTY and NULL
// sources need only vt.
void fill(VARIANT& v, const Source& s)
{
    VariantInit(&v);
    v.vt = s.vt;
    switch (s.vt) {
    case VT_I4: v.lVal = static_cast<LONG>(s.number); break;
    case VT_R8: v.dblVal = s.number; break;
    case VT_R4: v.fltVal = static_cast<float>(s.number); break;
    case VT_BOOL: v.boolVal = s.number != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    // QvBstrFromUtf8 takes an explicit byte length rather than relying on a terminator.
    case VT_BSTR: v.bstrVal = QvBstrFromUtf8(s.text, std::strlen(s.text)); break;
    default: break;
    }
}

// "TYPE:value" of a result, for comparing with the table.
std::string describe(const VARIANT& v)
{
    switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_I1: return "I1:" + std::to_string(v.cVal);
    case VT_I2: return "I2:" + std::to_string(v.iVal);
    case VT_I4: return "I4:" + std::to_string(v.lVal);
    case VT_I8: return "I8:" + std::to_string(v.llVal);
    case VT_UI1: return "UI1:" + std::to_string(v.bVal);
    case VT_UI2: return "UI2:" + std::to_string(v.uiVal);
    case VT_UI4: return "UI4:" + std::to_string(v.ulVal);
    case VT_UI8: return "UI8:" + std::to_string(v.ullVal);
    case VT_INT: return "INT:" + std::to_string(v.intVal);
    case VT_R4: return "R4:" + std::to_string(v.fltVal);
    case VT_R8: return "R8:" + std::to_string(v.dblVal);
    // boolVal is printed as a number, so true shows as −1.
    case VT_BOOL: return "BOOL:" + std::to_string(v.boolVal);
    case VT_ERROR: return "ERROR:" + std::to_string(v.scode);
    case VT_BSTR: {
        // The UTF-8 copy is freed with QvFreeUtf8 once it has been appended to out.
        char* text = QvUtf8FromBstr(v.bstrVal);
        std::string out = "BSTR:" + std::string(text);
        QvFreeUtf8(text);
        return out;
    }
    // Types without a case print as "vt N", so an unexpected result type still shows in the
    // failure.
    default: return "vt " + std::to_string(v.vt);
    }
}

struct Coercion {
    Source from;
    VARTYPE to;
    HRESULT hr;
    std::string result;  // describe() of the result when hr is S_OK
};

TEST(VariantChangeType, CoercionTable)
{
    // NaN converts to no integer at all and is expected to report overflow rather than a type
    // mismatch.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Reals round half to even: 2.5 gives 2, 3.5 gives 4 and −3.5 gives −4. 2147483647.5 rounds to
    // 2147483648, which overflows I4, while −2147483648.5 rounds to the even −2147483648, which
    // fits. True is −1, so as UI1 it reads 255. Text may have surrounding whitespace, a sign and
    // an exponent, but not hex, "inf" or inner spaces.
    const Coercion table[] = {
        // Text to numbers: trimmed, decimal, rounded half to even.
        {str("12"), VT_I4, S_OK, "I4:12"},
        {str(" 12 "), VT_I4, S_OK, "I4:12"},
        {str("\t-7"), VT_I2, S_OK, "I2:-7"},
        {str("+5"), VT_UI1, S_OK, "UI1:5"},
        {str("1.6"), VT_I4, S_OK, "I4:2"},
        {str("2.5"), VT_I4, S_OK, "I4:2"},
        {str("-3.5"), VT_I4, S_OK, "I4:-4"},
        {str("1e3"), VT_I4, S_OK, "I4:1000"},
        {str(".5"), VT_R8, S_OK, "R8:0.500000"},
        {str("4294967295"), VT_UI4, S_OK, "UI4:4294967295"},
        {str("9223372036854775807"), VT_I8, S_OK, "I8:9223372036854775807"},
        {str("abc"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {str(""), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {str("   "), VT_R8, DISP_E_TYPEMISMATCH, ""},
        {str("1e"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {str("0x10"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {str("1 2"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {str("inf"), VT_R8, DISP_E_TYPEMISMATCH, ""},
        {str("2147483648"), VT_I4, DISP_E_OVERFLOW, ""},
        {str("-1"), VT_UI2, DISP_E_OVERFLOW, ""},
        {str("1e999"), VT_R8, DISP_E_OVERFLOW, ""},
        {str("99999999999999999999999999999999999999999999"), VT_I8, DISP_E_OVERFLOW, ""},
        // Reals to integers.
        {r8(1.6), VT_I4, S_OK, "I4:2"},
        {r8(2.5), VT_I4, S_OK, "I4:2"},
        {r8(3.5), VT_I4, S_OK, "I4:4"},
        {r8(-2.5), VT_I2, S_OK, "I2:-2"},
        {r8(0.49999999999999994), VT_I4, S_OK, "I4:0"},
        {r4(1.5f), VT_UI1, S_OK, "UI1:2"},
        {r8(2147483647.4), VT_I4, S_OK, "I4:2147483647"},
        {r8(2147483647.5), VT_I4, DISP_E_OVERFLOW, ""},
        {r8(-2147483648.5), VT_I4, S_OK, "I4:-2147483648"},
        {r8(1e10), VT_I4, DISP_E_OVERFLOW, ""},
        {r8(nan), VT_I4, DISP_E_OVERFLOW, ""},
        {r8(1e300), VT_R4, DISP_E_OVERFLOW, ""},
        // Integers among themselves.
        {i4(300), VT_UI1, DISP_E_OVERFLOW, ""},
        {i4(-1), VT_UI1, DISP_E_OVERFLOW, ""},
        {i4(-129), VT_I1, DISP_E_OVERFLOW, ""},
        {i4(40000), VT_UI2, S_OK, "UI2:40000"},
        {i4(-5), VT_I8, S_OK, "I8:-5"},
        {i4(7), VT_R8, S_OK, "R8:7.000000"},
        // Booleans.
        {boolean(true), VT_I4, S_OK, "I4:-1"},
        {boolean(true), VT_UI1, S_OK, "UI1:255"},
        {boolean(false), VT_I2, S_OK, "I2:0"},
        {boolean(true), VT_R8, S_OK, "R8:-1.000000"},
        {i4(5), VT_BOOL, S_OK, "BOOL:-1"},
        {i4(0), VT_BOOL, S_OK, "BOOL:0"},
        {r8(0.25), VT_BOOL, S_OK, "BOOL:-1"},
        {str("TRUE"), VT_BOOL, S_OK, "BOOL:-1"},
        {str(" false "), VT_BOOL, S_OK, "BOOL:0"},
        {str("0"), VT_BOOL, S_OK, "BOOL:0"},
        {str("-2"), VT_BOOL, S_OK, "BOOL:-1"},
        {str("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
        // To text.
        {i4(-42), VT_BSTR, S_OK, "BSTR:-42"},
        {r8(0.1), VT_BSTR, S_OK, "BSTR:0.1"},
        {r8(1.0 / 3), VT_BSTR, S_OK, "BSTR:0.3333333333333333"},
        {r8(2.0), VT_BSTR, S_OK, "BSTR:2"},
        {r8(-0.0), VT_BSTR, S_OK, "BSTR:0"},
        {r4(1.1f), VT_BSTR, S_OK, "BSTR:1.1"},
        {boolean(true), VT_BSTR, S_OK, "BSTR:True"},
        {boolean(false), VT_BSTR, S_OK, "BSTR:False"},
        // Empty and null.
        {empty(), VT_I4, S_OK, "I4:0"},
        {empty(), VT_R8, S_OK, "R8:0.000000"},
        {empty(), VT_BSTR, S_OK, "BSTR:"},
        {empty(), VT_BOOL, S_OK, "BOOL:0"},
        {null(), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {null(), VT_BSTR, DISP_E_TYPEMISMATCH, ""},
        {null(), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
        {str("1"), VT_NULL, DISP_E_TYPEMISMATCH, ""},
        {i4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, ""},
        {i4(1), VT_DATE, DISP_E_BADVARTYPE, ""},
        // Error codes.
        {i4(-2147467259), VT_ERROR, S_OK, "ERROR:-2147467259"},
        {str("1"), VT_ERROR, DISP_E_TYPEMISMATCH, ""},
    };
    // Each row builds a fresh source and result, and both are cleared at the end of the pass.
    for (const Coercion& c : table) {
        SCOPED_TRACE(c.from.label + " to vt " + std::to_string(c.to));
        VARIANT source, result;
        fill(source, c.from);
        VariantInit(&result);
        // Flags are 0 throughout; only the target type varies.
        EXPECT_EQ(VariantChangeType(&result, &source, 0, c.to), c.hr);
        if (c.hr == S_OK)
            EXPECT_EQ(describe(result), c.result);
        else
            EXPECT_EQ(result.vt, VT_EMPTY);  // untouched on failure
        // Clearing frees the BSTR that fill made and any BSTR that the coercion produced.
        VariantClear(&source);
        VariantClear(&result);
    }
}

TEST(VariantChangeType, FollowsReferencesAndConvertsInPlace)
{
    // number lives on the stack; the VT_BYREF VARIANT only points at it.
    LONG number = 1234;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &number;
    qvcom::Variant text;
    // The coercion reads through the pointer to get the integer 1234.
    ASSERT_EQ(VariantChangeType(text.get(), &byRef, 0, VT_BSTR), S_OK);
    EXPECT_EQ(describe(*text.get()), "BSTR:1234");

    // A VARIANT by reference holding a string; then the string converted in place.
    VARIANT outer;
    VariantInit(&outer);
    outer.vt = VT_BYREF | VT_VARIANT;
    // Two levels are followed: a VARIANT reference to text's VARIANT, whose BSTR "1234" then
    // becomes I2.
    outer.pvarVal = text.get();
    VARIANT small;
    VariantInit(&small);
    ASSERT_EQ(VariantChangeType(&small, &outer, 0, VT_I2), S_OK);
    EXPECT_EQ(describe(small), "I2:1234");

    // With the same VARIANT as source and destination, the BSTR is converted and replaced in
    // place.
    ASSERT_EQ(VariantChangeType(text.get(), text.get(), 0, VT_R8), S_OK);
    EXPECT_EQ(describe(*text.get()), "R8:1234.000000");
}

// An object with IUnknown only, counting its references.
class Counted final : public qvcom::Interfaces<qvcom::Implements<IUnknown>> {
public:
    // These only count: the object lives on the stack, so Release never deletes it. The count
    // starts at 1 for the test's own hold.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    ULONG references = 1;
};

// Counted implements only IUnknown, so asking for IDispatch fails and leaves the count alone.
// Converting to VT_UNKNOWN adds a reference, which VariantClear releases.
TEST(VariantChangeType, InterfacesGoThroughQueryInterface)
{
    Counted object;
    VARIANT unknown;
    VariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    // unknown holds the pointer without a counted reference and is never cleared.
    unknown.punkVal = &object;
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(VariantChangeType(&result, &unknown, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(object.references, 1u);
    EXPECT_EQ(VariantChangeType(&result, &unknown, 0, VT_I4), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(VariantChangeType(&result, &unknown, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(object.references, 2u);
    VariantClear(&result);
    EXPECT_EQ(object.references, 1u);
}

TEST(VariantCopy, CopiesDeeplyAndClearReleases)
{
    // One object serves every case, and each case must bring its count back to 1.
    Counted object;
    const struct {
        const char* name;
        void (*make)(VARIANT&, Counted&);
    } cases[] = {
        {"string",
         [](VARIANT& v, Counted&) {
             v.vt = VT_BSTR;
             v.bstrVal = QvBstrFromUtf8("abc", 3);
         }},
        {"interface",
         [](VARIANT& v, Counted& o) {
             // The original takes its own reference (count 2); VariantCopy adds another, making 3.
             o.AddRef();
             v.vt = VT_UNKNOWN;
             v.punkVal = &o;
         }},
        {"byte array",
         [](VARIANT& v, Counted&) {
             v.vt = VT_ARRAY | VT_UI1;
             v.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
             static_cast<BYTE*>(v.parray->pvData)[2] = 9;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT original, copy;
        VariantInit(&original);
        VariantInit(&copy);
        c.make(original, object);
        ASSERT_EQ(VariantCopy(&copy, &original), S_OK);
        EXPECT_EQ(copy.vt, original.vt);
        switch (original.vt) {
        case VT_BSTR:
            EXPECT_NE(copy.bstrVal, original.bstrVal);
            EXPECT_EQ(describe(copy), "BSTR:abc");
            break;
        case VT_UNKNOWN:
            EXPECT_EQ(copy.punkVal, &object);
            EXPECT_EQ(object.references, 3u);
            break;
        default:
            EXPECT_NE(copy.parray, original.parray);
            EXPECT_EQ(static_cast<BYTE*>(copy.parray->pvData)[2], 9);
        }
        EXPECT_EQ(VariantClear(&original), S_OK);
        EXPECT_EQ(VariantClear(&copy), S_OK);
        EXPECT_EQ(copy.vt, VT_EMPTY);
        // Clearing both VARIANTs releases the two added references, and frees the string or array
        // copies.
        EXPECT_EQ(object.references, 1u);
    }
}

TEST(VariantClear, LeavesReferencedValuesAlone)
{
    BSTR owned = QvBstrFromUtf8("kept", 4);
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_BSTR;
    byRef.pbstrVal = &owned;
    // Clearing a VT_BYREF VARIANT frees nothing that it points to. owned keeps its 4 characters
    // and is freed here.
    EXPECT_EQ(VariantClear(&byRef), S_OK);
    EXPECT_EQ(SysStringLen(owned), 4u);
    SysFreeString(owned);

    VARIANT bad;
    VariantInit(&bad);
    // A vt value that VariantClear does not recognise is refused with DISP_E_BADVARTYPE.
    bad.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

}  // namespace
