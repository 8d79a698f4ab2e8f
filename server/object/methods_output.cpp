// Output members: the working picture as a file or into the page's response.
// File output never raises a script error and answers true only for a file
// written whole; the file is opened only once the picture is encoded. Page
// output is silent on every failure.
#include <cstring>
#include <memory>

#include "codecs/bmp_write.h"
#include "codecs/byte_sink.h"
#include "codecs/gif_write.h"
#include "codecs/jpeg_write.h"
#include "codecs/png_write.h"
#include "object/image_object.h"

namespace qvobject {

namespace {

constexpr const char* kBmpContentType = "image/bmp";
constexpr const char* kPngContentType = "image/png";
constexpr const char* kGifContentType = "image/gif";
constexpr const char* kJpegContentType = "image/jpeg";

void setBool(VARIANT* value, bool b)
{
    value->vt = VT_BOOL;
    value->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

using SafeArrayOwner = std::unique_ptr<SAFEARRAY, HRESULT (*)(SAFEARRAY*)>;

SafeArrayOwner newByteArray(std::size_t bytes)
{
    if (bytes > 0xFFFFFFFFu)
        throw qv::Error("Picture too large for a byte array");
    SafeArrayOwner array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes)), SafeArrayDestroy);
    if (!array)
        throw qv::Error("Out of memory");
    return array;
}

// The encoded file, gathered for the page's one-dimensional byte array (bounds
// 0 to n - 1). When the encoder knows the exact size of its file in advance,
// as the bitmap writer does, the bytes go straight into an array of that size;
// otherwise (and should the file not come out at that size) they are gathered
// and copied into an array of the right size once at the end.
class ByteArraySink final : public qv::ByteSink {
public:
    void expectSize(std::size_t bytes) override { gathered_.expectSize(bytes); }

    void expectExactSize(std::size_t bytes) override
    {
        if (!array_ && gathered_.bytes().empty() && bytes <= 0xFFFFFFFFu)
            array_ = newByteArray(bytes);
        else
            gathered_.expectSize(bytes);
    }

    void write(const std::uint8_t* data, std::size_t n) override
    {
        if (array_ && n <= array_->rgsabound[0].cElements - written_) {
            std::memcpy(static_cast<std::uint8_t*>(array_->pvData) + written_, data, n);
            written_ += n;
            return;
        }
        if (array_) {
            gathered_.expectSize(written_ + n);
            gathered_.write(static_cast<const std::uint8_t*>(array_->pvData), written_);
            array_.reset();
        }
        gathered_.write(data, n);
    }

    // The bytes as an array of exactly their number.
    SafeArrayOwner takeArray()
    {
        if (array_ && written_ != array_->rgsabound[0].cElements) {
            gathered_.write(static_cast<const std::uint8_t*>(array_->pvData), written_);
            array_.reset();
        }
        if (!array_) {
            const std::vector<std::uint8_t>& bytes = gathered_.bytes();
            array_ = newByteArray(bytes.size());
            if (!bytes.empty())
                std::memcpy(array_->pvData, bytes.data(), bytes.size());
        }
        return std::move(array_);
    }

private:
    SafeArrayOwner array_{nullptr, SafeArrayDestroy};
    std::size_t written_ = 0;  // bytes in array_
    qv::MemorySink gathered_;
};

// The bytes of the sink as a one-dimensional byte array, bounds 0 to n - 1.
void StreamToByteArray(ByteArraySink& sink, VARIANT* out)
{
    SafeArrayOwner array = sink.takeArray();
    VariantClear(out);
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = array.release();
}

qvcom::ComPtr<IResponse> responseOf(IScriptingContext* context)
{
    if (!context)
        throw qv::Error("No page context");
    qvcom::ComPtr<IResponse> response;
    if (FAILED(context->get_Response(response.put())) || !response)
        throw qv::Error("The page context has no Response");
    return response;
}

}  // namespace

template <class Encode>
void TqvImageObject::saveToPage(const char* contentType, Encode&& encode)
{
    try {
        ByteArraySink sink;
        encode(picture(), sink);
        qvcom::Bstr type{std::string_view(contentType)};
        if (FAILED(responseOf(pageContext_.get())->put_ContentType(type.get())))
            return;
        qvcom::Variant bytes;
        StreamToByteArray(sink, bytes.get());
        responseOf(pageContext_.get())->BinaryWrite(*bytes.get());
    } catch (const std::exception&) {
        // Page output has no failure result: the page simply gets no picture.
    }
}

template <class Encode>
HRESULT TqvImageObject::saveToFile(BSTR fileName, VARIANT* result, Encode&& encode)
{
    if (!result)
        return E_POINTER;
    VariantInit(result);
    setBool(result, false);
    try {
        if (!hasPicture())
            return S_OK;
        // The whole file is made before the name is opened, so that a failing
        // encoder leaves an existing file as it was.
        qv::MemorySink encoded;
        encode(picture(), encoded);
        qv::FileSink file(filePath(fileName));
        file.write(encoded.bytes().data(), encoded.bytes().size());
        file.finish();
        setBool(result, true);
    } catch (const std::exception&) {
        // The result stays false; a file failure is never a script error.
    }
    return S_OK;
}

namespace {

void encodeBmp(qv::Picture& picture, qv::ByteSink& sink)
{
    qv::EncodeBmp(picture.raster, sink);
}

void encodePng(qv::Picture& picture, qv::ByteSink& sink)
{
    qv::EncodePng(picture.raster, sink);
}

void encodeGif(qv::Picture& picture, qv::ByteSink& sink)
{
    qv::EncodeGif(picture.raster, sink);
}

// The quality goes to the encoder as the script gave it; the encoder maps it.
auto encodeJpeg(LONG quality)
{
    return [quality](qv::Picture& picture, qv::ByteSink& sink) {
        qv::EncodeJpeg(picture.raster, static_cast<int>(quality), sink);
    };
}

}  // namespace

HRESULT TqvImageObject::SaveBmpToPage()
{
    saveToPage(kBmpContentType, encodeBmp);
    return S_OK;
}

HRESULT TqvImageObject::get_SaveBmpToFile(BSTR strFileName, VARIANT* Value)
{
    return saveToFile(strFileName, Value, encodeBmp);
}

HRESULT TqvImageObject::SavePngToPage()
{
    saveToPage(kPngContentType, encodePng);
    return S_OK;
}

HRESULT TqvImageObject::SaveGifToPage()
{
    saveToPage(kGifContentType, encodeGif);
    return S_OK;
}

HRESULT TqvImageObject::SaveJpgToPage(LONG intCompressionQuality)
{
    saveToPage(kJpegContentType, encodeJpeg(intCompressionQuality));
    return S_OK;
}

HRESULT TqvImageObject::get_SavePngToFile(BSTR strFileName, VARIANT* Value)
{
    return saveToFile(strFileName, Value, encodePng);
}

HRESULT TqvImageObject::get_SaveGifToFile(BSTR strFileName, VARIANT* Value)
{
    return saveToFile(strFileName, Value, encodeGif);
}

HRESULT TqvImageObject::get_SaveJpgToFile(BSTR strFileName, LONG intCompressionQuality, VARIANT* Value)
{
    return saveToFile(strFileName, Value, encodeJpeg(intCompressionQuality));
}

}  // namespace qvobject
