// The AVX-512 version of the HSL shift kernel: 16 colours at once in 32-bit
// lanes, the tables of HslTables read by gathers, built with a per-function
// target and used only when the processor has those instructions. Hues on a
// rounding tie, and the colours after the last whole block of 16, go through
// the plain kernel.
#include "adjust/hsl_shift.h"
#include "adjust/hsl_tables.h"
#include "kernels/processor.h"

#ifdef QV_AVX512VBMI_KERNELS
#include <immintrin.h>
#endif

namespace qv::kernels {

#ifdef QV_AVX512VBMI_KERNELS

// GCC 12's headers give the unmasked intrinsics an undefined pass-through
// operand, which its uninitialised-use warnings then report in every caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

constexpr int kBlock = 16;

// The HSL triple of 16 colours, one per 32-bit lane, and the lanes whose hue
// lies on a rounding tie.
struct HslLanes {
    __m512i h, s, l;
    __mmask16 ties;
};

QV_TARGET_AVX512VBMI inline __attribute__((always_inline)) HslLanes toHsl(const HslTables::Flat& t,
                                                                          __m512i red, __m512i green,
                                                                          __m512i blue)
{
    // The arithmetic of HslTables::toHsl, lane by lane.
    const __m512i zero = _mm512_setzero_si512();
    const __mmask16 redIsMax = _mm512_cmpge_epu32_mask(red, green) & _mm512_cmpge_epu32_mask(red, blue);
    const __mmask16 greenIsMax = static_cast<__mmask16>(~redIsMax & _mm512_cmpge_epu32_mask(green, blue));
    const __m512i max = _mm512_max_epu32(red, _mm512_max_epu32(green, blue));
    const __m512i min = _mm512_min_epu32(red, _mm512_min_epu32(green, blue));
    __m512i diff = _mm512_sub_epi32(red, green);
    diff = _mm512_mask_sub_epi32(diff, greenIsMax, blue, red);
    diff = _mm512_mask_sub_epi32(diff, redIsMax, green, blue);
    __m512i base = _mm512_set1_epi32(480);
    base = _mm512_mask_mov_epi32(base, greenIsMax, _mm512_set1_epi32(240));
    base = _mm512_mask_mov_epi32(base, redIsMax, zero);

    const __m512i sl = _mm512_i32gather_epi32(_mm512_add_epi32(_mm512_slli_epi32(max, 8), min),
                                              t.saturationAndLightness, 2);
    HslLanes out;
    out.s = _mm512_and_si512(sl, _mm512_set1_epi32(0xff));
    out.l = _mm512_and_si512(_mm512_srli_epi32(sl, 8), _mm512_set1_epi32(0xff));

    const __m512i d = _mm512_sub_epi32(max, min);
    __m512i twice = _mm512_add_epi32(_mm512_mullo_epi32(diff, _mm512_set1_epi32(120)),
                                     _mm512_mullo_epi32(base, d));
    twice = _mm512_mask_add_epi32(twice, _mm512_cmplt_epi32_mask(twice, zero), twice,
                                  _mm512_mullo_epi32(d, _mm512_set1_epi32(720)));
    // twice < 2^18 and d < 256 are exact in single precision, and a quotient
    // below 720 that is not whole lies at least 1/255 below the next whole
    // number, far more than the division's rounding error: truncating the
    // rounded quotient gives the exact one. A grey (d = 0, twice = 0) divides
    // by 1 and gets hue 0.
    const __m512i divisor = _mm512_max_epi32(d, _mm512_set1_epi32(1));
    const __m512i q = _mm512_cvttps_epi32(
        _mm512_div_ps(_mm512_cvtepi32_ps(twice), _mm512_cvtepi32_ps(divisor)));
    const __m512i r = _mm512_sub_epi32(twice, _mm512_mullo_epi32(q, divisor));
    const __m512i one = _mm512_set1_epi32(1);
    out.ties = _mm512_cmpeq_epi32_mask(r, zero) & _mm512_test_epi32_mask(q, one);
    const __m512i h = _mm512_srli_epi32(_mm512_add_epi32(q, one), 1);
    out.h = _mm512_maskz_mov_epi32(_mm512_cmpneq_epi32_mask(h, _mm512_set1_epi32(360)), h);
    return out;
}

// The shift, lane by lane; returns the lanes that stay in HslToRgb's range.
template <HslShift::Component component>
QV_TARGET_AVX512VBMI inline __attribute__((always_inline)) __mmask16 applyShift(HslLanes& c, __m512i value)
{
    const __m512i zero = _mm512_setzero_si512();
    if constexpr (component == HslShift::Component::Hue) {
        const __m512i full = _mm512_set1_epi32(360);
        c.h = _mm512_add_epi32(c.h, value);
        c.h = _mm512_mask_sub_epi32(c.h, _mm512_cmpgt_epi32_mask(c.h, _mm512_set1_epi32(359)), c.h, full);
        c.h = _mm512_mask_add_epi32(c.h, _mm512_cmplt_epi32_mask(c.h, zero), c.h, full);
        return 0xffff;
    } else if constexpr (component == HslShift::Component::Saturation) {
        c.s = _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(c.s, value), zero), _mm512_set1_epi32(99));
        return 0xffff;
    } else {
        c.l = _mm512_min_epi32(_mm512_add_epi32(c.l, value), _mm512_set1_epi32(99));
        const __mmask16 inRange = _mm512_cmpge_epi32_mask(c.l, zero);
        c.l = _mm512_maskz_mov_epi32(inRange, c.l);
        return inRange;
    }
}

