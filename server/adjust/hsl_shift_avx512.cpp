// The AVX-512 version of the HSL shift kernel, built with a per-function
// target and used only when the processor has those instructions. Two blocks
// of 16 pixels at a time, in 16-bit lanes: hue, saturation and lightness by
// integer arithmetic and two single-precision divisions, the shift, and the
// way back with no table larger than a byte permute reads. The few colours
// whose hue or saturation lies on a rounding tie are set aside and converted
// again in double precision, in the order of operations of RgbToHsl, 16 at a
// time.
#include <cstring>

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

constexpr unsigned kBlock = 16;

#define QV_LANE_STEP QV_TARGET_AVX512VBMI inline __attribute__((always_inline))

struct Channels {
    __m512i red, green, blue;
};

// The HSL triple of 16 colours, one per 32-bit lane.
struct HslLanes {
    __m512i h, s, l;
};

// The 128-byte tables of HslTables::Permutable, each in two registers.
struct HeldTable {
    __m512i low, high;
};

QV_LANE_STEP HeldTable held(const std::uint8_t* table)
{
    return {_mm512_load_si512(table), _mm512_load_si512(table + 64)};
}

struct Tables {
    HeldTable hueRamps, saturatedBlack, saturatedWhite, oddHalfChannel;
};

QV_LANE_STEP Channels channelsOf(__m512i colours)
{
    const __m512i byteMask = _mm512_set1_epi32(0xff);
    return {_mm512_and_si512(_mm512_srli_epi32(colours, 16), byteMask),
            _mm512_and_si512(_mm512_srli_epi32(colours, 8), byteMask), _mm512_and_si512(colours, byteMask)};
}

// RgbToHsl of 8 colours in double precision, step by step as it is written.
QV_LANE_STEP void toHslExactly(__m256i red, __m256i green, __m256i blue, __m256i& h, __m256i& s, __m256i& l)
{
    constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1);
    const __m512d two = _mm512_set1_pd(2);
    const __m512d full = _mm512_set1_pd(255);
    const __m512d r = _mm512_div_pd(_mm512_cvtepi32_pd(red), full);
    const __m512d g = _mm512_div_pd(_mm512_cvtepi32_pd(green), full);
    const __m512d b = _mm512_div_pd(_mm512_cvtepi32_pd(blue), full);
    const __m512d max = _mm512_max_pd(r, _mm512_max_pd(g, b));
    const __m512d min = _mm512_min_pd(r, _mm512_min_pd(g, b));
    const __m512d lightness = _mm512_div_pd(_mm512_add_pd(max, min), two);
    const __m512d d = _mm512_sub_pd(max, min);
    const __mmask8 coloured = _mm512_cmp_pd_mask(d, zero, _CMP_NEQ_OQ);
    const __m512d divisor = _mm512_mask_mov_pd(one, coloured, d);

    const __mmask8 lowerHalf = _mm512_cmp_pd_mask(lightness, _mm512_set1_pd(0.5), _CMP_LT_OQ);
    const __m512d saturationDivisor = _mm512_mask_mov_pd(_mm512_sub_pd(_mm512_sub_pd(two, max), min),
                                                         lowerHalf, _mm512_add_pd(max, min));
    const __m512d saturation = _mm512_maskz_div_pd(coloured, d, saturationDivisor);

    const __mmask8 redIsMax = _mm512_cmp_pd_mask(r, max, _CMP_EQ_OQ);
    const __mmask8 greenIsMax = static_cast<__mmask8>(~redIsMax & _mm512_cmp_pd_mask(g, max, _CMP_EQ_OQ));
    const __mmask8 blueIsMax = static_cast<__mmask8>(~redIsMax & ~greenIsMax);
    __m512d difference = _mm512_sub_pd(r, g);
    difference = _mm512_mask_sub_pd(difference, greenIsMax, b, r);
    difference = _mm512_mask_sub_pd(difference, redIsMax, g, b);
    __m512d hue = _mm512_div_pd(difference, divisor);
    hue = _mm512_mask_add_pd(hue, greenIsMax, hue, two);
    hue = _mm512_mask_add_pd(hue, blueIsMax, hue, _mm512_set1_pd(4));
    hue = _mm512_div_pd(hue, _mm512_set1_pd(6));
    hue = _mm512_mask_add_pd(hue, _mm512_cmp_pd_mask(hue, zero, _CMP_LT_OQ), hue, one);
    hue = _mm512_maskz_mov_pd(coloured, hue);

    h = _mm512_cvt_roundpd_epi32(_mm512_mul_pd(hue, _mm512_set1_pd(360)), kNearest);
    h = _mm256_andnot_si256(_mm256_cmpeq_epi32(h, _mm256_set1_epi32(360)), h);
    s = _mm512_cvt_roundpd_epi32(_mm512_mul_pd(saturation, _mm512_set1_pd(100)), kNearest);
    l = _mm512_cvt_roundpd_epi32(_mm512_mul_pd(lightness, _mm512_set1_pd(100)), kNearest);
}

