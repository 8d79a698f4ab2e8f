// Table lookups over runs of channel bytes. The plain loop is the reference;
// on processors with AVX-512 VBMI two 128-entry byte permutes and a blend on
// the top bit look up 64 bytes at once.
#include "effects/channel_table.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qv {

namespace {

void mapChannelsPlain(const std::uint8_t* source, std::uint8_t* target, std::size_t bytes,
                      const ChannelTable& table)
{
    for (std::size_t i = 0; i < bytes; ++i)
        target[i] = table[source[i]];
}

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void mapChannelsAvx512Vbmi(
    const std::uint8_t* source, std::uint8_t* target, std::size_t bytes, const ChannelTable& table)
{
    const __m512i low0 = _mm512_loadu_si512(table.data());
    const __m512i low1 = _mm512_loadu_si512(table.data() + 64);
    const __m512i high0 = _mm512_loadu_si512(table.data() + 128);
    const __m512i high1 = _mm512_loadu_si512(table.data() + 192);
    std::size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m512i v = _mm512_loadu_si512(source + i);
        const __m512i low = _mm512_permutex2var_epi8(low0, v, low1);     // entries 0..127
        const __m512i high = _mm512_permutex2var_epi8(high0, v, high1);  // entries 128..255
        _mm512_storeu_si512(target + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    mapChannelsPlain(source + i, target + i, bytes - i, table);
}
#endif

bool processorHasAvx512Vbmi()
{
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
#else
    return false;
#endif
}

}  // namespace

bool tableLookupAvailable(TableLookup way)
{
    return way == TableLookup::Plain || (way == TableLookup::Avx512Vbmi && processorHasAvx512Vbmi());
}

void mapChannelsWith(TableLookup way, const std::uint8_t* source, std::uint8_t* target, std::size_t bytes,
                     const ChannelTable& table)
{
#if defined(__x86_64__)
    if (way == TableLookup::Avx512Vbmi && processorHasAvx512Vbmi()) {
        mapChannelsAvx512Vbmi(source, target, bytes, table);
        return;
    }
#endif
    mapChannelsPlain(source, target, bytes, table);
}

void mapChannels(const std::uint8_t* source, std::uint8_t* target, std::size_t bytes, const ChannelTable& table)
{
    mapChannelsWith(processorHasAvx512Vbmi() ? TableLookup::Avx512Vbmi : TableLookup::Plain, source, target,
                    bytes, table);
}

void applyChannelTable(Raster& raster, const ChannelTable& table)
{
    const std::size_t bytes = static_cast<std::size_t>(raster.width()) * 3;
    for (int y = 0; y < raster.height(); ++y) {
        checkDeadline();
        std::uint8_t* p = raster.row(y);
        mapChannels(p, p, bytes, table);
    }
}

}  // namespace qv
