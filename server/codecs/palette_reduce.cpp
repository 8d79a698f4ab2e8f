// Palette reduction for GIF output.
//
// Restarting the count from the first pixel after every overflow would scan
// the picture up to 24 times. The table can be carried over instead: masking
// only ever drops bits, so the table that a fresh scan would hold at the point
// of overflow is the current table with its colours masked again, entries that
// become equal merged (counts added, the first one's place kept, which is the
// first-met order), and counting goes on from the pixel that overflowed.
#include "codecs/palette_reduce.h"

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

#include "base/error.h"

namespace qv {

namespace {

constexpr std::size_t kMaxTableColours = 2049;
constexpr std::size_t kPaletteSize = 256;
constexpr Color kFillerGrey = makeColor(128, 128, 128);

// Channel masks; a masked colour is kept as 0x00BBGGRR.
struct ChannelMasks {
    unsigned red = 0xFF;
    unsigned green = 0xFF;
    unsigned blue = 0xFF;

    std::uint32_t combined() const { return red | (green << 8) | (blue << 16); }

    // Drops one more low bit: blue first, then red, then green, and again.
    void dropBit()
    {
        if (red < green)
            green = (green << 1) & 0xFF;
        else if (red > blue)
            red = (red << 1) & 0xFF;
        else
            blue = (blue << 1) & 0xFF;
    }
};

// The colour table: entries in first-met order with their counts, found
// through an open-addressing hash of twice the table's size.
class ColourTable {
public:
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

    ColourTable()
    {
        colours_.reserve(kMaxTableColours);
        counts_.reserve(kMaxTableColours);
        clearSlots();
    }

    // Counts one pixel of the masked colour and returns its entry; returns
    // kNoEntry, counting nothing, when the colour is new and the table full.
    std::uint32_t count(std::uint32_t colour)
    {
        std::uint32_t slot = slotOf(colour);
        while (true) {
            const std::uint32_t key = keys_[slot];
            if (key == colour) {
                ++counts_[entries_[slot]];
                return entries_[slot];
            }
            if (key == kNoEntry)
                break;
            slot = (slot + 1) & kSlotMask;
        }
        if (colours_.size() == kMaxTableColours)
            return kNoEntry;
        const auto entry = static_cast<std::uint32_t>(colours_.size());
        keys_[slot] = colour;
        entries_[slot] = static_cast<std::uint16_t>(entry);
        colours_.push_back(colour);
        counts_.push_back(1);
        return entry;
    }

    // Counts one more pixel of an entry.
    void countAgain(std::uint32_t entry) { ++counts_[entry]; }

    // The entry of a colour that is in the table.
    std::uint32_t entryOf(std::uint32_t colour) const
    {
        std::uint32_t slot = slotOf(colour);
        while (keys_[slot] != colour)
            slot = (slot + 1) & kSlotMask;
        return entries_[slot];
    }

    // Masks every colour again and merges entries that become equal.
    void remask(std::uint32_t mask)
    {
        std::vector<std::uint32_t> colours;
        std::vector<std::uint64_t> counts;
        colours.swap(colours_);
        counts.swap(counts_);
        colours_.reserve(kMaxTableColours);
        counts_.reserve(kMaxTableColours);
        clearSlots();
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const std::uint32_t entry = count(colours[i] & mask);
            counts_[entry] += counts[i] - 1;
        }
    }

    std::size_t size() const { return colours_.size(); }
    std::uint32_t colour(std::size_t entry) const { return colours_[entry]; }
    std::uint64_t countOf(std::size_t entry) const { return counts_[entry]; }

private:
    static constexpr std::uint32_t kSlots = 4096;
    static constexpr std::uint32_t kSlotMask = kSlots - 1;

    static std::uint32_t slotOf(std::uint32_t colour) { return (colour * 0x9E3779B1u) >> 20; }

    void clearSlots() { keys_.fill(kNoEntry); }

