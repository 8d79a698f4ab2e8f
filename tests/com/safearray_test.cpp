// Arrays: bounds of every dimension, element access by subscripts, lock
// counting, Redim of the last dimension, destroy and copy.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "qvcom/cpp.h"

namespace {

// The upper bound is lower + count − 1. Count 5 from 1 gives 5, count 1 from −3 gives −3, and
// count 0 from 0 gives −1.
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
        // Starting at 99 shows that the calls actually wrote both bounds.
        LONG lower = 99, upper = 99;
        EXPECT_EQ(SafeArrayGetDim(array), 1u);
        EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
        // Dimensions are numbered from 1. Dimension 0 and any number above the dimension count
        // give DISP_E_BADINDEX.
        EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetLBound(array, 0, &lower), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    }
}

// SafeArrayAccessData takes one lock and SafeArrayLock a second, so cLocks is 2. Destroy is
// refused while any lock is held.
TEST(SafeArray, LockedArrayCannotBeDestroyed)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
    ASSERT_NE(array, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // AccessData hands out the array's own storage, so the byte written here is later seen through
    // pvData.
    ASSERT_EQ(data, array->pvData);
    static_cast<BYTE*>(data)[3] = 0xAB;
    ASSERT_EQ(SafeArrayLock(array), S_OK);
    EXPECT_EQ(array->cLocks, 2u);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnlock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    // Unlock and UnaccessData each release one lock. Once both have run, another Unlock finds
    // nothing to release.
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);  // no lock left to release
    EXPECT_EQ(static_cast<BYTE*>(array->pvData)[3], 0xAB);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

// VariantClear reports the lock error and leaves vt unchanged, so the VARIANT still holds the
// array and can be cleared once the lock is released.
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

// The copy gets new storage with the same lower bound. VT_VARIANT elements are copied one by one,
// so each BSTR is duplicated rather than shared.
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
    // The copied string stays readable after the original array and its strings are destroyed.
    EXPECT_EQ(SysStringLen(copied[0].bstrVal), 4u);
    EXPECT_EQ(SafeArrayDestroy(variantsCopy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(bytes), S_OK);
    EXPECT_EQ(SafeArrayDestroy(bytesCopy), S_OK);
}

// An element type that cannot be held is refused by returning a null array, since the call has no
// HRESULT.
TEST(SafeArray, UnsupportedElementTypeGivesNull)
{
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(0x0FFF, 0, 1), nullptr);
}

// A 2-D VARIANT array (3 x 4, lower bounds 1 and -2) whose elements hold
// 10 * i + j at (i, j), put there element by element.
class TwoDimensions : public ::testing::Test {
protected:
    // Each bound is {count, lower}: i runs from 1 to 3 and j from −2 to 1. For example, (1, −2)
    // holds 8 and (3, 1) holds 31.
    void SetUp() override
    {
        SAFEARRAYBOUND bounds[] = {{3, 1}, {4, -2}};
        array_ = SafeArrayCreate(VT_VARIANT, 2, bounds);
        ASSERT_NE(array_, nullptr);
        for (LONG i = 1; i <= 3; ++i)
            for (LONG j = -2; j <= 1; ++j) {
                VARIANT v;
                VariantInit(&v);
                v.vt = VT_I4;
                v.lVal = 10 * i + j;
                LONG at[] = {i, j};
                // PutElement copies the VARIANT in; v holds only an integer, so it needs no
                // clearing.
                ASSERT_EQ(SafeArrayPutElement(array_, at, &v), S_OK);
            }
    }
    void TearDown() override { EXPECT_EQ(SafeArrayDestroy(array_), S_OK); }

    // Returns lVal of a copy of the element. A failed GetElement is recorded by the EXPECT, and
    // the returned value is then meaningless.
    LONG valueAt(LONG i, LONG j)
    {
        qvcom::Variant v;
        LONG at[] = {i, j};
        EXPECT_EQ(SafeArrayGetElement(array_, at, v.get()), S_OK);
        return v->lVal;
    }

    SAFEARRAY* array_ = nullptr;
};

TEST_F(TwoDimensions, BoundsOfEveryDimension)
{
    EXPECT_EQ(SafeArrayGetDim(array_), 2u);
    const struct {
        UINT dim;
        HRESULT hr;
        LONG lower, upper;
    } cases[] = {{1, S_OK, 1, 3}, {2, S_OK, -2, 1}, {0, DISP_E_BADINDEX, 0, 0}, {3, DISP_E_BADINDEX, 0, 0}};
    for (const auto& c : cases) {
        LONG lower = 0, upper = 0;
        EXPECT_EQ(SafeArrayGetLBound(array_, c.dim, &lower), c.hr) << c.dim;
        EXPECT_EQ(SafeArrayGetUBound(array_, c.dim, &upper), c.hr) << c.dim;
        EXPECT_EQ(lower, c.lower) << c.dim;
        EXPECT_EQ(upper, c.upper) << c.dim;
    }
    // The descriptor keeps the last dimension first.
    EXPECT_EQ(array_->rgsabound[0].cElements, 4u);
    // rgsabound[0] holds the last dimension (4 elements) and rgsabound[1] the first (3 elements).
    EXPECT_EQ(array_->rgsabound[1].cElements, 3u);
}

