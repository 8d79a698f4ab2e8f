// Helpers for the decoder tests.
#include "core/decode_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "codecs/bmp_read.h"
#include "codecs/gif_read.h"
#include "codecs/ico_read.h"
#include "codecs/jpeg_read.h"
#include "codecs/pcx_read.h"
#include "codecs/png_read.h"
#include "codecs/tga_read.h"
#include "codecs/tiff_read.h"
#include "base/error.h"

namespace qv::decode_test {

namespace fs = std::filesystem;

namespace {

// The same interpreter path is used for the Pillow probe and for running decode_reference.py.
constexpr const char* kPython = "/usr/bin/python3";

// Lowers only ASCII letters, whatever the locale, so ".JPG" and ".Tif" select the same decoders as
// their lower-case forms.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Wraps s in single quotes for the shell; each embedded quote closes the quoting, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Reads a binary P6 header as whitespace-separated tokens. A missing file, another magic, a
// maximum other than 255 or short pixel data all give nullopt.
std::optional<RgbImage> readPpm(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Consumes the single whitespace byte that separates the header from the pixel bytes.
    in.get();
    if (!in || magic != "P6" || maxValue != 255)
        return std::nullopt;
    RgbImage image;
    image.width = width;
    image.height = height;
    // Three bytes per pixel, row by row; for example, 4x2 gives 24 bytes.
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    if (!in)
        return std::nullopt;
    return image;
}

// A missing or unreadable file gives an empty string.
std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Suites that lack the kind folder are skipped, and only regular files are kept.
std::vector<fs::path> suiteFiles(const std::string& format, const std::string& kind)
{
    std::vector<fs::path> files;
    const fs::path root = fs::path(QV_TESTDATA_DIR) / format;
    if (!fs::is_directory(root)) {
        ADD_FAILURE() << "missing test data folder " << root;
        return files;
    }
    for (const auto& suite : fs::directory_iterator(root)) {
        const fs::path folder = suite.path() / kind;
        if (!fs::is_directory(folder))
            continue;
        for (const auto& file : fs::directory_iterator(folder))
            if (file.is_regular_file())
                files.push_back(file.path());
    }
    // Sorting by full path gives suite order and then file order, because directory_iterator gives
    // no fixed order.
    std::sort(files.begin(), files.end());
    return files;
}

// The failure is non-fatal and the path is returned anyway, so callers keep running and report
// every missing file.
fs::path testData(const std::string& relative)
{
    const fs::path path = fs::path(QV_TESTDATA_DIR) / relative;
    if (!fs::exists(path))
        ADD_FAILURE() << "missing test data file " << path;
    return path;
}

// An unknown extension throws std::invalid_argument, which is not a qv::Error, so the suite tests
// report it as a failure rather than as a clean refusal.
Raster decodeByExtension(const fs::path& path)
{
    const std::string ext = lower(path.extension().string());
    const std::string name = path.string();
    const FileHandle file(name);
    Raster picture;
    if (ext == ".bmp")
        DecodeBmp(file, picture);
    else if (ext == ".jpg" || ext == ".jpeg")
        DecodeJpeg(file, picture);
    else if (ext == ".png")
        DecodePng(file, picture);
    else if (ext == ".tif" || ext == ".tiff")
        DecodeTiff(file, picture);
    else if (ext == ".pcx")
        DecodePcx(file, picture);
    else if (ext == ".dcx")
        DecodeDcx(file, picture);
    else if (ext == ".tga")
        DecodeTga(file, picture);
    else if (ext == ".gif")
        DecodeGif(file, picture, kWhite);
    else if (ext == ".ico" || ext == ".cur")
        DecodeIco(file, picture, kWhite);
    else
        throw std::invalid_argument("no decoder for " + name);
    return picture;
}

// mkdtemp replaces the XXXXXX in place in the writable string buffer and creates the folder; if it
// fails, the constructor throws and no object exists.
TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "qvdecode-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    fs::remove_all(path_, ignored);
}

// Replaces any file of the same name; write errors are not reported.
std::string TempDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
{
    const fs::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

// Keeps only the low 8 bits of v.
Bytes& Bytes::u8(unsigned v)
{
    data_.push_back(static_cast<std::uint8_t>(v));
    return *this;
}

// Low byte first, so 0x1234 gives 34 12.
Bytes& Bytes::u16(unsigned v)
{
    return u8(v & 0xFF).u8((v >> 8) & 0xFF);
}

// Low half first, so 0x11223344 gives 44 33 22 11.
Bytes& Bytes::u32(std::uint32_t v)
{
    return u16(v & 0xFFFF).u16(v >> 16);
}

Bytes& Bytes::text(const std::string& s)
{
    data_.insert(data_.end(), s.begin(), s.end());
    return *this;
}

Bytes& Bytes::append(const std::vector<std::uint8_t>& more)
{
    data_.insert(data_.end(), more.begin(), more.end());
    return *this;
}

Bytes& Bytes::fill(std::size_t count, std::uint8_t value)
{
    data_.insert(data_.end(), count, value);
    return *this;
}

// A missing file gives an empty vector.
std::vector<std::uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// For example, 0x11223344 gives 11 22 33 44.
std::vector<std::uint8_t> bigEndian32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

namespace {

// The CRC covers the type and the data but not the length, and the length counts only the data.
// When goodCrc is false, the lowest CRC bit is flipped, so the checksum is wrong by exactly one
// bit.
void putChunk(Bytes& file, const PngChunk& c)
{
    Bytes body;
    body.text(c.type).append(c.data);
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, body.data().data(), static_cast<uInt>(body.size())));
    if (!c.goodCrc)
        crc ^= 1;
    file.append(bigEndian32(static_cast<std::uint32_t>(c.data.size())))
        .append(body.data())
        .append(bigEndian32(crc));
}

}  // namespace

