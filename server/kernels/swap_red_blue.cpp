// Swapping red and blue: the plain loop moves a pixel with one 4-byte load and
// store, and with AVX-512 VBMI one byte permute turns 21 pixels (63 bytes) at
// once, the plain loop finishing the run.
#include "kernels/swap_red_blue.h"

#include <bit>
#include <cstring>

#ifdef QV_AVX512VBMI_KERNELS
#include <immintrin.h>
#endif

namespace qv {

namespace {

void swapPlain(const std::uint8_t* s, std::uint8_t* d, std::size_t pixels)
{
    if (pixels == 0)
        return;
    // Four bytes at a time, the fourth overwritten by the next pixel; the last
    // pixel moves byte by byte so that nothing past the run is written.
    static_assert(std::endian::native == std::endian::little);
    for (std::size_t i = 1; i < pixels; ++i, s += 3, d += 3) {
        std::uint32_t v;
        std::memcpy(&v, s, 4);
        v = __builtin_bswap32(v) >> 8;
        std::memcpy(d, &v, 4);
    }
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
}

#ifdef QV_AVX512VBMI_KERNELS
constexpr std::size_t kBlockPixels = 21;

// Byte i of a block comes from byte i - 2 * (i % 3) + 2 of the source block.
struct alignas(64) BlockOrder {
    std::uint8_t from[64];
};
constexpr BlockOrder blockOrder()
{
    BlockOrder order{};
    for (int i = 0; i < 64; ++i)
        order.from[i] = static_cast<std::uint8_t>(i < 63 ? i - 2 * (i % 3) + 2 : i);
    return order;
}
constexpr BlockOrder kBlockOrder = blockOrder();

QV_TARGET_AVX512VBMI void swapAvx512Vbmi(const std::uint8_t* s, std::uint8_t* d, std::size_t pixels)
{
    const __m512i permute = _mm512_load_si512(kBlockOrder.from);
    // Loads and stores cover the block's 63 bytes only.
    constexpr __mmask64 kBlock = (__mmask64{1} << 63) - 1;
    std::size_t i = 0;
    for (; i + kBlockPixels <= pixels; i += kBlockPixels, s += 63, d += 63) {
        const __m512i v = _mm512_maskz_loadu_epi8(kBlock, s);
        _mm512_mask_storeu_epi8(d, kBlock, _mm512_maskz_permutexvar_epi8(kBlock, permute, v));
    }
    swapPlain(s, d, pixels - i);
}
#endif

}  // namespace

void swapRedBlueWith(KernelVersion version, const std::uint8_t* source, std::uint8_t* target,
                     std::size_t pixels)
{
#ifdef QV_AVX512VBMI_KERNELS
    if (version == KernelVersion::Avx512Vbmi && kernelVersionAvailable(version)) {
        swapAvx512Vbmi(source, target, pixels);
        return;
    }
#endif
    swapPlain(source, target, pixels);
}

void swapRedBlue(const std::uint8_t* source, std::uint8_t* target, std::size_t pixels)
{
    swapRedBlueWith(fastestKernelVersion(), source, target, pixels);
}

}  // namespace qv
