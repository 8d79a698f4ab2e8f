// The byte table lookup: the plain loop, and with AVX-512 VBMI two 128-entry
// byte permutes and a blend on each byte's top bit that look up 64 bytes at
// once, the plain loop finishing the run.
#include "kernels/table_lookup.h"

#ifdef QV_AVX512VBMI_KERNELS
#include <immintrin.h>
#endif

namespace qv {

namespace {

void lookUpPlain(const std::uint8_t* source, std::uint8_t* target, std::size_t n, const ByteTable& table)
{
    for (std::size_t i = 0; i < n; ++i)
        target[i] = table[source[i]];
}

#ifdef QV_AVX512VBMI_KERNELS
QV_TARGET_AVX512VBMI void lookUpAvx512Vbmi(const std::uint8_t* source, std::uint8_t* target, std::size_t n,
                                           const ByteTable& table)
{
    const __m512i low0 = _mm512_loadu_si512(table.data());
    const __m512i low1 = _mm512_loadu_si512(table.data() + 64);
    const __m512i high0 = _mm512_loadu_si512(table.data() + 128);
    const __m512i high1 = _mm512_loadu_si512(table.data() + 192);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i v = _mm512_loadu_si512(source + i);
        const __m512i low = _mm512_permutex2var_epi8(low0, v, low1);     // entries 0..127
        const __m512i high = _mm512_permutex2var_epi8(high0, v, high1);  // entries 128..255
        _mm512_storeu_si512(target + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    lookUpPlain(source + i, target + i, n - i, table);
}
#endif

}  // namespace

void lookUpBytesWith(KernelVersion version, const std::uint8_t* source, std::uint8_t* target, std::size_t n,
                     const ByteTable& table)
{
#ifdef QV_AVX512VBMI_KERNELS
    if (version == KernelVersion::Avx512Vbmi && kernelVersionAvailable(version)) {
        lookUpAvx512Vbmi(source, target, n, table);
        return;
    }
#endif
    lookUpPlain(source, target, n, table);
}

void lookUpBytes(const std::uint8_t* source, std::uint8_t* target, std::size_t n, const ByteTable& table)
{
    lookUpBytesWith(fastestKernelVersion(), source, target, n, table);
}

}  // namespace qv
