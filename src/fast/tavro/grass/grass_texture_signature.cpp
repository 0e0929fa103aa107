/*
 * Reduces a texture to a 64 x 64 map of fine brightness detail plus colour percentiles, compares
 * two such maps, and stores them as fixed-size binary records. The detail is a cell average minus
 * its own blur, scaled to the signed byte range, so overall brightness and contrast largely drop
 * out of the comparison. The score correlates the maps block by block and takes the median. Writer
 * and reader must agree on field order and width, since a record carries no lengths.
 */
#include "fast/tavro/grass/grass_texture_signature.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Fast::Tavro {
namespace {

constexpr int kGrid = 64;
constexpr char kTag[4] = {'G', 'T', 'S', '1'};

using Grid = std::array<float, kGrid * kGrid>;

std::uint8_t Luminance(const std::uint8_t* texel) {
    const long value = std::lround(0.2126 * texel[0] + 0.7152 * texel[1] + 0.0722 * texel[2]);
    return static_cast<std::uint8_t>(std::clamp(value, 0l, 255l));
}

// One direction of a five-cell box blur. Indices wrap round the grid as on a tiling texture:
// column 0 averages columns 62, 63, 0, 1 and 2. Adding kGrid first keeps the remainder
// non-negative. `in` and `out` must be different grids, because cells already written would
// otherwise feed later sums.
void Blur(const Grid& in, Grid& out, bool horizontal) {
    for (int r = 0; r < kGrid; ++r) {
        for (int c = 0; c < kGrid; ++c) {
            float sum = 0.0f;
            for (int k = -2; k <= 2; ++k) {
                const int rr = horizontal ? r : (r + k + kGrid) % kGrid;
                const int cc = horizontal ? (c + k + kGrid) % kGrid : c;
                sum += in[rr * kGrid + cc];
            }
            out[r * kGrid + c] = sum / 5.0f;
        }
    }
}

// Returns the lowest value whose running count reaches the threshold. With 10 texels and threshold
// 2, three texels at value 7 and none below give 7. Value 255 needs no test, as it is all that
// remains.
std::uint8_t Percentile(const std::array<std::uint32_t, 256>& histogram, double threshold) {
    std::uint64_t cumulative = 0;
    for (int k = 0; k < 255; ++k) {
        cumulative += histogram[k];
        if (static_cast<double>(cumulative) >= threshold) return static_cast<std::uint8_t>(k);
    }
    return 255;
}

// Writes the low byte first by shifting, so the file does not depend on the machine's byte order.
// Get is its inverse.
template <typename T>
void Put(std::ostream& stream, T value) {
    unsigned char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    stream.write(reinterpret_cast<const char*>(bytes), sizeof(T));
}

template <typename T>
T Get(const unsigned char* bytes) {
    T value = 0;
    // The byte is widened to T before the shift; as an int it could not be moved into the upper
    // half of a 64-bit key.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{bytes[i]} << (8 * i));
    return value;
}

bool ReadExactly(std::istream& stream, unsigned char* into, std::size_t size) {
    stream.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(size));
    return !stream.fail() && !stream.bad() && static_cast<std::size_t>(stream.gcount()) == size;
}

}  // namespace

GrassTextureSignature ComputeGrassTextureSignature(std::uint16_t width, std::uint16_t height,
                                                   std::span<const std::uint8_t> rgba8) {
    GrassTextureSignature signature;
    signature.width = width;
    signature.height = height;
    const std::uint64_t texels = std::uint64_t{width} * height;
    if (texels == 0 || rgba8.size() < texels * 4) return signature;

    Grid grid{};
    for (std::uint32_t r = 0; r < kGrid; ++r) {
        const std::uint32_t y0 = r * height / kGrid;
        // A texture smaller than the grid would give empty cells, so each takes at least one row:
        // at height 16, rows 0 to 3 of the grid all read texel row 0. At height 100, grid row 1
        // covers texel rows 1 and 2.
        const std::uint32_t y1 = std::max((r + 1) * height / kGrid, y0 + 1);
        for (std::uint32_t c = 0; c < kGrid; ++c) {
            const std::uint32_t x0 = c * width / kGrid;
            const std::uint32_t x1 = std::max((c + 1) * width / kGrid, x0 + 1);
            float sum = 0.0f;
            for (std::uint32_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = rgba8.data() + std::size_t{y} * width * 4;
                for (std::uint32_t x = x0; x < x1; ++x) sum += static_cast<float>(Luminance(row + std::size_t{x} * 4));
            }
            grid[r * kGrid + c] = sum / static_cast<float>((x1 - x0) * (y1 - y0));
        }
    }

    Grid blurred = grid;
    Grid scratch{};
    for (int pass = 0; pass < 2; ++pass) {
        // `scratch` holds the half-finished pass, so the result always ends in `blurred` and
        // `scratch` is free for the detail below.
        Blur(blurred, scratch, true);
        Blur(scratch, blurred, false);
    }
    float largest = 0.0f;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        scratch[i] = grid[i] - blurred[i];
        largest = std::max(largest, std::fabs(scratch[i]));
    }
    // Stretches the strongest detail to 127: a peak of 63.5 gives scale 2, and a cell of -30
    // becomes -60. A practically flat texture gets scale 0, which avoids the division and gives
    // all-zero detail.
    const float scale = largest > 0.001f ? 127.0f / largest : 0.0f;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        signature.detail[i] = static_cast<std::int8_t>(std::lroundf(scratch[i] * scale));
    }

    // Counted over the full-size texels rather than the averaged cells, so small bright or dark
    // spots still count. Slot 4 is luminance.
    std::array<std::array<std::uint32_t, 256>, 5> histograms{};
    for (std::uint64_t i = 0; i < texels; ++i) {
        const std::uint8_t* texel = rgba8.data() + i * 4;
        for (int channel = 0; channel < 4; ++channel) ++histograms[channel][texel[channel]];
        ++histograms[4][Luminance(texel)];
    }
    const double t20 = 0.2 * static_cast<double>(texels);
    const double t80 = 0.8 * static_cast<double>(texels);
    for (int channel = 0; channel < 5; ++channel) {
        signature.percentiles[channel * 2] = Percentile(histograms[channel], t20);
        signature.percentiles[channel * 2 + 1] = Percentile(histograms[channel], t80);
    }
    return signature;
}