QV_LANE_STEP __m512i joined(__m256i low, __m256i high)
{
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

QV_LANE_STEP HslLanes toHslExactly(const Channels& c)
{
    __m256i h[2], s[2], l[2];
    toHslExactly(_mm512_castsi512_si256(c.red), _mm512_castsi512_si256(c.green),
                 _mm512_castsi512_si256(c.blue), h[0], s[0], l[0]);
    toHslExactly(_mm512_extracti64x4_epi64(c.red, 1), _mm512_extracti64x4_epi64(c.green, 1),
                 _mm512_extracti64x4_epi64(c.blue, 1), h[1], s[1], l[1]);
    return {joined(h[0], h[1]), joined(s[0], s[1]), joined(l[0], l[1])};
}

// Two blocks' HSL triples in one 16-bit lane each: block one in lanes 0-15,
// block two in lanes 16-31. All three stay below 2^15 on the way back.
struct HslWords {
    __m512i h, s, l;
};

// Indexes for permutex2var_epi16 that take word 2j of the first register to
// word j and word 2j of the second to word 16 + j: the low halves of both
// registers' 32-bit lanes into one register.
QV_LANE_STEP __m512i lowWords()
{
    return _mm512_set_epi16(62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32, 30, 28, 26, 24,
                            22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
}

QV_LANE_STEP HslWords wordsOf(const HslLanes& one, const HslLanes& two)
{
    return {_mm512_permutex2var_epi16(one.h, lowWords(), two.h),
            _mm512_permutex2var_epi16(one.s, lowWords(), two.s),
            _mm512_permutex2var_epi16(one.l, lowWords(), two.l)};
}

// The shift, lane by lane; returns the lanes that stay in HslToRgb's range.
template <HslShift::Component component>
QV_LANE_STEP __mmask32 applyShift(HslWords& c, __m512i value)
{
    const __m512i zero = _mm512_setzero_si512();
    if constexpr (component == HslShift::Component::Hue) {
        const __m512i full = _mm512_set1_epi16(360);
        c.h = _mm512_add_epi16(c.h, value);
        c.h = _mm512_mask_sub_epi16(c.h, _mm512_cmpgt_epi16_mask(c.h, _mm512_set1_epi16(359)), c.h, full);
        c.h = _mm512_mask_add_epi16(c.h, _mm512_cmplt_epi16_mask(c.h, zero), c.h, full);
        return ~0u;
    } else if constexpr (component == HslShift::Component::Saturation) {
        c.s = _mm512_min_epi16(_mm512_max_epi16(_mm512_add_epi16(c.s, value), zero), _mm512_set1_epi16(99));
        return ~0u;
    } else {
        c.l = _mm512_min_epi16(_mm512_add_epi16(c.l, value), _mm512_set1_epi16(99));
        const __mmask32 inRange = _mm512_cmpge_epi16_mask(c.l, zero);
        c.l = _mm512_maskz_mov_epi16(inRange, c.l);
        return inRange;
    }
}

// Entry index of the table, for an index below 128 in each 16-bit lane.
QV_LANE_STEP __m512i lookUp(const HeldTable& table, __m512i index)
{
    return _mm512_and_si512(_mm512_permutex2var_epi8(table.low, index, table.high), _mm512_set1_epi16(0xff));
}

// n / d rounded down as (n * m) >> 16 >> shift, m = 2^(16 + shift) / d
// rounded up, exact for the n of the callers (the error n * (m - 2^(16 +
// shift) / d) / 2^(16 + shift) stays below 1 / d).
template <int d, int shift>
QV_LANE_STEP __m512i divided(__m512i n)
{
    constexpr int m = ((1 << (16 + shift)) + d - 1) / d;
    static_assert(m < (1 << 16));
    return _mm512_srli_epi16(_mm512_mulhi_epu16(n, _mm512_set1_epi16(static_cast<short>(m))), shift);
}

// The halves of 32 unsigned 16-bit lanes as 16 single-precision lanes each.
struct FloatHalves {
    __m512 low, high;
};

QV_LANE_STEP FloatHalves floatHalves(__m512i words)
{
    return {_mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(words))),
            _mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(words, 1)))};
}

