// Shared helpers of the encoder tests.
#include "encode_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "codecs/bmp_write.h"
#include "codecs/gif_write.h"
#include "codecs/jpeg_write.h"
#include "codecs/png_write.h"
#include "base/error.h"

namespace qv::test {

// Widths of 1, 7, 11 and 301 give 24-bit rows of 3, 21, 33 and 903 bytes, and none of these is a
// multiple of four. The 1-wide and 1-high entries leave a single column or row.
const PictureSize kAwkwardSizes[5] = {{1, 1}, {1, 7}, {7, 1}, {11, 13}, {301, 301}};

namespace {

// Stores c in a 24-bit row as blue, green and red at bytes 3x to 3x + 2. Nothing is checked, so x
// must lie inside the row.
void setPixel(std::uint8_t* row, int x, Color c)
{
    row[3 * x] = static_cast<std::uint8_t>(blueOf(c));
    row[3 * x + 1] = static_cast<std::uint8_t>(greenOf(c));
    row[3 * x + 2] = static_cast<std::uint8_t>(redOf(c));
}

}  // namespace

Raster drawnPicture(int width, int height, std::uint32_t seed)
{
    // One generator feeds both the rectangles and the noise, so the same size and seed always give
    // the same picture. Width and height must both be positive, since they divide and take moduli
    // below.
    std::mt19937 random(seed);
    Raster picture(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        // Red follows x, green follows y and blue follows x + y. With width 10, column 9 gets red
        // 9 * 255 / 10 = 229, so red and green never reach 255 and blue stays below 127.
        for (int x = 0; x < width; ++x)
            setPixel(row, x, makeColor(x * 255 / width, y * 255 / height, (x + y) * 127 / (width + height)));
    }
    for (int i = 0; i < 12; ++i) {
        const int left = static_cast<int>(random() % width);
        const int top = static_cast<int>(random() % height);
        // Right and bottom are exclusive and fall between left + 1 and width, so each rectangle
        // covers at least one pixel and stays inside. With width 7 and left 6, random() % 1 is 0
        // and right is 7.
        const int right = left + 1 + static_cast<int>(random() % (width - left));
        const int bottom = top + 1 + static_cast<int>(random() % (height - top));
        // Masking to the low 24 bits keeps the colour within the three channels.
        const Color c = random() & 0xFFFFFF;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                setPixel(picture.row(y), x, c);
    }
    // There is one noisy pixel per twenty pixels, plus one. A 1x1 picture still gets one, and
    // 301x301 gets 90601 / 20 + 1 = 4531. The same pixel may be hit more than once.
    const int noisy = width * height / 20 + 1;
    for (int i = 0; i < noisy; ++i)
        setPixel(picture.row(static_cast<int>(random() % height)), static_cast<int>(random() % width),
                 random() & 0xFFFFFF);
    return picture;
}

Raster randomColours(int width, int height, std::size_t colourCount, std::uint32_t seed)
{
    std::mt19937 random(seed);
    // All colours are drawn before any pixel, and a colour can repeat, so the picture may hold
    // fewer distinct colours than colourCount. colourCount must not be zero because of the modulo
    // below.
    std::vector<Color> colours(colourCount);
    for (Color& c : colours)
        c = random() & 0xFFFFFF;
    Raster picture(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (int x = 0; x < width; ++x)
            setPixel(row, x, colours[random() % colourCount]);
    }
    return picture;
}

Raster randomIndexed(int width, int height, PixelFormat format, unsigned indexCount, std::size_t paletteSize,
                     std::uint32_t seed)
{
    std::mt19937 random(seed);
    Raster picture(width, height, format);
    // The table's length comes from paletteSize, not from indexCount, and its colours are drawn
    // before any pixel.
    picture.palette().resize(paletteSize);
    for (Color& c : picture.palette())
        c = random() & 0xFFFFFF;
    const int bits = picture.bitsPerPixel();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        // Every byte random first, so that bits past the last pixel hold
        // garbage that the writers must not carry into the files.
        for (std::size_t i = 0; i < picture.stride(); ++i)
            row[i] = static_cast<std::uint8_t>(random());
        for (int x = 0; x < width; ++x) {
            const unsigned index = random() % indexCount;
            // Pixels are packed from the high bits of each byte downward. With 4 bits, pixel 3
            // starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, mask 0x0F. With 1 bit, pixel 0 takes
            // mask 0x80. The index is not masked, so indexCount must not exceed 1 << bits.
            const int bit = x * bits;
            const int shift = 8 - bits - (bit & 7);
            const unsigned mask = ((1u << bits) - 1) << shift;
            row[bit >> 3] = static_cast<std::uint8_t>((row[bit >> 3] & ~mask) | (index << shift));
        }
    }
    return picture;
}

