// Helpers for the decoder tests: files of the public test suites, files the
// tests write themselves, expected pictures from an independent decoder, and
// picture comparison.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/color.h"
#include "base/raster.h"

namespace qv::decode_test {

// The files of QV_TESTDATA_DIR/<format>/<suite>/<kind>/ for every suite, in
// name order; kind is "good", "questionable" or "bad". A missing format
// folder fails the test with its path.
std::vector<std::filesystem::path> suiteFiles(const std::string& format, const std::string& kind);

// The path of a test data file given relative to QV_TESTDATA_DIR; a missing
// file fails the test with its path.
std::filesystem::path testData(const std::string& relative);

// Runs the decoder that the file's extension names (case-insensitive) on a
// fresh picture; GIF and icon files are drawn over white.
Raster decodeByExtension(const std::filesystem::path& path);

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    // Writes a file into the folder and returns its path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

// Little-endian bytes for files built by the tests.
class Bytes {
public:
    Bytes& u8(unsigned v);
    Bytes& u16(unsigned v);
    Bytes& u32(std::uint32_t v);
    Bytes& text(const std::string& s);
    Bytes& append(const std::vector<std::uint8_t>& more);
    Bytes& fill(std::size_t count, std::uint8_t value);
    const std::vector<std::uint8_t>& data() const { return data_; }
    std::size_t size() const { return data_.size(); }
    std::uint8_t& operator[](std::size_t i) { return data_[i]; }

private:
    std::vector<std::uint8_t> data_;
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

// The four bytes of v, most significant first.
std::vector<std::uint8_t> bigEndian32(std::uint32_t v);

// A PNG file built by the tests: IHDR, the chunks given, one IDAT with the
// scanlines deflated, IEND.
struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
    bool goodCrc = true;
};
struct PngLayout {
    int width = 1;
    int height = 1;
    int depth = 8;
    int colorType = 0;
    int interlace = 0;
    // Filtered scanlines, each starting with its filter byte (0: none), for
    // every pass in turn when interlaced.
    std::vector<std::uint8_t> scanlines;
    std::vector<PngChunk> chunks;  // between IHDR and IDAT
};
std::vector<std::uint8_t> pngFile(const PngLayout& layout);

// An 8-bit RGB picture, rows top to bottom.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

struct PixelDifference {
    int max = 0;      // largest difference of one channel
    double mean = 0;  // over every channel of every pixel
};

// Channel differences between a raster of any format and an RGB picture of
// the same size.
PixelDifference compare(const Raster& actual, const RgbImage& expected);

// What the independent decoder expects for one file.
struct Expectation {
    std::optional<RgbImage> picture;
    std::string skipped;  // why there is no picture
    std::string note;     // "blended": approximate, see decode_reference.py
};

// Whether the independent decoder (Pillow under /usr/bin/python3) is present.
bool referenceDecoderAvailable();

// One expectation per argument of tests/core/decode_reference.py
// (FILE[@WxH][=REFERENCE]).
std::vector<Expectation> referencePictures(const std::vector<std::string>& arguments);

// The colour of every pixel as 0x00BBGGRR, rows top to bottom.
std::vector<Color> colors(const Raster& picture);

}  // namespace qv::decode_test