// n / d for 0 <= n < 2^24 and 0 < d < 2^16, in single precision, where both
// are exact: a quotient that is not whole lies at least 1/d from every whole
// number, more than the division's rounding error (under n / d * 2^-24). So
// the rounded quotient is whole exactly where the exact one is, and
// truncating it gives the exact one rounded down (here below 2^16).
struct Quotient {
    __m512i floor;
    __mmask32 whole;
};

QV_LANE_STEP Quotient quotient(const FloatHalves& n, __m512i d)
{
    const FloatHalves divisor = floatHalves(d);
    const __m512 low = _mm512_div_ps(n.low, divisor.low);
    const __m512 high = _mm512_div_ps(n.high, divisor.high);
    constexpr int kTruncate = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __mmask16 wholeLow = _mm512_cmp_ps_mask(low, _mm512_roundscale_ps(low, kTruncate), _CMP_EQ_OQ);
    const __mmask16 wholeHigh = _mm512_cmp_ps_mask(high, _mm512_roundscale_ps(high, kTruncate), _CMP_EQ_OQ);
    return {_mm512_permutex2var_epi16(_mm512_cvttps_epi32(low), lowWords(), _mm512_cvttps_epi32(high)),
            _mm512_kunpackw(wholeHigh, wholeLow)};
}

