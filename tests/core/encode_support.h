// Shared helpers of the encoder tests: pictures drawn from a fixed seed,
// temporary folders, files and outside programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/byte_sink.h"
#include "base/raster.h"

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

// The sizes that catch row padding and interlace edge cases.
struct PictureSize {
    int width;
    int height;
};
extern const PictureSize kAwkwardSizes[5];  // 1x1, 1x7, 7x1, 11x13, 301x301

// A 24-bit picture: a smooth gradient overlaid with flat rectangles and
// scattered noise, all from the seed.
Raster drawnPicture(int width, int height, std::uint32_t seed);

// A 24-bit picture of independent random pixels whose colours come from a
// set of the given size (the set drawn from the seed too).
Raster randomColours(int width, int height, std::size_t colourCount, std::uint32_t seed);

// An indexed picture of random indexes below indexCount with a random table
// of paletteSize entries.
Raster randomIndexed(int width, int height, PixelFormat format, unsigned indexCount, std::size_t paletteSize,
                     std::uint32_t seed);

// Index of pixel x of a 1-, 4- or 8-bit row.
unsigned indexAt(const Raster& picture, int x, int y);

// The bytes of a picture as the encoder writes them into memory.
Bytes encodedBmp(const Raster& picture);
Bytes encodedPng(const Raster& picture);
Bytes encodedGif(const Raster& picture);
Bytes encodedJpeg(const Raster& picture, int quality);

// A sink that accepts a number of bytes and then fails.
class FailingSink final : public ByteSink {
public:
    explicit FailingSink(std::size_t accepted) : accepted_(accepted) {}
    void write(const std::uint8_t* data, std::size_t n) override;
    static constexpr const char* kMessage = "disk full";

private:
    std::size_t accepted_;
};

// A folder that is removed with its contents at the end of its scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes readFile(const std::filesystem::path& path);

// Writes a 24-bit picture as a binary PPM (P6).
void writePpm(const std::filesystem::path& path, const Raster& picture);

// Runs a shell command; returns its exit status.
int runCommand(const std::string& command);

// A python3 with Pillow, or an empty string when there is none.
const std::string& pythonWithPillow();

// Pillow's reading of each file as RGB rows (3 bytes per pixel, no padding);
// an empty result for a file Pillow could not read. Needs pythonWithPillow().
struct PillowImage {
    int width = 0;
    int height = 0;
    Bytes rgb;
};
std::vector<PillowImage> decodeWithPillow(const std::vector<std::filesystem::path>& files);

}  // namespace qv::test
