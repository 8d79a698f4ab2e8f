// Windows bitmap reader.
//
// Accepts the core header and information headers of 40 bytes or more (the
// V2 to V5 headers give the colour masks; their other fields are passed
// over); see dib_read.h for depths and compressions.
// Tolerates: colours-used counts above what the depth can index (the extra
// entries are skipped), colour tables beside pictures of more than 8 bits
// (ignored), colour indexes past the table (black), uncompressed pixel data
// shorter than the picture but at least half of it (the missing pixels are 0),
// run-length data that overruns a row (clipped) or the picture (stops).
// The pixel data starts at the file header's data offset when that offset
// lies inside the file past the colour table, else right after the table.
// Fails with "Bitmap image is not valid" on a wrong signature, an unknown
// header, planes other than 1, an unsupported depth or compression, a zero or
// negative width, a zero height, a header or colour table cut short, or
// uncompressed pixel data for less than half of the picture (checked before
// the picture is allocated, so that a small file cannot claim a huge picture).
#include "codecs/bmp_read.h"

#include <algorithm>

#include "codecs/bmp_format.h"
#include "codecs/byte_reader.h"
#include "codecs/dib_read.h"
#include "codecs/file_bytes.h"

namespace qv {

Raster DecodeBmpData(std::span<const std::uint8_t> file)
{
    ByteReader in(file, "Bitmap image is not valid");
    if (in.u8() != 'B' || in.u8() != 'M')
        in.fail();
    in.skip(8);   // file size, reserved
    const std::uint32_t dataOffset = in.u32le();
    const dib::Header header = dib::readHeader(in);
    std::vector<Color> table = dib::readColorTable(in, header);

    const std::size_t tableEnd = in.position();
    const std::size_t start = (dataOffset >= tableEnd && dataOffset < file.size()) ? dataOffset : tableEnd;
    std::uint64_t length = header.imageSize;
    if (length == 0 && !header.isRunLength())
        length = header.rowBytes() * static_cast<std::uint64_t>(header.height);
    const std::size_t available = file.size() - start;
    if (!header.isRunLength() && available < header.rowBytes() * static_cast<std::uint64_t>(header.height) / 2)
        in.fail();
    if (length == 0 || length > available)
        length = available;
    return dib::decodePixels(file.subspan(start, static_cast<std::size_t>(length)), header, std::move(table));
}

void DecodeBmp(const std::string& path, Raster& target)
{
    const FileBytes file(path);
    target = DecodeBmpData(file.bytes());
}

}  // namespace qv