// RgbToHsl of two blocks of colours (0x00RRGGBB, one per 32-bit lane) into
// 16-bit lanes by integer arithmetic, exact except in the lanes it returns,
// whose hue or saturation lies half-way between two integers: there only the
// floating-point formula knows which way its rounding errors tip it.
QV_LANE_STEP __mmask32 toHsl(__m512i coloursOne, __m512i coloursTwo, HslWords& out)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i greenBlue = _mm512_permutex2var_epi16(coloursOne, lowWords(), coloursTwo);
    const __m512i red = _mm512_permutex2var_epi16(coloursOne, _mm512_add_epi16(lowWords(), one), coloursTwo);
    const __m512i green = _mm512_srli_epi16(greenBlue, 8);
    const __m512i blue = _mm512_and_si512(greenBlue, _mm512_set1_epi16(0xff));
    // Ties go to red, then green.
    const __mmask32 redIsMax = _mm512_cmpge_epu16_mask(red, green) & _mm512_cmpge_epu16_mask(red, blue);
    const __mmask32 greenIsMax = ~redIsMax & _mm512_cmpge_epu16_mask(green, blue);
    const __mmask32 blueIsMax = ~(redIsMax | greenIsMax);
    const __m512i max = _mm512_max_epu16(red, _mm512_max_epu16(green, blue));
    const __m512i min = _mm512_min_epu16(red, _mm512_min_epu16(green, blue));
    const __m512i d = _mm512_sub_epi16(max, min);
    const __m512i sum = _mm512_add_epi16(max, min);

    // l = sum * 100 / 510 = sum * 10 / 51 is never a half (20 sum is even, 51
    // times an odd number is odd): rounding it is floor((20 sum + 51) / 102).
    out.l = divided<102, 6>(
        _mm512_add_epi16(_mm512_mullo_epi16(sum, _mm512_set1_epi16(20)), _mm512_set1_epi16(51)));

    // s = d * 100 / den with den = sum below one half, 510 - sum above it (at
    // sum = 255 both are 255), rounded: floor(n / (2 den)) with n = 200 d + den
    // unless 2 den divides n, where the exact value is a half. A grey gets 0.
    const __m512i den = _mm512_min_epi16(sum, _mm512_sub_epi16(_mm512_set1_epi16(510), sum));
    const __m512i twiceDen = _mm512_max_epi16(_mm512_add_epi16(den, den), one);
    const Quotient s = quotient(
        floatHalves(_mm512_add_epi16(_mm512_mullo_epi16(d, _mm512_set1_epi16(200)), den)), twiceDen);
    out.s = s.floor;
    const __mmask32 saturationTies = ~_mm512_cmpeq_epi16_mask(d, zero) & s.whole;

    // Twice the hue, times d, is 120 (diff + 2 k d) for the sector's start of
    // 60 k degrees, plus 720 d below 0: exact in single precision. Its
    // quotient rounds to the hue unless it is odd and whole, a half-way hue. A
    // grey divides 0 by 1 and gets hue 0.
    __m512i diff = _mm512_sub_epi16(red, green);
    diff = _mm512_mask_sub_epi16(diff, greenIsMax, blue, red);
    diff = _mm512_mask_sub_epi16(diff, redIsMax, green, blue);
    const __m512i twoD = _mm512_add_epi16(d, d);
    const __m512i fourD = _mm512_add_epi16(twoD, twoD);
    diff = _mm512_mask_add_epi16(diff, greenIsMax, diff, twoD);
    diff = _mm512_mask_add_epi16(diff, blueIsMax, diff, fourD);
    diff = _mm512_mask_add_epi16(diff, _mm512_cmplt_epi16_mask(diff, zero), diff,
                                 _mm512_add_epi16(fourD, twoD));
    FloatHalves twice = floatHalves(diff);
    twice.low = _mm512_mul_ps(twice.low, _mm512_set1_ps(120));
    twice.high = _mm512_mul_ps(twice.high, _mm512_set1_ps(120));
    const Quotient q = quotient(twice, _mm512_max_epi16(d, one));
    const __mmask32 hueTies = q.whole & _mm512_test_epi16_mask(q.floor, one);
    const __m512i h = _mm512_srli_epi16(_mm512_add_epi16(q.floor, one), 1);
    out.h = _mm512_maskz_mov_epi16(_mm512_cmpneq_epi16_mask(h, _mm512_set1_epi16(360)), h);
    return saturationTies | hueTies;
}

// SaturateChannel(c, s) is ((c - 128) s + 12800) / 100 rounded, and its
// halves go to the even integer: floor of the value plus one half, one less
// where that is odd and the value a half.
QV_LANE_STEP __m512i saturate(__m512i channel, __m512i s)
{
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i plusHalf = _mm512_add_epi16(
        _mm512_mullo_epi16(_mm512_sub_epi16(channel, _mm512_set1_epi16(128)), s), _mm512_set1_epi16(12850));
    const __m512i q = divided<100, 6>(plusHalf);
    const __mmask32 half = _mm512_cmpeq_epi16_mask(_mm512_mullo_epi16(q, _mm512_set1_epi16(100)), plusHalf);
    return _mm512_mask_sub_epi16(q, half & _mm512_test_epi16_mask(q, one), q, one);
}

// LightenChannel(c, l) as HslTables::Permutable describes it: 50 times the
// result is c * factor + offset, rounded as there.
struct Lightening {
    __m512i factor, offsetPlusHalf, oddHalfChannel;
};