// IHDR's compression and filter method bytes are written as 0. The given chunks follow in order,
// then all scanlines go into a single zlib stream.
std::vector<std::uint8_t> pngFile(const PngLayout& s)
{
    Bytes file;
    file.append({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    Bytes ihdr;
    ihdr.append(bigEndian32(static_cast<std::uint32_t>(s.width)));
    ihdr.append(bigEndian32(static_cast<std::uint32_t>(s.height)));
    ihdr.u8(static_cast<unsigned>(s.depth)).u8(static_cast<unsigned>(s.colorType)).u8(0).u8(0);
    ihdr.u8(static_cast<unsigned>(s.interlace));
    putChunk(file, {"IHDR", ihdr.data()});
    for (const PngChunk& c : s.chunks)
        putChunk(file, c);
    // compressBound gives the worst-case output size; compress then sets size to the real length,
    // and the buffer is cut to it.
    uLongf size = compressBound(static_cast<uLong>(s.scanlines.size()));
    std::vector<std::uint8_t> packed(size);
    compress(packed.data(), &size, s.scanlines.data(), static_cast<uLong>(s.scanlines.size()));
    packed.resize(size);
    putChunk(file, {"IDAT", packed});
    putChunk(file, {"IEND", {}});
    return file.data();
}

// Walks the expected bytes in step with the raster, row by row, so both pictures must have the
// same size. For example, (10,20,30) against (12,20,29) gives differences 2, 0 and 1, so max 2 and
// a total of 3 over three channels.
PixelDifference compare(const Raster& actual, const RgbImage& expected)
{
    PixelDifference d;
    double total = 0;
    const std::uint8_t* e = expected.rgb.data();
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x, e += 3) {
            const Color c = actual.pixel(x, y);
            const int diffs[3] = {std::abs(redOf(c) - e[0]), std::abs(greenOf(c) - e[1]),
                                  std::abs(blueOf(c) - e[2])};
            for (int v : diffs) {
                d.max = std::max(d.max, v);
                total += v;
            }
        }
    }
    const double channels = 3.0 * actual.width() * actual.height();
    d.mean = channels > 0 ? total / channels : 0;
    return d;
}

// The static local runs the probe once per process; the exit status is 0 only when the import
// succeeds.
bool referenceDecoderAvailable()
{
    static const bool available = std::system(
                                      (std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1").c_str()) ==
                                  0;
    return available;
}

// The script writes i.ppm, i.skip and i.note for argument i into a temporary folder, which is
// removed on return. Its stderr is discarded, and a non-zero exit throws std::runtime_error.
std::vector<Expectation> referencePictures(const std::vector<std::string>& arguments)
{
    const TempDir out;
    std::string command = std::string(kPython) + " " +
                          quoted(std::string(QV_SOURCE_DIR) + "/tests/core/decode_reference.py") + " " +
                          quoted(out.path().string());
    for (const std::string& a : arguments)
        command += " " + quoted(a);
    command += " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("decode_reference.py failed");

    std::vector<Expectation> expectations(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const fs::path base = out.path() / std::to_string(i);
        Expectation& e = expectations[i];
        // A .skip file takes priority, and that file's .note is then not read.
        if (fs::exists(base.string() + ".skip")) {
            e.skipped = readText(base.string() + ".skip");
            continue;
        }
        e.picture = readPpm(base.string() + ".ppm");
        if (!e.picture)
            e.skipped = "no expected picture was written";
        if (fs::exists(base.string() + ".note"))
            e.note = readText(base.string() + ".note");
    }
    return expectations;
}

// One entry per pixel, in row-major order, width times height in all.
std::vector<Color> colors(const Raster& picture)
{
    std::vector<Color> out;
    out.reserve(static_cast<std::size_t>(picture.width()) * picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            out.push_back(picture.pixel(x, y));
    return out;
}

}  // namespace qv::decode_test