// The offset of (i, j) is (i − 1) + 3·(j + 2). So (1, −2) at 0 holds 8, (2, −2) at 1 holds 18, and
// (3, 1) at 2 + 9 = 11 holds 31.
TEST_F(TwoDimensions, FirstSubscriptVariesFastestInMemory)
{
    const auto* items = static_cast<const VARIANT*>(array_->pvData);
    std::vector<LONG> stored;
    for (int k = 0; k < 12; ++k)
        stored.push_back(items[k].lVal);
    EXPECT_EQ(stored, (std::vector<LONG>{8, 18, 28, 9, 19, 29, 10, 20, 30, 11, 21, 31}));
    EXPECT_EQ(valueAt(2, 0), 20);
    LONG at[] = {3, 1};
    void* last = nullptr;
    EXPECT_EQ(SafeArrayPtrOfIndex(array_, at, &last), S_OK);
    EXPECT_EQ(last, &items[11]);
}

TEST_F(TwoDimensions, SubscriptsOutsideTheBoundsAreRefused)
{
    const LONG outside[][2] = {{0, 0},
                               {4, 0},
                               {1, -3},
                               {1, 2},
                               {std::numeric_limits<LONG>::min(), 0},
                               {1, std::numeric_limits<LONG>::max()}};
    // The LONG extremes check that subscript arithmetic cannot wrap back inside the bounds.
    for (const auto& o : outside) {
        LONG at[] = {o[0], o[1]};
        // item starts non-null so the test sees PtrOfIndex set it to null on failure.
        void* item = &at;
        EXPECT_EQ(SafeArrayPtrOfIndex(array_, at, &item), DISP_E_BADINDEX) << o[0] << "," << o[1];
        EXPECT_EQ(item, nullptr);
        qvcom::Variant v;
        EXPECT_EQ(SafeArrayGetElement(array_, at, v.get()), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(array_, at, v.get()), DISP_E_BADINDEX);
    }
}

// Only the last dimension, the second subscript, can be resized. Existing elements keep their
// place in memory, and new slots start as VT_EMPTY.
TEST_F(TwoDimensions, RedimChangesOnlyTheLastDimensionAndKeepsElements)
{
    SAFEARRAYBOUND grown{6, -2};
    // Count 6 from −2 puts the second upper bound at 3; the first dimension keeps 1..3.
    ASSERT_EQ(SafeArrayRedim(array_, &grown), S_OK);
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetUBound(array_, 1, &upper), S_OK);
    EXPECT_EQ(upper, 3);
    EXPECT_EQ(SafeArrayGetUBound(array_, 2, &upper), S_OK);
    EXPECT_EQ(upper, 3);
    EXPECT_EQ(valueAt(3, 1), 31);
    EXPECT_EQ(valueAt(1, -2), 8);
    qvcom::Variant added;
    LONG at[] = {2, 3};
    EXPECT_EQ(SafeArrayGetElement(array_, at, added.get()), S_OK);
    EXPECT_EQ(added->vt, VT_EMPTY);

    // Shrinking to one slice from 0 keeps only the first slice in memory (old j = −2). Its element
    // for i = 2 is 18.
    SAFEARRAYBOUND shrunk{1, 0};
    ASSERT_EQ(SafeArrayRedim(array_, &shrunk), S_OK);
    // The first slice in memory (j = -2) keeps its place, now as j = 0.
    EXPECT_EQ(valueAt(2, 0), 18);
    // A zero count is allowed; the upper bound becomes lower − 1 = −1.
    SAFEARRAYBOUND none{0, 0};
    ASSERT_EQ(SafeArrayRedim(array_, &none), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array_, 2, &upper), S_OK);
    EXPECT_EQ(upper, -1);
}

TEST_F(TwoDimensions, RedimOfALockedArrayIsRefused)
{
    ASSERT_EQ(SafeArrayLock(array_), S_OK);
    SAFEARRAYBOUND grown{8, 0};
    // Redim is refused while the array is locked, and the elements stay intact.
    EXPECT_EQ(SafeArrayRedim(array_, &grown), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnlock(array_), S_OK);
    EXPECT_EQ(valueAt(3, 1), 31);
}