QV_LANE_STEP Lightening lighteningOf(const Tables& t, __m512i l)
{
    const __m512i fifty = _mm512_set1_epi16(50);
    const __mmask32 upper = _mm512_cmpge_epi16_mask(l, fifty);
    const __m512i offset = _mm512_maskz_mullo_epi16(upper, _mm512_sub_epi16(l, fifty),
                                                    _mm512_set1_epi16(255));
    return {_mm512_mask_sub_epi16(l, upper, _mm512_set1_epi16(100), l),
            _mm512_add_epi16(offset, _mm512_set1_epi16(25)), lookUp(t.oddHalfChannel, l)};
}

QV_LANE_STEP __m512i lighten(__m512i channel, const Lightening& by)
{
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i plusHalf = _mm512_add_epi16(_mm512_mullo_epi16(channel, by.factor), by.offsetPlusHalf);
    const __m512i q = divided<50, 4>(plusHalf);
    const __mmask32 half = _mm512_cmpeq_epi16_mask(_mm512_mullo_epi16(q, _mm512_set1_epi16(50)), plusHalf);
    // On a half q is the upper neighbour: one less where its parity is not
    // the one the half goes to.
    const __mmask32 toOdd = _mm512_cmpeq_epi16_mask(channel, by.oddHalfChannel);
    return _mm512_mask_sub_epi16(q, half & (_mm512_test_epi16_mask(q, one) ^ toOdd), q, one);
}

// HslToRgb of each lane; each block's pixels as blue, green, red in the low
// three bytes of its 32-bit lanes, black in the lanes outside inRange.
struct BgrBlocks {
    __m512i one, two;
};