// HslToRgb of each lane as blue, green, red in its low three bytes; black in
// the lanes outside inRange.
QV_TARGET_AVX512VBMI inline __attribute__((always_inline)) __m512i toBgr(const HslTables::Flat& t,
                                                                         const HslLanes& c, __mmask16 inRange)
{
    // Of the pure colour's three channels one is 0 and one 255, whose results
    // depend on s and l only; just the third needs the channel tables.
    const __m512i byteMask = _mm512_set1_epi32(0xff);
    const __m512i pure = _mm512_i32gather_epi32(c.h, t.pure, 4);
    const __m512i between = _mm512_srli_epi32(pure, 24);
    const __m512i saturated = _mm512_and_si512(
        _mm512_i32gather_epi32(_mm512_add_epi32(_mm512_slli_epi32(c.s, 8), between), t.saturate, 1),
        byteMask);
    const __m512i lightened = _mm512_i32gather_epi32(_mm512_add_epi32(_mm512_slli_epi32(c.l, 8), saturated),
                                                     t.lighten, 1);
    const __m512i extremes = _mm512_i32gather_epi32(
        _mm512_add_epi32(_mm512_mullo_epi32(c.s, _mm512_set1_epi32(101)), c.l), t.extremes, 2);
    // Byte 0 (or 1) of each lane into all its bytes.
    const __m512i spreadFirst = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
    const __m512i spreadSecond = _mm512_broadcast_i32x4(
        _mm_setr_epi8(1, 1, 1, 1, 5, 5, 5, 5, 9, 9, 9, 9, 13, 13, 13, 13));
    __m512i out = _mm512_shuffle_epi8(lightened, spreadFirst);
    out = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(pure, _mm512_setzero_si512()), out,
                                 _mm512_shuffle_epi8(extremes, spreadFirst));
    out = _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(pure, _mm512_set1_epi8(-1)), out,
                                 _mm512_shuffle_epi8(extremes, spreadSecond));
    return _mm512_maskz_mov_epi32(inRange, out);
}

template <HslShift::Component component>
QV_TARGET_AVX512VBMI void shiftColours(const std::uint32_t* colours, std::uint32_t* results, std::size_t n,
                                       int value)
{
    const HslTables::Flat t = HslTables::instance().flat();
    const __m512i byteMask = _mm512_set1_epi32(0xff);
    const __m512i shiftValue = _mm512_set1_epi32(value);
    const HslShift shift{component, value};
    std::size_t k = 0;
    for (; k + kBlock <= n; k += kBlock) {
        const __m512i in = _mm512_loadu_si512(colours + k);
        HslLanes c = toHsl(t, _mm512_and_si512(_mm512_srli_epi32(in, 16), byteMask),
                           _mm512_and_si512(_mm512_srli_epi32(in, 8), byteMask),
                           _mm512_and_si512(in, byteMask));
        const __mmask16 inRange = applyShift<component>(c, shiftValue);
        _mm512_storeu_si512(results + k, toBgr(t, c, inRange));
        for (unsigned ties = c.ties; ties != 0; ties &= ties - 1) {
            const std::size_t i = k + static_cast<std::size_t>(__builtin_ctz(ties));
            shiftHslColoursPlain(colours + i, results + i, 1, shift);
        }
    }
    shiftHslColoursPlain(colours + k, results + k, n - k, shift);
}

}  // namespace

void shiftHslColoursVector(const std::uint32_t* colours, std::uint32_t* results, std::size_t n,
                           HslShift shift)
{
    switch (shift.component) {
    case HslShift::Component::Hue:
        shiftColours<HslShift::Component::Hue>(colours, results, n, shift.value);
        break;
    case HslShift::Component::Saturation:
        shiftColours<HslShift::Component::Saturation>(colours, results, n, shift.value);
        break;
    case HslShift::Component::Lightness:
        shiftColours<HslShift::Component::Lightness>(colours, results, n, shift.value);
        break;
    }
}

#pragma GCC diagnostic pop

#else

void shiftHslColoursVector(const std::uint32_t* colours, std::uint32_t* results, std::size_t n,
                           HslShift shift)
{
    shiftHslColoursPlain(colours, results, n, shift);
}

#endif

}  // namespace qv::kernels
