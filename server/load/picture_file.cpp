// Opening a picture file once and the extension table that picks its decoder.
#include "load/picture_file.h"

#include <sys/stat.h>

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "codecs/bmp_read.h"
#include "codecs/gif_read.h"
#include "codecs/ico_read.h"
#include "codecs/jpeg_read.h"
#include "metafile/read.h"
#include "codecs/pcx_read.h"
#include "codecs/png_read.h"
#include "codecs/tga_read.h"
#include "codecs/tiff_read.h"
#include "base/error.h"

namespace qv {

namespace {

// Metafile covers both the WMF and EMF extensions; Pcx and Dcx have separate decoders.
enum class Decoder { Bmp, Jpeg, Png, Tiff, Pcx, Dcx, Tga, Gif, Ico, Metafile };

struct Extension {
    std::string_view name;
    Decoder decoder;
};

// Names are compared exactly against the upper-case, dot-included text that pictureExtension
// returns, so ".jpeg" and ".JPG" both select Jpeg. An extension that is not listed selects no
// decoder, and readInto then leaves its target untouched.
constexpr std::array<Extension, 13> kExtensions{{
    {".BMP", Decoder::Bmp},
    {".JPG", Decoder::Jpeg},
    {".JPEG", Decoder::Jpeg},
    {".PNG", Decoder::Png},
    {".TIF", Decoder::Tiff},
    {".TIFF", Decoder::Tiff},
    {".PCX", Decoder::Pcx},
    {".DCX", Decoder::Dcx},
    {".TGA", Decoder::Tga},
    {".GIF", Decoder::Gif},
    {".ICO", Decoder::Ico},
    {".WMF", Decoder::Metafile},
    {".EMF", Decoder::Metafile},
}};

// Only the GIF, ICO and metafile decoders receive the fill colour. The metafile case reads the
// whole file into memory first and decodes those bytes instead of the handle.
void decode(Decoder decoder, const FileHandle& file, Raster& target, Color fill)
{
    switch (decoder) {
    case Decoder::Bmp: DecodeBmp(file, target); break;
    case Decoder::Jpeg: DecodeJpeg(file, target); break;
    case Decoder::Png: DecodePng(file, target); break;
    case Decoder::Tiff: DecodeTiff(file, target); break;
    case Decoder::Pcx: DecodePcx(file, target); break;
    case Decoder::Dcx: DecodeDcx(file, target); break;
    case Decoder::Tga: DecodeTga(file, target); break;
    case Decoder::Gif: DecodeGif(file, target, fill); break;
    case Decoder::Ico: DecodeIco(file, target, fill); break;
    case Decoder::Metafile: {
        const FileBytes bytes(file);
        DecodeMetafileData(bytes.bytes(), target, fill);
        break;
    }
    }
}

}  // namespace

PictureFile::PictureFile(std::optional<FileHandle> file, std::string extension)
    : file_(std::move(file)),
      extension_(std::move(extension))
{
}

// Returns nullopt only when opening throws Error and the path is not a regular file. A regular
// file that cannot be opened yields a PictureFile without a handle, and reading it produces
// nothing. Exceptions other than Error pass through.
std::optional<PictureFile> PictureFile::open(const std::string& path)
{
    try {
        return PictureFile(FileHandle(path), pictureExtension(path));
    } catch (const Error&) {
        // A file that is there but cannot be read is still a file: the load
        // goes on and reads nothing, as when its decoder fails.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return PictureFile(std::nullopt, pictureExtension(path));
        return std::nullopt;
    }
}

// Only '/' counts as a separator, and only ASCII a–z are raised to upper case. For example,
// "/pics/photo.jpeg" gives ".JPEG", "/a.b/file" gives "" because its last dot comes before the
// last slash, and "name." gives ".".
std::string pictureExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

// With no handle, or no table entry matching the extension, the target is left as it was.
void PictureFile::readInto(Raster& target, Color fill) const
{
    if (!file_)
        return;
    for (const Extension& e : kExtensions) {
        if (e.name != extension_)
            continue;
        try {
            decode(e.decoder, *file_, target, fill);
        } catch (const std::exception&) {
            // A decoder's failure leaves the target as it was; the caller
            // sees that nothing was read.
        }
        // The search stops at the first matching entry, whether or not decoding succeeded.
        return;
    }
}

// If nothing decodes, the picture stays empty; loadInto and overlay check for that with empty().
Raster PictureFile::read() const
{
    Raster picture;
    readInto(picture);
    return picture;
}

}  // namespace qv
