// One-dimensional arrays: bounds, lock counting, access, destroy and copy.
#include <gtest/gtest.h>

#include "qvcom/cpp.h"

namespace {

TEST(SafeArray, BoundsFollowTheLowerBound)
{
    const struct {
        LONG lower;
        ULONG count;
        LONG upper;
    } cases[] = {{0, 5, 4}, {1, 5, 5}, {-3, 1, -3}, {0, 0, -1}};
    for (const auto& c : cases) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, c.lower, c.count);
        ASSERT_NE(array, nullptr);
        LONG lower = 99, upper = 99;
        EXPECT_EQ(SafeArrayGetDim(array), 1u);
        EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
        EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetLBound(array, 0, &lower), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    }
}

TEST(SafeArray, LockedArrayCannotBeDestroyed)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
    ASSERT_NE(array, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    ASSERT_EQ(data, array->pvData);
    static_cast<BYTE*>(data)[3] = 0xAB;
    ASSERT_EQ(SafeArrayLock(array), S_OK);
    EXPECT_EQ(array->cLocks, 2u);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnlock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);   // no lock left to release
    EXPECT_EQ(static_cast<BYTE*>(array->pvData)[3], 0xAB);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, VariantHoldingLockedArrayIsNotCleared)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = SafeArrayCreateVector(VT_UI1, 0, 2);
    ASSERT_EQ(SafeArrayLock(value.parray), S_OK);
    EXPECT_EQ(VariantClear(&value), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(value.vt, VT_ARRAY | VT_UI1);
    ASSERT_EQ(SafeArrayUnlock(value.parray), S_OK);
    EXPECT_EQ(VariantClear(&value), S_OK);
}

TEST(SafeArray, CopyIsIndependentAndDeep)
{
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 1, 3);
    static_cast<BYTE*>(bytes->pvData)[0] = 7;
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    auto* items = static_cast<VARIANT*>(variants->pvData);
    items[0].vt = VT_BSTR;
    items[0].bstrVal = QvBstrFromUtf8("text", 4);
    items[1].vt = VT_I4;
    items[1].lVal = 5;

    SAFEARRAY* bytesCopy = nullptr;
    SAFEARRAY* variantsCopy = nullptr;
    ASSERT_EQ(SafeArrayCopy(bytes, &bytesCopy), S_OK);
    ASSERT_EQ(SafeArrayCopy(variants, &variantsCopy), S_OK);
    EXPECT_NE(bytesCopy->pvData, bytes->pvData);
    EXPECT_EQ(static_cast<BYTE*>(bytesCopy->pvData)[0], 7);
    LONG lower = 0;
    EXPECT_EQ(SafeArrayGetLBound(bytesCopy, 1, &lower), S_OK);
    EXPECT_EQ(lower, 1);

    auto* copied = static_cast<VARIANT*>(variantsCopy->pvData);
    EXPECT_EQ(copied[0].vt, VT_BSTR);
    EXPECT_NE(copied[0].bstrVal, items[0].bstrVal);
    EXPECT_EQ(qvcom::utf8(copied[0].bstrVal), "text");
    EXPECT_EQ(copied[1].lVal, 5);

    // Destroying the original leaves the copy whole.
    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
    EXPECT_EQ(SysStringLen(copied[0].bstrVal), 4u);
    EXPECT_EQ(SafeArrayDestroy(variantsCopy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(bytes), S_OK);
    EXPECT_EQ(SafeArrayDestroy(bytesCopy), S_OK);
}

TEST(SafeArray, UnsupportedElementTypeGivesNull)
{
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(0x0FFF, 0, 1), nullptr);
}

}  // namespace
