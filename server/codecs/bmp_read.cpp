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
// Uncompressed rows of files on disk are read straight into the picture's
// rows; other files are read whole first.
#include "codecs/bmp_read.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "codecs/bmp_format.h"
#include "codecs/byte_reader.h"
#include "codecs/dib_read.h"
#include "codecs/file_bytes.h"

namespace qv {

namespace {

constexpr const char* kInvalid = "Bitmap image is not valid";

// Headers and colour tables fit in this much of the file's start unless they
// are unusual; those files are read whole.
constexpr std::size_t kHeadBytes = 64 * 1024;

// Rows read by one call to the file.
constexpr int kRowsPerRead = 256;

// The headers and where the pixel data lies in a file of fileSize bytes of
// which `in` holds at least the headers and colour table.
struct Layout {
    dib::Header header;
    std::vector<Color> table;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

Layout readLayout(ByteReader& in, std::uint64_t fileSize)
{
    if (in.u8() != 'B' || in.u8() != 'M')
        in.fail();
    in.skip(8);  // file size, reserved
    const std::uint32_t dataOffset = in.u32();
    Layout l;
    l.header = dib::readHeader(in);
    l.table = dib::readColorTable(in, l.header);

    const dib::Header& header = l.header;
    const std::uint64_t tableEnd = in.position();
    l.start = (dataOffset >= tableEnd && dataOffset < fileSize) ? dataOffset : tableEnd;
    l.length = header.imageSize;
    if (l.length == 0 && !header.isRunLength())
        l.length = header.rowBytes() * static_cast<std::uint64_t>(header.height);
    const std::uint64_t available = fileSize - l.start;
    if (!header.isRunLength() &&
        available < header.rowBytes() * static_cast<std::uint64_t>(header.height) / 2)
        in.fail();
    if (l.length == 0 || l.length > available)
        l.length = available;
    return l;
}

// Uncompressed rows from the file into the rows of the picture they belong
// to, as dib::decodePixels copies them; rows or parts of rows the data does
// not reach are zeroed.
Raster readRows(const FileHandle& file, const Layout& l)
{
    const dib::Header& h = l.header;
    const PixelFormat format = dib::storedFormat(h);
    Raster out(h.width, h.height, format);
    const std::size_t stride = out.stride();
    std::vector<iovec> buffers;
    buffers.reserve(kRowsPerRead);
    for (int first = 0; first < h.height; first += kRowsPerRead) {
        const int rows = std::min(kRowsPerRead, h.height - first);
        const std::uint64_t offset = static_cast<std::uint64_t>(first) * stride;
        buffers.clear();
        std::size_t wanted = 0;
        for (int i = first; i < first + rows; ++i) {
            checkDeadline();
            const std::uint64_t at = static_cast<std::uint64_t>(i) * stride;
            const std::size_t have = at < l.length ? static_cast<std::size_t>(
                                                         std::min<std::uint64_t>(stride, l.length - at))
                                                   : 0;
            buffers.push_back({out.row(h.topDown ? i : h.height - 1 - i), have});
            wanted += have;
        }
        std::size_t got = wanted == 0 ? 0 : file.readAt(l.start + offset, buffers);
        for (const iovec& b : buffers) {
            const std::size_t filled = std::min(got, b.iov_len);
            got -= filled;
            std::memset(static_cast<std::uint8_t*>(b.iov_base) + filled, 0, stride - filled);
        }
    }
    if (isIndexed(format))
        out.palette() = l.table;
    return out;
}

}  // namespace

Raster DecodeBmpData(std::span<const std::uint8_t> file)
{
    ByteReader in(file, kInvalid);
    Layout l = readLayout(in, file.size());
    return dib::decodePixels(
        file.subspan(static_cast<std::size_t>(l.start), static_cast<std::size_t>(l.length)), l.header,
        std::move(l.table));
}

void DecodeBmp(const FileHandle& file, Raster& target)
{
    std::vector<std::uint8_t> head(
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kHeadBytes)));
    head.resize(file.readAt(0, head.data(), head.size()));
    if (head.size() == file.size()) {
        target = DecodeBmpData(head);
        return;
    }
    // A layout read from the head alone is the whole file's: every check
    // that passes on fewer bytes passes on more, and the sizes and
    // offsets come from the file's size.
    std::optional<Layout> layout;
    try {
        ByteReader in(head, kInvalid);
        layout = readLayout(in, file.size());
    } catch (const Error&) {
        // Headers or a colour table larger than the head: read it all.
    }
    if (layout && !layout->header.isRunLength() && layout->header.hasStandardMasks() &&
        layout->header.rowBytes() == rowStride(layout->header.width, dib::storedFormat(layout->header))) {
        target = readRows(file, *layout);
        return;
    }
    const FileBytes bytes(file);
    target = DecodeBmpData(bytes.bytes());
}

}  // namespace qv
