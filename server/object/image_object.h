// The image object: one working picture, driven through the dual interface
// IqvImageObject. Every method runs inside one guard that turns a failure
// into an HRESULT plus error information for the calling thread.
#pragma once

#include <optional>
#include <string>

#include "adjust/sampling.h"
#include "base/error.h"
#include "draw/picture.h"
#include "qvImage/IqvImageObject.h"
#include "qvcom/asp.h"
#include "qvcom/cpp.h"
#include "qvcom/dispatch_object.h"

namespace qvobject {

class TqvImageObject final
    : public qvcom::DispatchObject<IqvImageObject,
                                   qvcom::Implements<IqvImageObject, IID_IqvImageObject, IID_IDispatch>,
                                   qvcom::Implements<ISupportErrorInfo, IID_ISupportErrorInfo>,
                                   qvcom::Implements<IProvideClassInfo, IID_IProvideClassInfo>> {
public:
    TqvImageObject();
    ~TqvImageObject();

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
    // IProvideClassInfo
    HRESULT GetClassInfo(ITypeInfo** ppTI) override;

    // IqvImageObject
    HRESULT OnStartPage(IUnknown* AScriptingContext) override;
    HRESULT OnEndPage() override;
    HRESULT get_Software(VARIANT* Value) override;
    HRESULT get_Author(VARIANT* Value) override;
    HRESULT get_Version(VARIANT* Value) override;
    HRESULT get_Website(VARIANT* Value) override;
    HRESULT get_Width(LONG* Value) override;
    HRESULT put_Width(LONG Value) override;
    HRESULT get_Height(LONG* Value) override;
    HRESULT put_Height(LONG Value) override;
    HRESULT SetBgStyle(BSTR strBgColor, LONG intBorderWidth, BSTR strBorderColor) override;
    HRESULT SetGradientStyle(LONG intGradientDirection, BSTR strStartColor, BSTR strEndColor) override;
    HRESULT SetDrawLine(LONG intX1, LONG intY1, LONG intX2, LONG intY2, LONG intLineWidth,
                        BSTR strLineColor) override;
    HRESULT SetDrawText(LONG intX, LONG intY, BSTR strTextString, LONG intFontSize, BSTR strFontName,
                        LONG intFontStyle, BSTR strFontColor, BSTR strFontBGColor, LONG intAngle) override;
    HRESULT SetLoadImage(BSTR strImageFile, LONG intLoadMode) override;
    HRESULT Close() override;
    HRESULT SetHue(LONG intValue) override;
    HRESULT SetSaturation(LONG intValue) override;
    HRESULT SetContrast(LONG intValue) override;
    HRESULT SetGray() override;
    HRESULT SetResizeTo(LONG intNewWidth, LONG intNewHeight) override;
    HRESULT CreateObject() override;
    HRESULT SetBrightness(LONG intValue) override;
    HRESULT SetDrawEllipse(LONG intX1, LONG intY1, LONG intX2, LONG intY2, BSTR strFillColor,
                           LONG intBorderWidth, BSTR strBorderColor) override;
    HRESULT SaveBmpToPage() override;
    HRESULT SavePngToPage() override;
    HRESULT SaveGifToPage() override;
    HRESULT SaveJpgToPage(LONG intCompressionQuality) override;
    HRESULT get_SaveBmpToFile(BSTR strFileName, VARIANT* Value) override;
    HRESULT get_SavePngToFile(BSTR strFileName, VARIANT* Value) override;
    HRESULT get_SaveGifToFile(BSTR strFileName, VARIANT* Value) override;
    HRESULT get_SaveJpgToFile(BSTR strFileName, LONG intCompressionQuality, VARIANT* Value) override;
    HRESULT SetFlipHorz() override;
    HRESULT SetFlipVert() override;
    HRESULT SetRotate(LONG intValue, BSTR strBgColor) override;
    HRESULT SetDarkness(LONG intValue) override;
    HRESULT SetDrawImage(BSTR strImageFile, LONG intX, LONG intY, LONG intWidth, LONG intHeight,
                         VARIANT_BOOL IsStretch, LONG intTransparence, BSTR strTransparence) override;
    HRESULT SetDrawRectangle(LONG intX1, LONG intY1, LONG intX2, LONG intY2, BSTR strFillColor,
                             LONG intBorderWidth, BSTR strBorderColor) override;
    HRESULT SetCutRectangle(LONG intX1, LONG intY1, LONG intX2, LONG intY2) override;
    HRESULT SetImageQuality(LONG p_Quality) override;
    HRESULT qvInvertColor() override;
    HRESULT qvAddColorNoise(LONG Amount) override;
    HRESULT qvAddMonoNoise(LONG Amount) override;
    HRESULT qvSplitBlur(LONG Amount) override;
    HRESULT qvGaussianBlur(LONG Amount) override;
    HRESULT qvMosaic(LONG intSize) override;
    HRESULT qvSplitlight(LONG Amount) override;
    HRESULT qvTile(LONG Amount) override;
    HRESULT qvEmboss() override;
    HRESULT qvSolorize(LONG Amount) override;
    HRESULT qvPosterize(LONG Amount) override;
    HRESULT qvTrace(LONG intensity) override;

private:
    const qvcom::DispatchTable& dispatchTable() const override;

    // Runs body; a qv::Error or any other exception becomes the failure
    // result with error information. body may return void or an HRESULT.
    template <class Body>
    HRESULT guarded(Body&& body);
    HRESULT fail(HRESULT hr, const std::string& description);

    // The working picture, or a failure when there is none.
    qv::Picture& picture();
    bool hasPicture() const { return FBitmap.has_value(); }

    // Page output: hands the encoded bytes to Response with the content
    // type; silent on every failure.
    template <class Encode>
    void saveToPage(const char* contentType, Encode&& encode);
    // File output: true only when the whole file was written.
    template <class Encode>
    HRESULT saveToFile(BSTR fileName, VARIANT* result, Encode&& encode);

    std::optional<qv::Picture> FBitmap;
    qv::Sampling FImageQuality = qv::Sampling::Automatic;
    qvcom::ComPtr<IScriptingContext> pageContext_;
};

// String arguments: UTF-16 to UTF-8, a null BSTR to "".
using qvcom::utf8;
// Converts a file name argument as utf8 does; a name that holds U+0000 gives
// "", which names no file (the system would end the name at the NUL).
std::string filePath(BSTR s);

template <class Body>
HRESULT TqvImageObject::guarded(Body&& body)
{
    try {
        if constexpr (std::is_same_v<decltype(body()), HRESULT>)
            return body();
        else {
            body();
            return S_OK;
        }
    } catch (const qv::Error& e) {
        return fail(E_UNEXPECTED, e.what());
    } catch (const std::bad_alloc&) {
        return fail(E_UNEXPECTED, "Out of memory");
    } catch (const std::exception& e) {
        return fail(E_UNEXPECTED, e.what());
    }
}

}  // namespace qvobject
