// The extension table that picks a decoder for a picture file.
#include "codecs/load_picture.h"

#include <sys/stat.h>

#include <array>
#include <exception>
#include <string_view>

#include "codecs/bmp_read.h"
#include "codecs/gif_read.h"
#include "codecs/ico_read.h"
#include "codecs/jpeg_read.h"
#include "metafile/read.h"
#include "codecs/pcx_read.h"
#include "codecs/png_read.h"
#include "codecs/tga_read.h"
#include "codecs/tiff_read.h"
#include "draw/error.h"

namespace qv {

namespace {

enum class Decoder { Bmp, Jpeg, Png, Tiff, Pcx, Dcx, Tga, Gif, Ico, Metafile };

struct Extension {
    std::string_view name;
    Decoder decoder;
};

// The count must equal the number of entries: spare slots would hold default entries with an empty
// name, which an extensionless path would then match.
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

// Only the GIF, icon and metafile decoders take fill; the others replace target whole.
void decode(Decoder decoder, const std::string& path, Raster& target, Color fill)
{
    switch (decoder) {
    case Decoder::Bmp: DecodeBmp(path, target); break;
    case Decoder::Jpeg: DecodeJpeg(path, target); break;
    case Decoder::Png: DecodePng(path, target); break;
    case Decoder::Tiff: DecodeTiff(path, target); break;
    case Decoder::Pcx: DecodePcx(path, target); break;
    case Decoder::Dcx: DecodeDcx(path, target); break;
    case Decoder::Tga: DecodeTga(path, target); break;
    case Decoder::Gif: DecodeGif(path, target, fill); break;
    case Decoder::Ico: DecodeIco(path, target, fill); break;
    case Decoder::Metafile: DecodeMetafile(path, target, fill); break;
    }
}

}  // namespace

// Uses stat, which follows symbolic links; a missing path, a directory or a device fails the
// S_ISREG test.
bool pictureFileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Returns the text from the last dot, ASCII letters upper-cased, or an empty string when there is
// no dot or the last dot lies before the last slash: "photos/a.jpeg" gives ".JPEG", "my.dir/file"
// gives "".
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

// Leaves target untouched when the path is not a regular file, its extension is not in the table,
// or the decoder throws a std::exception. Other exception types propagate.
void LoadPictureFile(const std::string& path, Raster& target, Color fill)
{
    if (!pictureFileExists(path))
        return;
    const std::string ext = pictureExtension(path);
    // Matching is exact against the upper-cased extension, so ".jpeg" finds ".JPEG".
    for (const Extension& e : kExtensions) {
        if (e.name != ext)
            continue;
        try {
            decode(e.decoder, path, target, fill);
        } catch (const std::exception&) {
            // A decoder's failure leaves the target as it was; the caller
            // sees that nothing was read.
        }
        return;
    }
}

}  // namespace qv