TEST_F(TwoDimensions, CopyKeepsEveryDimension)
{
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array_, &copy), S_OK);
    EXPECT_EQ(SafeArrayGetDim(copy), 2u);
    LONG lower = 0;
    EXPECT_EQ(SafeArrayGetLBound(copy, 2, &lower), S_OK);
    EXPECT_EQ(lower, -2);
    // In the copy, (3, −1) holds 10·3 − 1 = 29, showing that the second dimension's lower bound of
    // −2 was kept.
    LONG at[] = {3, -1};
    qvcom::Variant v;
    EXPECT_EQ(SafeArrayGetElement(copy, at, v.get()), S_OK);
    EXPECT_EQ(v->lVal, 29);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArray, StringElementsAreCopiedInAndOut)
{
    // A 2×2×2 array of BSTR. The element (1, 1, 1) is at offset 1 + 2·1 + 4·1 = 7.
    SAFEARRAYBOUND bounds[] = {{2, 0}, {2, 0}, {2, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 3, bounds);
    ASSERT_NE(array, nullptr);
    qvcom::Bstr text("corner");
    LONG at[] = {1, 1, 1};
    ASSERT_EQ(SafeArrayPutElement(array, at, text.get()), S_OK);
    // PutElement stores its own copy of the string, so items[7] is not text's pointer. The second
    // put replaces the first copy.
    ASSERT_EQ(SafeArrayPutElement(array, at, text.get()), S_OK);  // replaces, frees the old
    BSTR* items = static_cast<BSTR*>(array->pvData);
    EXPECT_NE(items[7], text.get());
    qvcom::Bstr out;
    // GetElement hands out another copy, distinct from the stored string.
    ASSERT_EQ(SafeArrayGetElement(array, at, out.put()), S_OK);
    EXPECT_NE(out.get(), items[7]);
    EXPECT_EQ(out.utf8(), "corner");
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

// Each case must give null. The cases are no dimensions, a byte count beyond memory, and 65536⁴ =
// 2⁶⁴, which wraps to 0. A zero dimension must not hide overflowing neighbours. The last two put
// an upper bound, lower + count − 1, above LONG max.
TEST(SafeArray, CreationRefusesWhatCannotBeHeld)
{
    constexpr ULONG kMax = std::numeric_limits<ULONG>::max();
    const struct {
        const char* what;
        std::vector<SAFEARRAYBOUND> bounds;
    } cases[] = {
        {"no dimension", {}},
        {"elements beyond memory", {{kMax, 0}, {kMax, 0}, {kMax, 0}}},
        {"a product that wraps to a small count", {{65536, 0}, {65536, 0}, {65536, 0}, {65536, 0}}},
        {"a zero dimension beside others that overflow", {{0, 0}, {kMax, 0}, {kMax, 0}, {kMax, 0}}},
        {"an upper bound beyond LONG", {{2, std::numeric_limits<LONG>::max()}}},
        {"an upper bound beyond LONG in the second dimension", {{1, 0}, {kMax, 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeArrayCreate(VT_VARIANT, static_cast<UINT>(c.bounds.size()),
                                  const_cast<SAFEARRAYBOUND*>(c.bounds.data())),
                  nullptr)
            << c.what;
    // A vector of ULONG max elements from lower 1 fails both on size and on its upper bound.
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 1, kMax), nullptr);
}

TEST(SafeArray, RedimRefusesWhatCannotBeHeld)
{
    // 2^28 elements once the last dimension is not empty; times 2^32 they
    // would overflow the byte count.
    SAFEARRAYBOUND bounds[] = {{65536, 0}, {4096, 0}, {0, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 3, bounds);
    ASSERT_NE(array, nullptr);
    // With lower at LONG min, the upper bound is −2³¹ + 2³² − 2 = 2³¹ − 2, which fits in LONG. So
    // only the byte count fails, giving E_OUTOFMEMORY.
    SAFEARRAYBOUND huge{std::numeric_limits<ULONG>::max(), std::numeric_limits<LONG>::min()};
    EXPECT_EQ(SafeArrayRedim(array, &huge), E_OUTOFMEMORY);
    // Count 2 from LONG max puts the upper bound at LONG max + 1, so the bounds themselves are
    // invalid: E_INVALIDARG.
    SAFEARRAYBOUND beyondLong{2, std::numeric_limits<LONG>::max()};
    EXPECT_EQ(SafeArrayRedim(array, &beyondLong), E_INVALIDARG);
    LONG upper = 0;
    // Neither failed Redim changed the last dimension; it is still empty.
    EXPECT_EQ(SafeArrayGetUBound(array, 3, &upper), S_OK);
    EXPECT_EQ(upper, -1);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, VariantCopyOfATwoDimensionalArrayIsDeep)
{
    SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 0}};
    qvcom::Variant original;
    original->vt = VT_ARRAY | VT_I2;
    original->parray = SafeArrayCreate(VT_I2, 2, bounds);
    ASSERT_NE(original->parray, nullptr);
    LONG at[] = {1, 2};
    SHORT five = 5;
    ASSERT_EQ(SafeArrayPutElement(original->parray, at, &five), S_OK);
    qvcom::Variant copy;
    // VariantCopy of an array VARIANT must build a new 2-D array, not share the pointer, and the
    // new array keeps the element at (1, 2).
    ASSERT_EQ(VariantCopy(copy.get(), original.get()), S_OK);
    ASSERT_NE(copy->parray, original->parray);
    EXPECT_EQ(SafeArrayGetDim(copy->parray), 2u);
    SHORT read = 0;
    ASSERT_EQ(SafeArrayGetElement(copy->parray, at, &read), S_OK);
    EXPECT_EQ(read, 5);
}

}  // namespace
