// BSTR: UTF-16 code units after a 4-byte byte-length prefix, ending in a zero
// unit. A null BSTR is an empty string everywhere.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "qvcom/cpp.h"
#include "qvcom/runtime.h"

namespace {

constexpr std::size_t kPrefixBytes = sizeof(std::uint32_t);

std::uint32_t* prefixOf(BSTR s)
{
    // A BSTR points just past its prefix, so stepping back one 32-bit word gives the start of the
    // malloc block.
    return reinterpret_cast<std::uint32_t*>(s) - 1;
}

}  // namespace

QVCOM_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch)
{
    // The byte length must fit the 32-bit prefix.
    if (cch > (std::numeric_limits<std::uint32_t>::max() - kPrefixBytes - sizeof(OLECHAR)) / sizeof(OLECHAR))
        return nullptr;
    // The largest cch that passes is (4294967295 - 6) / 2 = 2147483644, giving 4294967288 bytes,
    // and the whole block of 4294967294 bytes still fits the prefix.
    const std::size_t bytes = std::size_t{cch} * sizeof(OLECHAR);
    auto* block = static_cast<std::uint32_t*>(std::malloc(kPrefixBytes + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    block[0] = static_cast<std::uint32_t>(bytes);
    BSTR s = reinterpret_cast<BSTR>(block + 1);
    // A null source allocates the requested length zero-filled, for the caller to write.
    if (pch)
        std::memcpy(s, pch, bytes);
    else
        std::memset(s, 0, bytes);
    // The trailing zero unit is not counted in the prefix, so SysStringLen gives back cch.
    s[cch] = 0;
    return s;
}

QVCOM_API BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz)
        return nullptr;
    UINT length = 0;
    while (psz[length])
        ++length;
    // The length counts units up to the first zero; that zero is not copied as content but is
    // added again by SysAllocStringLen.
    return SysAllocStringLen(psz, length);
}

QVCOM_API void SysFreeString(BSTR bstr)
{
    if (bstr)
        std::free(prefixOf(bstr));
}

QVCOM_API UINT SysStringByteLen(BSTR bstr)
{
    return bstr ? *prefixOf(bstr) : 0;
}

QVCOM_API UINT SysStringLen(BSTR bstr)
{
    return SysStringByteLen(bstr) / sizeof(OLECHAR);
}

QVCOM_API BSTR QvBstrFromUtf8(const char* utf8, std::size_t length)
{
    const std::u16string wide = qvcom::utf8ToUtf16(utf8 ? std::string_view(utf8, length)
                                                        : std::string_view());
    // Sizes beyond UINT give null, the same result as a failed allocation.
    if (wide.size() > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

QVCOM_API char* QvUtf8FromBstr(BSTR bstr)
{
    const std::string text = qvcom::utf8(bstr);
    // The copy includes the terminating zero and is released with QvFreeUtf8; null is returned if
    // malloc fails.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

QVCOM_API void QvFreeUtf8(char* utf8)
{
    std::free(utf8);
}