float GrassTextureTwinScore(const GrassTextureSignature& a, const GrassTextureSignature& b) {
    if (a.width < 16 || a.height < 16 || b.width < 16 || b.height < 16) return -1.0f;
    // Cross-multiplying compares the aspect ratios without rounding: 512 x 256 and 256 x 128 both
    // give 65,536. With the ratios equal, the factor-2 test needs only the widths.
    if (std::uint32_t{a.width} * b.height != std::uint32_t{a.height} * b.width) return -1.0f;
    const std::uint32_t smaller = std::min(a.width, b.width);
    const std::uint32_t larger = std::max(a.width, b.width);
    if (2 * smaller < larger) return -1.0f;

    std::array<float, 16> scores{};
    for (std::size_t block = 0; block < 16; ++block) {
        const std::size_t row0 = (block / 4) * 16;
        const std::size_t col0 = (block % 4) * 16;
        float sumA = 0.0f;
        float sumB = 0.0f;
        for (std::size_t r = row0; r < row0 + 16; ++r) {
            for (std::size_t c = col0; c < col0 + 16; ++c) {
                sumA += static_cast<float>(a.detail[r * 64 + c]);
                sumB += static_cast<float>(b.detail[r * 64 + c]);
            }
        }
        const float ma = sumA * (1.0f / 256.0f);
        const float mb = sumB * (1.0f / 256.0f);
        float saa = 0.0f;
        float sbb = 0.0f;
        float sab = 0.0f;
        for (std::size_t r = row0; r < row0 + 16; ++r) {
            for (std::size_t c = col0; c < col0 + 16; ++c) {
                const float da = static_cast<float>(a.detail[r * 64 + c]) - ma;
                const float db = static_cast<float>(b.detail[r * 64 + c]) - mb;
                saa += da * da;
                sbb += db * db;
                sab += da * db;
            }
        }
        // Correlation of the block with both means removed. A block that is nearly flat in either
        // texture counts as 0, since its quotient would be noise or a division by zero.
        scores[block] = saa > 1.0f && sbb > 1.0f ? sab / std::sqrt(saa * sbb) : 0.0f;
    }
    std::sort(scores.begin(), scores.end());
    // The median of 16 values is the mean of the eighth and ninth. Five blocks that differ
    // completely cannot pull down eleven that score 0.95.
    return (scores[7] + scores[8]) * 0.5f;
}

std::ostream& WriteGrassTextureSignature(std::ostream& stream, std::uint64_t key,
                                         const GrassTextureSignature& signature) {
    stream.write(kTag, sizeof(kTag));
    Put(stream, key);
    Put(stream, signature.width);
    Put(stream, signature.height);
    stream.write(reinterpret_cast<const char*>(signature.detail.data()), signature.detail.size());
    stream.write(reinterpret_cast<const char*>(signature.percentiles.data()), signature.percentiles.size());
    return stream;
}

// The normal end of the file also leaves through the failed tag read, so the stream comes back
// with its error flags set and needs clear() before further use. A record is added only once all
// its fields have arrived.
std::vector<std::pair<std::uint64_t, GrassTextureSignature>> ReadGrassTextureSignatures(std::istream& stream) {
    std::vector<std::pair<std::uint64_t, GrassTextureSignature>> records;
    for (;;) {
        GrassTextureSignature signature;
        unsigned char tag[4];
        if (!ReadExactly(stream, tag, sizeof(tag)) || std::memcmp(tag, kTag, sizeof(tag)) != 0) break;
        unsigned char key[8];
        unsigned char width[2];
        unsigned char height[2];
        if (!ReadExactly(stream, key, sizeof(key)) || !ReadExactly(stream, width, sizeof(width)) ||
            !ReadExactly(stream, height, sizeof(height)) ||
            !ReadExactly(stream, reinterpret_cast<unsigned char*>(signature.detail.data()), signature.detail.size()) ||
            !ReadExactly(stream, signature.percentiles.data(), signature.percentiles.size())) {
            break;
        }
        signature.width = Get<std::uint16_t>(width);
        signature.height = Get<std::uint16_t>(height);
        records.emplace_back(Get<std::uint64_t>(key), signature);
    }
    return records;
}

}  // namespace Fast::Tavro
