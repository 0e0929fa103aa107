#pragma once

// The process-wide store of decoded RGBA8 textures that grass rules name: single-channel masks,
// a coarse colour grid, an average colour, previews, and texture signatures that outlive the run in
// "grass_texture_signatures.bin". Sources are bounded by their decoded bytes: past the budget the
// least recently observed or read sources leave, except those a pin holds (a placement build that
// is queued or running needs its sources); derived products are built once, on first request, and
// handed out as shared pointers to const.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fast/tavro/grass/grass_texture_signature.h"
#include "fast/tavro/grass/grass_texture_wrap.h"
#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

// One channel of a texture, one byte per texel in texel order.
struct GrassScalarMask {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    GrassSampleChannel channel = GrassSampleChannel::Luminance;
    std::vector<std::uint8_t> values;
};

// 4 x 4 cells, row-major (rows follow the texture's rows), R, G, B on the 0..255 scale.
struct GrassTextureColorGrid {
    std::array<std::array<float, 3>, 16> cells{};
};

// The two nearest grid cells of a texture coordinate.
struct GrassTextureGridSample {
    std::array<std::int32_t, 2> nearestPoint{};  // grid column and row before wrapping
    std::array<std::int32_t, 2> secondPoint{};
    std::uint32_t nearestCell = 0;
    std::uint32_t secondCell = 0;
    float weight = 0.0f;  // share of the second cell
    bool valid = false;
};

// Wrap-aware reads of one texture's colour grid; cheap to copy.
class GrassTextureColorSource {
public:
    GrassTextureColorSource() = default;
    explicit GrassTextureColorSource(std::shared_ptr<const GrassTextureColorGrid> grid) : grid_(std::move(grid)) {}

    bool Empty() const { return grid_ == nullptr; }
    // 0 when empty, otherwise a hash of the cells that is never 0.
    std::uint64_t ContentVersion() const;
    // Bytes R, G, B, 255 in memory order; 0 when empty or for an invalid sample.
    std::uint32_t SamplePacked(float u, float v, GrassTextureWrap wrapU, GrassTextureWrap wrapV) const;
    std::uint32_t SamplePacked(const GrassTextureGridSample& sample) const;

private:
    std::shared_ptr<const GrassTextureColorGrid> grid_;
};

GrassTextureGridSample ResolveGrassTextureGridSample(float u, float v, GrassTextureWrap wrapU, GrassTextureWrap wrapV);
// The unwrapped texture coordinate of a grid cell centre near the sampled coordinate `uv`.
std::array<float, 2> UnwrapGrassTextureGridPoint(std::array<std::int32_t, 2> point, std::array<float, 2> uv,
                                                 GrassTextureWrap wrapU, GrassTextureWrap wrapV);

// A decoded texture as the settings pages show it: RGBA8, row-major; empty while not decoded.
struct GrassTexturePreview {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> rgba8;
};

// FNV-1a 64 (standard basis) over the texels, XOR (width << 32), XOR (height << 48).
std::uint64_t GrassDecodedContentKey(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> rgba8);

class GrassTextureSourceCache;

// Keeps its sources from eviction for as long as it lives; a key not observed yet is held once it is.
class GrassTextureSourcePin {
public:
    GrassTextureSourcePin(const GrassTextureSourcePin&) = delete;
    GrassTextureSourcePin& operator=(const GrassTextureSourcePin&) = delete;
    ~GrassTextureSourcePin();

private:
    friend class GrassTextureSourceCache;
    GrassTextureSourcePin(GrassTextureSourceCache& cache, std::vector<std::uint64_t> keys)
        : cache_(cache), keys_(std::move(keys)) {}

    GrassTextureSourceCache& cache_;
    std::vector<std::uint64_t> keys_;
};

class GrassTextureSourceCache : public GrassTextureSignatureSource {
public:
    struct Source {
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::shared_ptr<const std::vector<std::uint8_t>> rgba8;
        std::array<std::shared_ptr<const GrassScalarMask>, 5> masks{};
        std::optional<std::array<float, 3>> averageColor;
        bool averageComputed = false;
        std::shared_ptr<const GrassTextureColorGrid> colorGrid;
        std::uint64_t decodedHash = 0;
        bool decodedHashValid = false;
        std::shared_ptr<const GrassTextureSignature> signature;
        std::uint64_t lastObserved = 0;
        std::uint64_t lastUsed = 0;  // observation or read, for eviction
    };
    struct DecodedAlias {
        std::uint64_t key = 0;
        std::uint64_t stamp = 0;
    };

