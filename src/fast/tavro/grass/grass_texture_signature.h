#pragma once

// A small, size-independent fingerprint of a decoded texture, and the "GTS1" records in which the
// signatures of configured grass textures outlive the run.

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

namespace Fast::Tavro {

struct GrassTextureSignature {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // 64 x 64 cells, row-major: normalised high-pass luminance, -127..127.
    std::array<std::int8_t, 4096> detail{};
    // (20th, 80th) percentile pairs of red, green, blue, alpha and luminance.
    std::array<std::uint8_t, 10> percentiles{};
};

// Bytes of one record in the file: tag, key, width, height, detail, percentiles.
inline constexpr std::size_t kGrassTextureSignatureRecordBytes = 4 + 8 + 2 + 2 + 4096 + 10;

// `rgba8` holds width x height texels of 4 bytes, first row first. Short data gives the zeroed record
// with only the size set.
GrassTextureSignature ComputeGrassTextureSignature(std::uint16_t width, std::uint16_t height,
                                                   std::span<const std::uint8_t> rgba8);

// Similarity of two signatures' detail, -1..1: the median of 16 block correlations; exactly -1 when
// the sizes cannot be twins (a side below 16, other aspect ratios, more than a factor 2 apart). The
// result does not depend on the order. Allocates nothing.
float GrassTextureTwinScore(const GrassTextureSignature& a, const GrassTextureSignature& b);

// Appends one record; reports nothing (the stream's state tells).
std::ostream& WriteGrassTextureSignature(std::ostream& stream, std::uint64_t key,
                                         const GrassTextureSignature& signature);

// Records in file order up to the first short read or foreign tag; a damaged tail ends the list
// silently. Each record is read into a fixed-size buffer: nothing in the file sizes an allocation.
std::vector<std::pair<std::uint64_t, GrassTextureSignature>> ReadGrassTextureSignatures(std::istream& stream);

// Where the twin rules read signatures from: in slot order the destructor, `Find` and `Generation`.
class GrassTextureSignatureSource {
public:
    virtual ~GrassTextureSignatureSource() = default;
    // The signature of a texture by key, or null; `persist` keeps it for later runs.
    virtual std::shared_ptr<const GrassTextureSignature> Find(std::uint64_t key, bool persist) = 0;
    // Changes whenever the answers of `Find` may have changed.
    virtual std::uint64_t Generation() const = 0;
};

}  // namespace Fast::Tavro
