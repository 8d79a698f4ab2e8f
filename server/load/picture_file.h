// Picture files opened for loading: one open of the file, and the decoder
// that the file name's extension chooses.
#pragma once

#include <optional>
#include <string>

#include "base/color.h"
#include "base/raster.h"
#include "codecs/file_bytes.h"

namespace qv {

class PictureFile {
public:
    // The file at path, opened: nothing when there is no regular file at
    // path. A file that cannot be opened or is too large for a picture is
    // still returned, and reads as a file its decoder rejects. This is the
    // one check of the file's existence on a load.
    static std::optional<PictureFile> open(const std::string& path);

    // Reads the picture into target as its decoder says: BMP, JPEG, PNG, TIFF,
    // PCX, DCX and Targa files replace target; GIF, icon and metafile
    // pictures give target their size (top-left content kept, new area in
    // fill) and are drawn over it. Never fails: an extension outside the
    // table or a decoder failure leave target as it was (a fresh target then
    // still has no pixels).
    void readInto(Raster& target, Color fill = kWhite) const;

    // The picture alone; no pixels when nothing was read.
    Raster read() const;

private:
    PictureFile(std::optional<FileHandle> file, std::string extension);

    std::optional<FileHandle> file_;
    std::string extension_;
};

// The extension that chooses the decoder: the last path component's text from
// its last full stop on, in upper case (".JPG"), or "" when that component
// has no full stop.
std::string pictureExtension(const std::string& path);

}  // namespace qv