    static GrassTextureSourceCache& Instance();

    GrassTextureSourceCache(const GrassTextureSourceCache&) = delete;
    GrassTextureSourceCache& operator=(const GrassTextureSourceCache&) = delete;

    // `rgba8` holds width x height texels. Key 0, a side above 65,535 or a wrong byte count is
    // ignored. A known key keeps its first bytes; different later content only becomes an alias.
    void ObserveDecoded(std::uint64_t key, std::uint32_t width, std::uint32_t height,
                        std::span<const std::uint8_t> rgba8);
    // The key under which content with this hash was last observed, or the hash itself.
    std::uint64_t ResolveObservedHash(std::uint64_t hash, std::uint16_t width, std::uint16_t height) const;
    bool Contains(std::uint64_t key) const;
    std::shared_ptr<const GrassTextureSignature> Find(std::uint64_t key, bool persist) override;
    std::uint64_t Generation() const override;
    // Null for a channel above Luminance or an unknown key.
    std::shared_ptr<const GrassScalarMask> AcquireMaskShared(std::uint64_t key, GrassSampleChannel channel) const;
    GrassScalarMask AcquireMask(std::uint64_t key, GrassSampleChannel channel) const;
    GrassTexturePreview AcquirePreview(std::uint64_t key) const;
    GrassTextureColorSource AcquireColorSource(std::uint64_t key) const;
    // Alpha-weighted mean colour on 0..1.
    std::optional<std::array<float, 3>> AcquireAverageColor(std::uint64_t key) const;
    // Loads the signature file at `path` (a damaged tail is cut off the file) and appends to it later.
    void SetSignatureStore(std::filesystem::path path);
    std::filesystem::path SignatureStore() const;
    // Drops every source; persisted signatures stay.
    void Clear();
    // Holds the non-zero keys until the pin is gone; past the budget then, unpinned sources leave again.
    std::shared_ptr<const GrassTextureSourcePin> Pin(std::span<const std::uint64_t> keys);
    // Decoded bytes kept before the least recently used unpinned sources are dropped (the newest one
    // always stays), so the resident bytes exceed the budget only by pinned sources.
    static constexpr std::uint64_t kDefaultByteBudget = 256ull << 20;
    void SetByteBudget(std::uint64_t bytes);
    std::uint64_t ResidentBytes() const;
    void RecordDecodedAlias(std::uint64_t decodedKey, std::uint64_t key, std::uint64_t stamp) const;

private:
    friend class GrassTextureSourcePin;
    GrassTextureSourceCache() = default;

    void Unpin(std::span<const std::uint64_t> keys);
    void RecordAliasLocked(std::uint64_t decodedKey, std::uint64_t key, std::uint64_t stamp) const;
    std::uint64_t DecodedHashLocked(Source& source) const;
    bool AppendSignatureLocked(std::uint64_t key, const GrassTextureSignature& signature);
    std::unordered_map<std::uint64_t, Source>::iterator FindLocked(std::uint64_t key) const;
    void EvictLocked(std::uint64_t keep);

    mutable std::mutex mutex_;
    // Derived products and the alias index are built by const readers.
    mutable std::unordered_map<std::uint64_t, Source> sources_;
    mutable std::unordered_map<std::uint64_t, DecodedAlias> aliases_;
    mutable std::uint64_t observationClock_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t byteBudget_ = kDefaultByteBudget;
    std::uint64_t residentBytes_ = 0;
    std::uint64_t newestKey_ = 0;
    // Pin counts by key; they belong to the holders, so Clear keeps them.
    std::unordered_map<std::uint64_t, std::uint32_t> pins_;
    std::filesystem::path signatureStorePath_;
    std::unordered_map<std::uint64_t, std::shared_ptr<const GrassTextureSignature>> persistedSignatures_;
    mutable std::unordered_set<std::uint32_t> indexedSizes_;
};

}  // namespace Fast::Tavro
