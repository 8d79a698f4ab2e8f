// The image object's lifecycle, its automation plumbing, and the members that
// manage the working picture itself.
#include "object/image_object.h"

#include "object/interface_table.h"
#include "object/server_counts.h"
#include "qvcom/errors.h"

namespace qvobject {

namespace {

constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;

constexpr const char* kSoftware = "qvImage";
constexpr const char* kAuthor = "The qvImage developers";
constexpr const char* kVersion = "v3.3 ( build 20100315 )";
constexpr const char* kWebsite = "https://qvimage.example.org/";

// Initialises the VARIANT before filling it, so an allocation failure leaves it empty rather than
// holding old contents; vt becomes VT_BSTR only once a string exists.
HRESULT returnString(VARIANT* value, const char* text)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    value->bstrVal = qvcom::Bstr(std::string_view(text)).detach();
    if (!value->bstrVal)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    return S_OK;
}

}  // namespace

// For example, a name that converts to "a\0b" holds a NUL and gives "", while any other name
// passes through unchanged.
std::string filePath(BSTR s)
{
    std::string path = utf8(s);
    return path.find('\0') == std::string::npos ? path : std::string();
}

// Each image object adds one to liveObjects for its whole life, and the destructor takes it away
// again.
TqvImageObject::TqvImageObject()
{
    ++serverCounts().liveObjects;
}

TqvImageObject::~TqvImageObject()
{
    --serverCounts().liveObjects;
}

const qvcom::DispatchTable& TqvImageObject::dispatchTable() const
{
    return imageObjectTable();
}

// Gives S_OK for the five interfaces the class declares and S_FALSE for any other.
HRESULT TqvImageObject::InterfaceSupportsErrorInfo(REFIID riid)
{
    const bool implemented = riid == IID_IqvImageObject || riid == IID_IUnknown || riid == IID_IDispatch ||
                             riid == IID_ISupportErrorInfo || riid == IID_IProvideClassInfo;
    return implemented ? S_OK : S_FALSE;
}

HRESULT TqvImageObject::GetClassInfo(ITypeInfo** ppTI)
{
    if (!ppTI)
        return E_POINTER;
    *ppTI = nullptr;
    return QvCreateTypeInfo(nullptr, &imageObjectClass(), ppTI);
}

HRESULT TqvImageObject::fail(HRESULT hr, const std::string& description)
{
    qvcom::setErrorInfo(kSource, description, IID_IqvImageObject);
    return hr;
}

// guarded turns the qv::Error thrown here into E_UNEXPECTED with this text, so every picture
// member fails the same way until CreateObject has run.
qv::Picture& TqvImageObject::picture()
{
    if (!FBitmap)
        throw qv::Error("No picture: call CreateObject first");
    return *FBitmap;
}

// A failed query returns before the assignment and keeps the old page context; a null argument or
// a successful query replaces the context and resets sampling to automatic.
HRESULT TqvImageObject::OnStartPage(IUnknown* AScriptingContext)
{
    return guarded([&]() -> HRESULT {
        qvcom::ComPtr<IScriptingContext> context;
        if (AScriptingContext) {
            const HRESULT hr = AScriptingContext->QueryInterface(IID_IScriptingContext, context.putVoid());
            if (FAILED(hr))
                return fail(hr, "The page context does not provide IScriptingContext");
        }
        pageContext_ = std::move(context);
        FImageQuality = qv::Sampling::Automatic;
        return S_OK;
    });
}

HRESULT TqvImageObject::OnEndPage()
{
    pageContext_.reset();
    return S_OK;
}

HRESULT TqvImageObject::get_Software(VARIANT* Value)
{
    return returnString(Value, kSoftware);
}
HRESULT TqvImageObject::get_Author(VARIANT* Value)
{
    return returnString(Value, kAuthor);
}
HRESULT TqvImageObject::get_Version(VARIANT* Value)
{
    return returnString(Value, kVersion);
}
HRESULT TqvImageObject::get_Website(VARIANT* Value)
{
    return returnString(Value, kWebsite);
}

HRESULT TqvImageObject::get_Width(LONG* Value)
{
    return guarded([&] {
        if (!Value)
            return fail(E_POINTER, "Null result pointer");
        *Value = picture().raster.width();
        return S_OK;
    });
}

HRESULT TqvImageObject::get_Height(LONG* Value)
{
    return guarded([&] {
        if (!Value)
            return fail(E_POINTER, "Null result pointer");
        *Value = picture().raster.height();
        return S_OK;
    });
}

// A width of zero or less becomes 320, so put_Width(-5) on a 100x80 picture gives 320x80; the
// height is kept and the brush colour is passed to the canvas resize.
HRESULT TqvImageObject::put_Width(LONG Value)
{
    return guarded([&] {
        qv::Picture& p = picture();
        const int width = Value <= 0 ? kDefaultWidth : Value;
        p.raster.resizeCanvas(width, p.raster.height(), p.state.brush.color);
    });
}

// Follows the same rule as put_Width: a height of zero or less becomes 240.
HRESULT TqvImageObject::put_Height(LONG Value)
{
    return guarded([&] {
        qv::Picture& p = picture();
        const int height = Value <= 0 ? kDefaultHeight : Value;
        p.raster.resizeCanvas(p.raster.width(), height, p.state.brush.color);
    });
}

// Drops any earlier picture before building a fresh 320x240 one with default state, and resets
// sampling to automatic.
HRESULT TqvImageObject::CreateObject()
{
    return guarded([&] {
        FImageQuality = qv::Sampling::Automatic;
        FBitmap.reset();
        FBitmap.emplace(qv::Picture{qv::Raster(kDefaultWidth, kDefaultHeight), {}});
    });
}

// Leaves sampling untouched; later picture calls fail until CreateObject runs again.
HRESULT TqvImageObject::Close()
{
    FBitmap.reset();
    return S_OK;
}

HRESULT TqvImageObject::SetImageQuality(LONG p_Quality)
{
    // 1 and 2 choose nearest and smooth sampling; every other value automatic.
    FImageQuality = p_Quality == 1   ? qv::Sampling::Nearest
                    : p_Quality == 2 ? qv::Sampling::Smooth
                                     : qv::Sampling::Automatic;
    return S_OK;
}

}  // namespace qvobject
