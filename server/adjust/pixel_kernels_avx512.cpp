// The AVX-512 version of the grey kernel (byte permutes from AVX512-VBMI),
// built with a per-function target and used only when the processor has
// those instructions. Whole blocks of 64 pixels only; the plain kernel
// finishes each row.
#include "adjust/pixel_kernels.h"
#include "kernels/processor.h"

#ifdef QV_AVX512VBMI_KERNELS
#include <immintrin.h>
#endif

namespace qv::kernels {

#ifdef QV_AVX512VBMI_KERNELS

namespace {

struct GreyIndexes {
    // Channel c of pixel i is byte 3i + c of a 192-byte block: below 128 it
    // comes from the first two registers, from 128 on from the third.
    alignas(64) std::uint8_t pick[3][64];
    alignas(64) std::uint8_t pickHigh[3][64];
    std::uint64_t highMask[3];
    // Byte j of output register k repeats the grey of pixel (64k + j) / 3.
    alignas(64) std::uint8_t spread[3][64];

    GreyIndexes()
    {
        for (int c = 0; c < 3; ++c) {
            highMask[c] = 0;
            for (int i = 0; i < 64; ++i) {
                const int byte = 3 * i + c;
                pick[c][i] = static_cast<std::uint8_t>(byte < 128 ? byte : 0);
                pickHigh[c][i] = static_cast<std::uint8_t>(byte >= 128 ? byte - 128 : 0);
                if (byte >= 128)
                    highMask[c] |= std::uint64_t{1} << i;
            }
        }
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 64; ++j)
                spread[k][j] = static_cast<std::uint8_t>((64 * k + j) / 3);
    }
};

const GreyIndexes& greyIndexes()
{
    static const GreyIndexes indexes;
    return indexes;
}

// Byte j of the result is byte index[j] of a. (The unmasked intrinsic makes
// GCC 12 warn about its undefined pass-through operand.)
QV_TARGET_AVX512VBMI __m512i permuteBytes(__m512i index, __m512i a)
{
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, a);
}

QV_TARGET_AVX512VBMI __m512i channel(const GreyIndexes& g, int c, __m512i a0, __m512i a1, __m512i a2)
{
    const __m512i low = _mm512_permutex2var_epi8(a0, _mm512_load_si512(g.pick[c]), a1);
    return _mm512_mask_permutexvar_epi8(low, g.highMask[c], _mm512_load_si512(g.pickHigh[c]), a2);
}

}  // namespace

QV_TARGET_AVX512VBMI void greyPixelsVector(std::uint8_t* p, std::size_t pixels)
{
    const GreyIndexes& g = greyIndexes();
    // 77 R + 151 G + 28 B as (28 B + 100 G) + (77 R + 51 G): each pair product
    // sum stays below 32768, so the signed multiply-adds cannot saturate, and
    // the total (at most 65280) fits an unsigned 16-bit lane.
    const __m512i blueGreen = _mm512_set1_epi16(static_cast<short>(28 | (100 << 8)));
    const __m512i redGreen = _mm512_set1_epi16(static_cast<short>(77 | (51 << 8)));
    const __m512i spread0 = _mm512_load_si512(g.spread[0]);
    const __m512i spread1 = _mm512_load_si512(g.spread[1]);
    const __m512i spread2 = _mm512_load_si512(g.spread[2]);
    std::size_t k = 0;
    for (; k + 64 <= pixels; k += 64, p += 192) {
        const __m512i a0 = _mm512_loadu_si512(p);
        const __m512i a1 = _mm512_loadu_si512(p + 64);
        const __m512i a2 = _mm512_loadu_si512(p + 128);
        const __m512i b = channel(g, 0, a0, a1, a2);
        const __m512i gr = channel(g, 1, a0, a1, a2);
        const __m512i r = channel(g, 2, a0, a1, a2);
        const __m512i low = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(b, gr), blueGreen),
                             _mm512_maddubs_epi16(_mm512_unpacklo_epi8(r, gr), redGreen)),
            8);
        const __m512i high = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(b, gr), blueGreen),
                             _mm512_maddubs_epi16(_mm512_unpackhi_epi8(r, gr), redGreen)),
            8);
        const __m512i grey = _mm512_packus_epi16(low, high);
        _mm512_storeu_si512(p, permuteBytes(spread0, grey));
        _mm512_storeu_si512(p + 64, permuteBytes(spread1, grey));
        _mm512_storeu_si512(p + 128, permuteBytes(spread2, grey));
    }
    greyPixelsPlain(p, pixels - k);
}

#else

void greyPixelsVector(std::uint8_t* p, std::size_t pixels)
{
    greyPixelsPlain(p, pixels);
}

#endif

}  // namespace qv::kernels
