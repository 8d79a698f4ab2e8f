// A stand-in server library for the demo's tests. Its image object records
// every call, one line each ("SetDrawLine(160, 50, 160, 200, 1, \"000066\")",
// a null string as null), in the file named by QVFAKE_LOG. The member named by
// QVFAKE_FAIL fails with E_FAIL and error information (none when
// QVFAKE_FAIL_QUIETLY is set). SaveBmpToFile writes a 400 x 300 bitmap of one
// colour and answers true, or writes nothing and answers false when
// QVFAKE_SAVE is "false".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvImage/IqvImageObject.h"
#include "qvcom/cpp.h"
#include "qvcom/errors.h"
#include "qvcom/object.h"

namespace {

// An unset variable reads as empty, so unset and empty behave the same: with QVFAKE_FAIL unset no
// member matches and every call succeeds.
std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// One overload per argument type; callText picks them per argument, and a VARIANT_BOOL prints as
// its number, so VARIANT_TRUE appears as -1.
std::string describe(LONG v)
{
    return std::to_string(v);
}
std::string describe(VARIANT_BOOL v)
{
    return std::to_string(v);
}
// A null BSTR prints as the bare word null; any other is quoted UTF-8 with no escaping, which is
// the form logLines in the window test rebuilds.
std::string describe(BSTR s)
{
    if (!s)
        return "null";
    return "\"" + qvcom::utf8(s) + "\"";
}

// The fold puts ", " before every argument but the first, so callText("SetResizeTo", 40, 30) gives
// "SetResizeTo(40, 30)" and a member without arguments gives "Close()".
template <class... Args>
std::string callText(const char* member, Args... args)
{
    std::string text = std::string(member) + "(";
    bool first = true;
    ((text += (first ? "" : ", ") + describe(args), first = false), ...);
    return text + ")";
}

// Logs the call and answers as the environment says.
HRESULT answer(const char* member, const std::string& text)
{
    // The log is opened in append mode and closed on each call, so each line is in the file before
    // the call returns and the lines keep call order; when the file cannot be opened the call is
    // still answered.
    if (FILE* log = std::fopen(env("QVFAKE_LOG").c_str(), "a")) {
        std::fprintf(log, "%s\n", text.c_str());
        std::fclose(log);
    }
    // The call is logged before the failure is chosen, so the failing call is the last line of the
    // log; only an exact match of the member name fails.
    if (env("QVFAKE_FAIL") != member)
        return S_OK;
    // With QVFAKE_FAIL_QUIETLY set, E_FAIL comes back without error information, and the window
    // test then expects the text "Unspecified error".
    if (env("QVFAKE_FAIL_QUIETLY").empty())
        qvcom::setErrorInfo("qvImage.qvImageObject", std::string(member) + " failed in the test server");
    return E_FAIL;
}

template <class... Args>
HRESULT record(const char* member, Args... args)
{
    return answer(member, callText(member, args...));
}

// Writes a bottom-up 24-bit bitmap in the standard layout: 14-byte file header, 40-byte info
// header, then rows of blue, green, red bytes; answers true only when the whole file was written
// and closed.
bool writeBitmap(const std::string& path)
{
    constexpr std::uint32_t kWidth = 400, kHeight = 300, kStride = kWidth * 3;
    // Rows of 1200 bytes are already a multiple of four, so no row padding is needed; the file is
    // 54 + 1200 x 300 = 360,054 bytes.
    std::vector<std::uint8_t> bytes(54 + kStride * kHeight);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Standard header fields: file size at 2, pixel data offset at 10, info header size at 14,
    // width at 18, height at 22, each little-endian through put32.
    put32(2, static_cast<std::uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kWidth);
    put32(22, kHeight);
    // One plane and 24 bits per pixel; the remaining header bytes stay zero from the vector's
    // construction, so compression is none.
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, kStride * kHeight);
    // Every pixel gets the same colour; the window test reads pixel (10, 10) back as red 0x33,
    // green 0x66, blue 0x99.
    for (std::size_t at = 54; at < bytes.size(); at += 3) {
        bytes[at] = 0x99;      // blue
        bytes[at + 1] = 0x66;  // green
        bytes[at + 2] = 0x33;  // red
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Close is attempted even after a short write, and either problem makes the answer false.
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && whole;
}

// Each interface member logs its call through record and returns what answer decides; output
// parameters are left as the caller passed them, except in get_SaveBmpToFile.
class FakeImageObject final
    : public qvcom::Object<qvcom::Implements<IqvImageObject, IID_IqvImageObject, IID_IDispatch>> {
public:
    // The IDispatch members are not implemented, so calling by name fails against this object; the
    // late-bound chart in the window test runs only against the registered image object.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    HRESULT OnStartPage(IUnknown*) override { return record("OnStartPage"); }
    HRESULT OnEndPage() override { return record("OnEndPage"); }
    HRESULT get_Software(VARIANT*) override { return record("get_Software"); }
    HRESULT get_Author(VARIANT*) override { return record("get_Author"); }
    HRESULT get_Version(VARIANT*) override { return record("get_Version"); }
    HRESULT get_Website(VARIANT*) override { return record("get_Website"); }
    HRESULT get_Width(LONG*) override { return record("get_Width"); }
    HRESULT put_Width(LONG v) override { return record("put_Width", v); }
    HRESULT get_Height(LONG*) override { return record("get_Height"); }
    HRESULT put_Height(LONG v) override { return record("put_Height", v); }
    HRESULT SetBgStyle(BSTR a, LONG b, BSTR c) override { return record("SetBgStyle", a, b, c); }
    HRESULT SetGradientStyle(LONG a, BSTR b, BSTR c) override { return record("SetGradientStyle", a, b, c); }
    HRESULT SetDrawLine(LONG a, LONG b, LONG c, LONG d, LONG e, BSTR f) override
    {
        return record("SetDrawLine", a, b, c, d, e, f);
    }
    HRESULT SetDrawText(LONG a, LONG b, BSTR c, LONG d, BSTR e, LONG f, BSTR g, BSTR h, LONG i) override
    {
        return record("SetDrawText", a, b, c, d, e, f, g, h, i);
    }
    HRESULT SetLoadImage(BSTR a, LONG b) override { return record("SetLoadImage", a, b); }
    HRESULT Close() override { return record("Close"); }
    HRESULT SetHue(LONG v) override { return record("SetHue", v); }
    HRESULT SetSaturation(LONG v) override { return record("SetSaturation", v); }
    HRESULT SetContrast(LONG v) override { return record("SetContrast", v); }
    HRESULT SetGray() override { return record("SetGray"); }
    HRESULT SetResizeTo(LONG a, LONG b) override { return record("SetResizeTo", a, b); }
    HRESULT CreateObject() override { return record("CreateObject"); }
    HRESULT SetBrightness(LONG v) override { return record("SetBrightness", v); }
    HRESULT SetDrawEllipse(LONG a, LONG b, LONG c, LONG d, BSTR e, LONG f, BSTR g) override
    {
        return record("SetDrawEllipse", a, b, c, d, e, f, g);
    }
    HRESULT SaveBmpToPage() override { return record("SaveBmpToPage"); }
    HRESULT SavePngToPage() override { return record("SavePngToPage"); }
    HRESULT SaveGifToPage() override { return record("SaveGifToPage"); }
    HRESULT SaveJpgToPage(LONG v) override { return record("SaveJpgToPage", v); }
    // VariantInit runs before the call is logged, so even when the call fails the caller gets an
    // initialised, empty VARIANT.
    HRESULT get_SaveBmpToFile(BSTR file, VARIANT* value) override
    {
        VariantInit(value);
        const HRESULT hr = record("get_SaveBmpToFile", file);
        if (FAILED(hr))
            return hr;
        // QVFAKE_SAVE "false" skips the write, and a failed write also gives false; either way the
        // call returns S_OK, so the window must judge the saved flag itself.
        const bool saved = env("QVFAKE_SAVE") != "false" &&
                           writeBitmap(qvcom::utf16ToUtf8({file, SysStringLen(file)}));
        value->vt = VT_BOOL;
        value->boolVal = saved ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // These members leave the result VARIANT untouched, unlike get_SaveBmpToFile.
    HRESULT get_SavePngToFile(BSTR a, VARIANT*) override { return record("get_SavePngToFile", a); }
    HRESULT get_SaveGifToFile(BSTR a, VARIANT*) override { return record("get_SaveGifToFile", a); }
    HRESULT get_SaveJpgToFile(BSTR a, LONG b, VARIANT*) override { return record("get_SaveJpgToFile", a, b); }
    HRESULT SetFlipHorz() override { return record("SetFlipHorz"); }
    HRESULT SetFlipVert() override { return record("SetFlipVert"); }
    HRESULT SetRotate(LONG a, BSTR b) override { return record("SetRotate", a, b); }
    HRESULT SetDarkness(LONG v) override { return record("SetDarkness", v); }
    HRESULT SetDrawImage(BSTR a, LONG b, LONG c, LONG d, LONG e, VARIANT_BOOL f, LONG g, BSTR h) override
    {
        return record("SetDrawImage", a, b, c, d, e, f, g, h);
    }
    HRESULT SetDrawRectangle(LONG a, LONG b, LONG c, LONG d, BSTR e, LONG f, BSTR g) override
    {
        return record("SetDrawRectangle", a, b, c, d, e, f, g);
    }
    HRESULT SetCutRectangle(LONG a, LONG b, LONG c, LONG d) override
    {
        return record("SetCutRectangle", a, b, c, d);
    }
    HRESULT SetImageQuality(LONG v) override { return record("SetImageQuality", v); }
    HRESULT qvInvertColor() override { return record("qvInvertColor"); }
    HRESULT qvAddColorNoise(LONG v) override { return record("qvAddColorNoise", v); }
    HRESULT qvAddMonoNoise(LONG v) override { return record("qvAddMonoNoise", v); }
    HRESULT qvSplitBlur(LONG v) override { return record("qvSplitBlur", v); }
    HRESULT qvGaussianBlur(LONG v) override { return record("qvGaussianBlur", v); }
    HRESULT qvMosaic(LONG v) override { return record("qvMosaic", v); }
    HRESULT qvSplitlight(LONG v) override { return record("qvSplitlight", v); }
    HRESULT qvTile(LONG v) override { return record("qvTile", v); }
    HRESULT qvEmboss() override { return record("qvEmboss"); }
    HRESULT qvSolorize(LONG v) override { return record("qvSolorize", v); }
    HRESULT qvPosterize(LONG v) override { return record("qvPosterize", v); }
    HRESULT qvTrace(LONG v) override { return record("qvTrace", v); }
};

// The one factory is a function-static object; AddRef and Release return fixed numbers and never
// delete it, so handing it out needs no counting.
class FakeFactory final : public qvcom::Interfaces<qvcom::Implements<IClassFactory, IID_IClassFactory>> {
public:
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        // Aggregation is refused, as the class factory contract allows.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new FakeImageObject;
        // The answer and ppv are whatever the new object's QueryInterface gives; the Release after
        // it drops the reference taken at creation.
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

// Exported entry the loader looks up in the library named for the class in the registry; only the
// image object's class id is served.
QVCOM_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    static FakeFactory factory;
    // A null out pointer is refused before anything is written; otherwise ppv is cleared first, so
    // it is null on every failure.
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(rclsid == CLSID_qvImageObject))
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, ppv);
}