unsigned indexAt(const Raster& picture, int x, int y)
{
    // Reads back the layout randomIndexed writes. With 1 bit per pixel, pixel 10 sits in byte 1 at
    // shift 8 - 1 - 2 = 5.
    const int bits = picture.bitsPerPixel();
    const int bit = x * bits;
    return (picture.row(y)[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

// Each encodedX helper runs one encoder into a MemorySink and returns what it collected. Any
// exception from the encoder passes through to the test.
Bytes encodedBmp(const Raster& picture)
{
    MemorySink sink;
    EncodeBmp(picture, sink);
    return sink.bytes();
}

Bytes encodedPng(const Raster& picture)
{
    MemorySink sink;
    EncodePng(picture, sink);
    return sink.bytes();
}

Bytes encodedGif(const Raster& picture)
{
    MemorySink sink;
    EncodeGif(picture, sink);
    return sink.bytes();
}

Bytes encodedJpeg(const Raster& picture, int quality)
{
    MemorySink sink;
    EncodeJpeg(picture, quality, sink);
    return sink.bytes();
}

// Each write is taken whole or not at all. With 10 accepted, writes of 4 and 6 pass, then even a
// 1-byte write throws Error with kMessage and nothing more is counted. A write of zero bytes never
// fails.
void FailingSink::write(const std::uint8_t*, std::size_t n)
{
    if (n > accepted_)
        throw Error(kMessage);
    accepted_ -= n;
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so the pattern must live in a writable
    // string, and path_ is set only after mkdtemp succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-encode-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw Error("Cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing. A folder that cannot be removed
    // is left behind without notice.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    // An existing file is truncated. A file that cannot be opened leaves the stream failed as
    // well, so it reaches the same Error as a failed write.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw Error("Cannot write " + path.string());
}

Bytes readFile(const std::filesystem::path& path)
{
    // Nothing is checked here: a missing or unreadable file gives empty Bytes. The extra
    // parentheses keep the first iterator from being parsed as a function declaration.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writePpm(const std::filesystem::path& path, const Raster& picture)
{
    // The header holds P6, then width and height, then a maximum of 255, each ending in a newline.
    // A 2x1 picture gets the header "2 1" followed by 6 pixel bytes.
    const std::string head = "P6\n" + std::to_string(picture.width()) + " " +
                             std::to_string(picture.height()) + "\n255\n";
    Bytes bytes(head.begin(), head.end());
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.row(y);
        for (int x = 0; x < picture.width(); ++x) {
            // Rows are stored blue, green, red, and PPM wants red, green, blue, so each pixel's
            // three bytes are written in reverse order with no row padding.
            bytes.push_back(row[3 * x + 2]);
            bytes.push_back(row[3 * x + 1]);
            bytes.push_back(row[3 * x]);
        }
    }
    writeFile(path, bytes);
}

int runCommand(const std::string& command)
{
    // std::system returns -1 when no shell could be started. A child killed by a signal has no
    // exit status. Both cases become -1.
    const int status = std::system(command.c_str());
    return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

const std::string& pythonWithPillow()
{
    // The lambda runs once, on the first call, and its answer is kept for the rest of the process.
    // A candidate counts when importing PIL exits with 0, and its output is discarded.
    static const std::string found = [] {
        // The distribution's python3 carries Debian's python3-pil even when
        // another python3 comes first on the path.
        for (const char* candidate : {"/usr/bin/python3", "python3"})
            if (runCommand(std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1") == 0)
                return std::string(candidate);
        return std::string();
    }();
    return found;
}

std::vector<PillowImage> decodeWithPillow(const std::vector<std::filesystem::path>& files)
{
    // QV_SOURCE_DIR is joined to the script path as adjacent string literals at compile time. Each
    // file name is wrapped in single quotes for the shell.
    std::string command = pythonWithPillow() + " " QV_SOURCE_DIR "/tests/core/pillow_decode.py";
    for (const auto& file : files)
        command += " '" + file.string() + "'";
    std::vector<PillowImage> images;
    // A pipe that cannot be opened gives an empty vector, the same result as no file read at all.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return images;
    for (const auto& file : files) {
        PillowImage image;
        // The output is read as one width-and-height pair per file, in the order given. The first
        // pair that fails to parse stops the loop, so the result can be shorter than files.
        if (std::fscanf(pipe, "%d %d", &image.width, &image.height) != 2)
            break;
        // A width of zero or less marks a file that was not read, and its rgb stays empty.
        // Otherwise the pixels come from the file's name with .rgb appended.
        if (image.width > 0)
            image.rgb = readFile(file.string() + ".rgb");
        images.push_back(std::move(image));
    }
    // pclose waits for the script to end; its status is not looked at.
    pclose(pipe);
    return images;
}

}  // namespace qv::test