    std::vector<std::uint32_t> colours_;
    std::vector<std::uint64_t> counts_;
    std::array<std::uint32_t, kSlots> keys_;
    std::array<std::uint16_t, kSlots> entries_;
};

std::uint32_t pixelColour(const std::uint8_t* p)
{
    return p[2] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[0]) << 16);
}

int squaredDistance(Color a, Color b)
{
    const int dr = redOf(a) - redOf(b);
    const int dg = greenOf(a) - greenOf(b);
    const int db = blueOf(a) - blueOf(b);
    return dr * dr + dg * dg + db * db;
}

// Counts the picture's masked colours in scan order, dropping bits until the
// table holds them all; returns the final mask.
std::uint32_t countColours(const Raster& picture, ColourTable& table)
{
    ChannelMasks masks;
    std::uint32_t mask = masks.combined();
    std::uint32_t lastColour = ColourTable::kNoEntry;
    std::uint32_t lastEntry = 0;
    for (int y = picture.height() - 1; y >= 0; --y) {
        checkDeadline();
        const std::uint8_t* p = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, p += 3) {
            const std::uint32_t raw = pixelColour(p);
            std::uint32_t colour = raw & mask;
            if (colour == lastColour) {
                table.countAgain(lastEntry);
                continue;
            }
            std::uint32_t entry;
            while ((entry = table.count(colour)) == ColourTable::kNoEntry) {
                masks.dropBit();
                mask = masks.combined();
                table.remask(mask);
                colour = raw & mask;
            }
            lastColour = colour;
            lastEntry = entry;
        }
    }
    return mask;
}

}  // namespace

Raster ReduceToPalette(const Raster& picture)
{
    if (picture.format() != PixelFormat::Bgr24)
        throw Error("Raster is not 24 bits per pixel");
    auto table = std::make_unique<ColourTable>();
    const std::uint32_t mask = countColours(picture, *table);

    // The most frequent entries, ties in first-met order, take the palette.
    std::vector<std::uint32_t> byCount(table->size());
    std::iota(byCount.begin(), byCount.end(), 0u);
    std::stable_sort(byCount.begin(), byCount.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return table->countOf(a) > table->countOf(b); });
    const std::size_t chosen = std::min(kPaletteSize, byCount.size());
    std::vector<Color> palette(kPaletteSize, kFillerGrey);
    std::vector<std::uint8_t> indexOfEntry(table->size());
    for (std::size_t i = 0; i < chosen; ++i) {
        palette[i] = table->colour(byCount[i]);
        indexOfEntry[byCount[i]] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = chosen; i < byCount.size(); ++i) {
        const Color colour = table->colour(byCount[i]);
        std::size_t nearest = 0;
        int nearestDistance = squaredDistance(colour, palette[0]);
        for (std::size_t j = 1; j < kPaletteSize && nearestDistance != 0; ++j) {
            const int d = squaredDistance(colour, palette[j]);
            if (d < nearestDistance) {
                nearest = j;
                nearestDistance = d;
            }
        }
        indexOfEntry[byCount[i]] = static_cast<std::uint8_t>(nearest);
    }

    Raster indexes(picture.width(), picture.height(), PixelFormat::Indexed8);
    indexes.palette() = std::move(palette);
    for (int y = 0; y < picture.height(); ++y) {
        checkDeadline();
        const std::uint8_t* p = picture.row(y);
        std::uint8_t* out = indexes.row(y);
        std::uint32_t lastColour = ColourTable::kNoEntry;
        std::uint8_t lastIndex = 0;
        for (int x = 0; x < picture.width(); ++x, p += 3) {
            const std::uint32_t colour = pixelColour(p) & mask;
            if (colour != lastColour) {
                lastColour = colour;
                lastIndex = indexOfEntry[table->entryOf(colour)];
            }
            out[x] = lastIndex;
        }
    }
    return indexes;
}

}  // namespace qv