QV_LANE_STEP BgrBlocks toBgr(const Tables& t, const HslWords& c, __mmask32 inRange)
{
    // The hue's sector (0..60 is the first, 61..120 the second, and so on)
    // and its offset in it.
    const __m512i u = _mm512_max_epi16(_mm512_sub_epi16(c.h, _mm512_set1_epi16(1)), _mm512_setzero_si512());
    const __m512i sector = divided<60, 1>(u);
    const __m512i offset = _mm512_sub_epi16(c.h, _mm512_mullo_epi16(sector, _mm512_set1_epi16(60)));
    // In odd sectors the changing channel falls.
    const __m512i rampIndex = _mm512_or_si512(
        offset, _mm512_slli_epi16(_mm512_and_si512(sector, _mm512_set1_epi16(1)), 6));
    const __m512i ramp = lookUp(t.hueRamps, rampIndex);

    // The other two channels are 0 and 255.
    const Lightening lightening = lighteningOf(t, c.l);
    const __m512i black = lighten(lookUp(t.saturatedBlack, c.s), lightening);
    const __m512i white = lighten(lookUp(t.saturatedWhite, c.s), lightening);
    const __m512i between = lighten(saturate(ramp, c.s), lightening);

    // Each pixel's bytes 0, 1, 2: the results of 0, of 255 and of the ramp;
    // the sector says which is blue, green and red (0x80 clears the fourth
    // byte), in two 16-bit halves of each 32-bit lane.
    const __m512i blackAndWhite = _mm512_or_si512(black, _mm512_slli_epi16(white, 8));
    const __m512i sourcesLow = _mm512_permutexvar_epi16(
        sector, _mm512_setr_epi32(0x01000200, 0x02010102, 0x00020001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m512i sourcesHigh = _mm512_permutexvar_epi16(
        sector, _mm512_setr_epi32(static_cast<int>(0x80028001u), static_cast<int>(0x80008000u),
                                  static_cast<int>(0x80018002u), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    // shuffle_epi8 indexes within 16-byte quarters: lane j starts at 4 * (j % 4).
    const __m512i laneStarts = _mm512_broadcast_i32x4(_mm_setr_epi32(0, 0x04040404, 0x08080808, 0x0c0c0c0c));
    const auto placed = [&](__m512i interleave, __mmask16 lanes) QV_TARGET_AVX512VBMI {
        const __m512i results = _mm512_permutex2var_epi16(blackAndWhite, interleave, between);
        const __m512i sources = _mm512_add_epi8(
            _mm512_permutex2var_epi16(sourcesLow, interleave, sourcesHigh), laneStarts);
        return _mm512_maskz_mov_epi32(lanes, _mm512_shuffle_epi8(results, sources));
    };
    // 16-bit lane j of the first register and of the second into 32-bit lane j.
    const __m512i interleaveOne = _mm512_set_epi16(47, 15, 46, 14, 45, 13, 44, 12, 43, 11, 42, 10, 41, 9, 40,
                                                   8, 39, 7, 38, 6, 37, 5, 36, 4, 35, 3, 34, 2, 33, 1, 32, 0);
    const __m512i interleaveTwo = _mm512_add_epi16(interleaveOne, _mm512_set1_epi16(16));
    return {placed(interleaveOne, static_cast<__mmask16>(inRange)),
            placed(interleaveTwo, static_cast<__mmask16>(inRange >> 16))};
}

// Up to 16 pixels of a row: read into one 32-bit lane each (the fourth byte
// cleared), and written back.
class Block {
public:
    QV_TARGET_AVX512VBMI Block(std::uint8_t* pixels, std::size_t count)
        : pixels_(pixels),
          count_(count),
          bytes_(count == kBlock ? 0xffffffffffffull : (1ull << (3 * count)) - 1)
    {
    }
    std::size_t count() const { return count_; }
    __mmask16 lanes() const { return static_cast<__mmask16>((1u << count_) - 1); }

    QV_TARGET_AVX512VBMI __m512i colours() const
    {
        const __m512i spread = _mm512_set_epi8(0, 47, 46, 45, 0, 44, 43, 42, 0, 41, 40, 39, 0, 38, 37, 36, 0,
                                               35, 34, 33, 0, 32, 31, 30, 0, 29, 28, 27, 0, 26, 25, 24, 0, 23,
                                               22, 21, 0, 20, 19, 18, 0, 17, 16, 15, 0, 14, 13, 12, 0, 11, 10,
                                               9, 0, 8, 7, 6, 0, 5, 4, 3, 0, 2, 1, 0);
        return _mm512_maskz_permutexvar_epi8(0x7777777777777777ull, spread,
                                             _mm512_maskz_loadu_epi8(bytes_, pixels_));
    }

    QV_TARGET_AVX512VBMI void write(__m512i bgr) const
    {
        const __m512i pack = _mm512_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 62, 61, 60, 58,
                                             57, 56, 54, 53, 52, 50, 49, 48, 46, 45, 44, 42, 41, 40, 38, 37,
                                             36, 34, 33, 32, 30, 29, 28, 26, 25, 24, 22, 21, 20, 18, 17, 16,
                                             14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0);
        const __m512i packed = _mm512_permutexvar_epi8(pack, bgr);
        if (count_ == kBlock) {
            // Two plain stores of exactly 48 bytes: a later block's load
            // would wait for a 64-byte masked store that overlaps it.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels_), _mm512_castsi512_si256(packed));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels_ + 32), _mm512_extracti32x4_epi32(packed, 2));
        } else {
            _mm512_mask_storeu_epi8(pixels_, bytes_, packed);
        }
    }

private:
    std::uint8_t* pixels_;
    std::size_t count_;
    __mmask64 bytes_;
};

// Colours whose conversion by integers was not exact, and where they are in
// the row, converted 16 at a time.
class TieLanes {
public:
    QV_TARGET_AVX512VBMI void add(__mmask16 lanes, __m512i colours, std::size_t firstPosition)
    {
        const __m512i positions = _mm512_add_epi32(
            _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
            _mm512_set1_epi32(static_cast<int>(firstPosition)));
        _mm512_mask_compressstoreu_epi32(colours_ + count_, lanes, colours);
        _mm512_mask_compressstoreu_epi32(positions_ + count_, lanes, positions);
        count_ += static_cast<unsigned>(__builtin_popcount(lanes));
    }
    bool full() const { return count_ >= kBlock; }

    // Converts the first 16 (or all, if fewer) and writes them to the row.
    template <HslShift::Component component>
    void resolve(const Tables& t, __m512i shiftValue, std::uint8_t* bgr);

private:
    // Up to 15 left over and two blocks' worth added.
    std::uint32_t colours_[3 * kBlock];
    std::uint32_t positions_[3 * kBlock];
    unsigned count_ = 0;
};

template <HslShift::Component component>
QV_TARGET_AVX512VBMI void TieLanes::resolve(const Tables& t, __m512i shiftValue, std::uint8_t* bgr)
{
    if (count_ == 0)
        return;
    const unsigned count = std::min(count_, kBlock);
    const HslLanes exact = toHslExactly(channelsOf(_mm512_maskz_loadu_epi32((1u << count) - 1, colours_)));
    HslWords c = wordsOf(exact, exact);
    const __mmask32 inRange = applyShift<component>(c, shiftValue);
    std::uint32_t results[kBlock];
    _mm512_storeu_si512(results, toBgr(t, c, inRange).one);
    for (unsigned i = 0; i < count; ++i)
        std::memcpy(bgr + 3 * std::size_t{positions_[i]}, &results[i], 3);
    count_ -= count;
    std::memmove(colours_, colours_ + count, count_ * sizeof colours_[0]);
    std::memmove(positions_, positions_ + count, count_ * sizeof positions_[0]);
}

// Two blocks of 16 pixels at a time: the way to HSL in 32-bit lanes, the way
// back for both in 16-bit lanes.
template <HslShift::Component component>
QV_TARGET_AVX512VBMI void shiftPixels(std::uint8_t* bgr, std::size_t n, int value)
{
    const HslTables::Permutable tables = HslTables::instance().permutable();
    const Tables t{held(tables.hueRamps), held(tables.saturatedBlack), held(tables.saturatedWhite),
                   held(tables.oddHalfChannel)};
    const __m512i shiftValue = _mm512_set1_epi16(static_cast<short>(value));
    TieLanes ties;
    for (std::size_t x = 0; x < n; x += 2 * kBlock) {
        const std::size_t secondCount = n - x > kBlock ? std::min<std::size_t>(kBlock, n - x - kBlock) : 0;
        const Block one(bgr + 3 * x, std::min<std::size_t>(kBlock, n - x));
        const Block two(secondCount != 0 ? bgr + 3 * (x + kBlock) : bgr, secondCount);
        const __m512i coloursOne = one.colours();
        const __m512i coloursTwo = two.colours();
        HslWords c;
        const __mmask32 tied = toHsl(coloursOne, coloursTwo, c);
        const auto tiedOne = static_cast<__mmask16>(tied & one.lanes());
        const auto tiedTwo = static_cast<__mmask16>((tied >> 16) & two.lanes());
        const __mmask32 inRange = applyShift<component>(c, shiftValue);
        const BgrBlocks out = toBgr(t, c, inRange);
        one.write(out.one);
        if (secondCount != 0)
            two.write(out.two);
        if ((tiedOne | tiedTwo) != 0) {
            ties.add(tiedOne, coloursOne, x);
            ties.add(tiedTwo, coloursTwo, x + kBlock);
            while (ties.full())
                ties.resolve<component>(t, shiftValue, bgr);
        }
    }
    ties.resolve<component>(t, shiftValue, bgr);
}

}  // namespace

void shiftHslPixelsVector(std::uint8_t* bgr, std::size_t n, HslShift shift)
{
    switch (shift.component) {
    case HslShift::Component::Hue: shiftPixels<HslShift::Component::Hue>(bgr, n, shift.value); break;
    case HslShift::Component::Saturation:
        shiftPixels<HslShift::Component::Saturation>(bgr, n, shift.value);
        break;
    case HslShift::Component::Lightness:
        shiftPixels<HslShift::Component::Lightness>(bgr, n, shift.value);
        break;
    }
}

#undef QV_LANE_STEP
#pragma GCC diagnostic pop

#else

void shiftHslPixelsVector(std::uint8_t* bgr, std::size_t n, HslShift shift)
{
    PlainHslShift(shift).shiftRow(bgr, n);
}

#endif

}  // namespace qv::kernels
