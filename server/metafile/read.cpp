// Metafile pictures: recognition, the target canvas, and playback.
#include "metafile/read.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "metafile/emf_play.h"
#include "metafile/header.h"
#include "metafile/limits.h"
#include "metafile/wmf_play.h"
#include "base/error.h"

namespace qv {

// The target is assigned only after playback returns, so an exception from readHeader or from
// playback leaves the caller's raster as it was.
void DecodeMetafileData(std::span<const std::uint8_t> file, Raster& target, Color fill)
{
    const metafile::Header header = metafile::readHeader(file);
    Raster canvas = target.copy();
    // The canvas takes the header's size, with the new area in the fill colour, and 24 bits per
    // pixel before any record draws, so records paint over the target's own pixels.
    canvas.resizeCanvas(header.width, header.height, fill);
    canvas.convertTo24();
    // The work allowance is sized from the picture's width and height.
    metafile::WorkBudget budget = metafile::WorkBudget::forPicture(header.width, header.height);
    if (header.kind == metafile::Kind::Enhanced)
        metafile::playEnhancedMetafile(file, header, canvas, budget);
    else
        metafile::playWindowsMetafile(file, header, canvas, budget);
    target = std::move(canvas);
}

void DecodeMetafile(const std::string& path, Raster& target, Color fill)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("Metafile is not valid");
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // A stream left bad by the read is reported with the same error as a file that cannot be
    // opened.
    if (in.bad())
        throw Error("Metafile is not valid");
    DecodeMetafileData(bytes, target, fill);
}

}  // namespace qv
