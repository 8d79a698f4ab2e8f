// IEnumVARIANT, the enumerator that a collection's _NewEnum (DISPID -4) gives
// and For Each walks. The runtime does not declare it; its layout and
// identifier are the automation platform's own.
#pragma once

#include "qvcom/interfaces.h"

namespace vbscript {

inline constexpr IID kIidEnumVariant = {
    0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IEnumVARIANT : IUnknown {
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};

}  // namespace vbscript
