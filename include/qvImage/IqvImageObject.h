// The automation interface of the image object, for clients that call it
// through its virtual table. Slots 7 to 58 follow in declaration order.
#pragma once

#include "qvcom/interfaces.h"

// {6F1C2A40-93D7-4E5B-8A21-3C7E5D9B0F10}
inline constexpr GUID LIBID_qvImage = {
    0x6F1C2A40, 0x93D7, 0x4E5B, {0x8A, 0x21, 0x3C, 0x7E, 0x5D, 0x9B, 0x0F, 0x10}};
// {6F1C2A41-93D7-4E5B-8A21-3C7E5D9B0F10}
inline constexpr IID IID_IqvImageObject = {
    0x6F1C2A41, 0x93D7, 0x4E5B, {0x8A, 0x21, 0x3C, 0x7E, 0x5D, 0x9B, 0x0F, 0x10}};
// {6F1C2A43-93D7-4E5B-8A21-3C7E5D9B0F10}
inline constexpr CLSID CLSID_qvImageObject = {
    0x6F1C2A43, 0x93D7, 0x4E5B, {0x8A, 0x21, 0x3C, 0x7E, 0x5D, 0x9B, 0x0F, 0x10}};

inline constexpr const char16_t* kQvImageProgId = u"qvImage.qvImageObject";

// IDispatch already fills slots 0 to 6 (three of IUnknown, four of its own), so OnStartPage lands
// at 7 and qvTrace at 58. Clients call by slot, so new members go after qvTrace; inserting or
// reordering any member moves every later slot.
struct IqvImageObject : IDispatch {
    // hasRetval excludes IUnknown*, so this last pointer stays an input that travels as
    // VT_UNKNOWN. IScriptingContext is the interface through which the page's Response is reached.
    virtual HRESULT OnStartPage(IUnknown* AScriptingContext) = 0;
    virtual HRESULT OnEndPage() = 0;
    virtual HRESULT get_Software(VARIANT* Value) = 0;
    virtual HRESULT get_Author(VARIANT* Value) = 0;
    virtual HRESULT get_Version(VARIANT* Value) = 0;
    virtual HRESULT get_Website(VARIANT* Value) = 0;
    // As a last pointer parameter that is not BSTR or IUnknown*, LONG* counts as the retval.
    // callWithArgs passes a local LONG and stores it as VT_I4 in the result only when the call
    // succeeds.
    virtual HRESULT get_Width(LONG* Value) = 0;
    virtual HRESULT put_Width(LONG Value) = 0;
    virtual HRESULT get_Height(LONG* Value) = 0;
    virtual HRESULT put_Height(LONG Value) = 0;
    virtual HRESULT SetBgStyle(BSTR strBgColor, LONG intBorderWidth, BSTR strBorderColor) = 0;
    virtual HRESULT SetGradientStyle(LONG intGradientDirection, BSTR strStartColor, BSTR strEndColor) = 0;
    virtual HRESULT SetDrawLine(LONG intX1, LONG intY1, LONG intX2, LONG intY2, LONG intLineWidth,
                                BSTR strLineColor) = 0;
    virtual HRESULT SetDrawText(LONG intX, LONG intY, BSTR strTextString, LONG intFontSize, BSTR strFontName,
                                LONG intFontStyle, BSTR strFontColor, BSTR strFontBGColor, LONG intAngle) = 0;
    // The dispatch table converts each argument to its parameter type before the call: LONG
    // travels as VT_I4 and BSTR as VT_BSTR.
    virtual HRESULT SetLoadImage(BSTR strImageFile, LONG intLoadMode) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT SetHue(LONG intValue) = 0;
    virtual HRESULT SetSaturation(LONG intValue) = 0;
    virtual HRESULT SetContrast(LONG intValue) = 0;
    virtual HRESULT SetGray() = 0;
    virtual HRESULT SetResizeTo(LONG intNewWidth, LONG intNewHeight) = 0;
    virtual HRESULT CreateObject() = 0;
    virtual HRESULT SetBrightness(LONG intValue) = 0;
    virtual HRESULT SetDrawEllipse(LONG intX1, LONG intY1, LONG intX2, LONG intY2, BSTR strFillColor,
                                   LONG intBorderWidth, BSTR strBorderColor) = 0;
    virtual HRESULT SaveBmpToPage() = 0;
    virtual HRESULT SavePngToPage() = 0;
    virtual HRESULT SaveGifToPage() = 0;
    virtual HRESULT SaveJpgToPage(LONG intCompressionQuality) = 0;
    // BSTR is a pointer type but hasRetval excludes it, so strFileName stays an input. The
    // VARIANT* retval is passed straight through as the caller's result, which the member fills
    // itself.
    virtual HRESULT get_SaveBmpToFile(BSTR strFileName, VARIANT* Value) = 0;
    virtual HRESULT get_SavePngToFile(BSTR strFileName, VARIANT* Value) = 0;
    virtual HRESULT get_SaveGifToFile(BSTR strFileName, VARIANT* Value) = 0;
    virtual HRESULT get_SaveJpgToFile(BSTR strFileName, LONG intCompressionQuality, VARIANT* Value) = 0;
    virtual HRESULT SetFlipHorz() = 0;
    virtual HRESULT SetFlipVert() = 0;
    virtual HRESULT SetRotate(LONG intValue, BSTR strBgColor) = 0;
    virtual HRESULT SetDarkness(LONG intValue) = 0;
    // VARIANT_BOOL travels as VT_BOOL, so IsStretch arrives already converted by the dispatch
    // table's ParamType.
    virtual HRESULT SetDrawImage(BSTR strImageFile, LONG intX, LONG intY, LONG intWidth, LONG intHeight,
                                 VARIANT_BOOL IsStretch, LONG intTransparence, BSTR strTransparence) = 0;
    virtual HRESULT SetDrawRectangle(LONG intX1, LONG intY1, LONG intX2, LONG intY2, BSTR strFillColor,
                                     LONG intBorderWidth, BSTR strBorderColor) = 0;
    virtual HRESULT SetCutRectangle(LONG intX1, LONG intY1, LONG intX2, LONG intY2) = 0;
    virtual HRESULT SetImageQuality(LONG p_Quality) = 0;
    virtual HRESULT qvInvertColor() = 0;
    virtual HRESULT qvAddColorNoise(LONG Amount) = 0;
    virtual HRESULT qvAddMonoNoise(LONG Amount) = 0;
    virtual HRESULT qvSplitBlur(LONG Amount) = 0;
    virtual HRESULT qvGaussianBlur(LONG Amount) = 0;
    virtual HRESULT qvMosaic(LONG intSize) = 0;
    virtual HRESULT qvSplitlight(LONG Amount) = 0;
    virtual HRESULT qvTile(LONG Amount) = 0;
    virtual HRESULT qvEmboss() = 0;
    virtual HRESULT qvSolorize(LONG Amount) = 0;
    virtual HRESULT qvPosterize(LONG Amount) = 0;
    // This is slot 58, the last one. A member added to this interface belongs after this line.
    virtual HRESULT qvTrace(LONG intensity) = 0;
};
