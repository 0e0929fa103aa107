/*
 * Keeps decoded RGBA textures in memory by key and derives masks, colour grids, averages and
 * signatures from them on first request. ObserveDecoded brings textures in; the Acquire methods
 * and Find look them up and refresh their last use, which decides who leaves when the byte budget
 * is exceeded, unless a pin holds them. Aliases lead from a content hash back to the key that last
 * showed that content. One mutex guards all of this state, and the methods ending in Locked expect
 * it to be held. Signatures can also go to a file and then outlast their texture.
 */
#include "fast/tavro/grass/grass_texture_source_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "fast/tavro/diagnostics/texture_preview_artifact.h"
#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_lerp.h"
#include "platform/durable_replace.h"

namespace Fast::Tavro {
namespace {

constexpr std::uint32_t SizeKey(std::uint16_t width, std::uint16_t height) {
    return (std::uint32_t{width} << 16) | height;
}

// Mixes the size into the upper half of the hash, so equal bytes shaped 4 x 2 and 2 x 4 get
// different keys. Alias entries and alias lookups must both go through this form.
constexpr std::uint64_t SizedKey(std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    return hash ^ (std::uint64_t{width} << 32) ^ (std::uint64_t{height} << 48);
}

// sum(w * rgb) / sum(w) with w = alpha / 255, or the plain mean when the texels are all transparent.
struct ColorSum {
    double weighted[3] = {0.0, 0.0, 0.0};
    double plain[3] = {0.0, 0.0, 0.0};
    double weight = 0.0;
    std::uint64_t count = 0;

    void Add(const std::uint8_t* texel) {
        const double w = texel[3] / 255.0;
        for (int c = 0; c < 3; ++c) {
            weighted[c] += w * texel[c];
            plain[c] += texel[c];
        }
        weight += w;
        ++count;
    }
    // The weighting keeps colour hidden in transparent texels out of the mean: an opaque (200,0,0)
    // beside a fully transparent (0,200,0) gives (200,0,0). Without any texels the result is
    // black.
    std::array<double, 3> Mean(double threshold) const {
        std::array<double, 3> out{};
        for (int c = 0; c < 3; ++c) {
            out[c] = weight > threshold ? weighted[c] / weight
                                        : count == 0 ? 0.0 : plain[c] / static_cast<double>(count);
        }
        return out;
    }
};

// Folds a grid index that may lie outside 0..3 back onto a cell. Repeat maps -1 to 3 and 4 to 0;
// Mirror has period 8 and maps -1 to 0 and 4 to 3; other modes clamp. The doubled remainder is
// needed because % keeps the sign of a negative index.
std::int32_t WrapGridIndex(std::int32_t x, GrassTextureWrap wrap) {
    if (wrap != GrassTextureWrap::Repeat && wrap != GrassTextureWrap::Mirror) return std::clamp(x, 0, 3);
    const std::int32_t t = wrap == GrassTextureWrap::Repeat ? 4 : 8;
    const std::int32_t m = ((x % t) + t) % t;
    return m < 4 ? m : t - 1 - m;
}

// Turns a grid index into the texture coordinate of its cell centre, in the tile that contains
// `uv`. Under Repeat, index 1 at uv 2.3 gives 0.375 + 2 = 2.375, and index -1 gives 1.875 in the
// tile before. Under Mirror, odd tiles run backwards: index 3 at uv 1.2 gives 0.125 + 1 = 1.125.
float UnwrapAxis(std::int32_t g, float uv, GrassTextureWrap wrap) {
    const float c = (static_cast<float>(g) + 0.5f) * 0.25f;
    const float f = std::floor(uv);
    switch (wrap) {
        case GrassTextureWrap::Repeat: return c + f;
        case GrassTextureWrap::Mirror: return (std::fmod(std::fabs(f), 2.0f) >= 1.0f ? 1.0f - c : c) + f;
        default: return c;
    }
}

std::uint8_t PackChannel(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lroundf(value), 0l, 255l));
}

}  // namespace

std::uint64_t GrassDecodedContentKey(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> rgba8) {
    return SizedKey(GrassFnv1a64(kGrassFnvStandardBasis, rgba8), width, height);
}

// Depends only on the grid's values, so two keys with equal grids share a version. 0 is reserved
// for a source without a grid, which is why a digest of 0 is reported as 1.
std::uint64_t GrassTextureColorSource::ContentVersion() const {
    if (!grid_) return 0;
    GrassFnvHasher hash(kGrassFnvStandardBasis);
    for (const auto& cell : grid_->cells) {
        for (const float value : cell) hash.Value(value);
    }
    return hash.Digest() == 0 ? 1 : hash.Digest();
}

std::uint32_t GrassTextureColorSource::SamplePacked(const GrassTextureGridSample& sample) const {
    if (!grid_ || !sample.valid || sample.nearestCell > 15 || sample.secondCell > 15) return 0;
    const auto& first = grid_->cells[sample.nearestCell];
    const auto& second = grid_->cells[sample.secondCell];
    // Alpha is set on every successful sample, so even black differs from the 0 that means no
    // colour. Red sits in the lowest byte: (200,100,50) packs to 0xFF3264C8.
    std::uint32_t packed = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        packed |= std::uint32_t{PackChannel(GrassLerp(first[c], second[c], sample.weight))} << (8 * c);
    }
    return packed;
}

std::uint32_t GrassTextureColorSource::SamplePacked(float u, float v, GrassTextureWrap wrapU,
                                                   GrassTextureWrap wrapV) const {
    return SamplePacked(ResolveGrassTextureGridSample(u, v, wrapU, wrapV));
}

// Picks the two cell centres closest to a coordinate and a blend weight between them. The result
// depends only on the coordinates and wrap modes, not on a texture, so one sample can be applied
// to several colour sources. Non-finite input returns the sample as constructed, without setting
// `valid`.
GrassTextureGridSample ResolveGrassTextureGridSample(float u, float v, GrassTextureWrap wrapU, GrassTextureWrap wrapV) {
    GrassTextureGridSample sample;
    if (!std::isfinite(u) || !std::isfinite(v)) return sample;
    // Shifts the coordinate so that cell centres fall on whole numbers: a wrapped 0.375 becomes
    // 1.0, the centre of column 1.
    const float px = 4.0f * WrapGrassTextureCoordinate(u, wrapU) - 0.5f;
    const float py = 4.0f * WrapGrassTextureCoordinate(v, wrapV) - 0.5f;
    auto x0 = static_cast<std::int32_t>(std::floor(px));
    auto y0 = static_cast<std::int32_t>(std::floor(py));
    // Keeps both columns of the 2 x 2 neighbourhood inside the grid. Repeat is left alone because
    // its neighbour may lie across the seam: a wrapped 0.05 gives -0.3 and starts at column -1,
    // which is cell 3.
    if (wrapU != GrassTextureWrap::Repeat) x0 = std::clamp(x0, 0, 2);
    if (wrapV != GrassTextureWrap::Repeat) y0 = std::clamp(y0, 0, 2);

    struct Candidate {
        std::array<std::int32_t, 2> point;
        float distance;
        std::uint32_t cell;
    };
    std::array<Candidate, 4> candidates{};
    for (std::int32_t k = 0; k < 4; ++k) {
        const std::int32_t x = x0 + (k & 1);
        const std::int32_t y = y0 + (k >> 1);
        const float dx = px - static_cast<float>(x);
        const float dy = py - static_cast<float>(y);
        const auto cell = static_cast<std::uint32_t>(WrapGridIndex(x, wrapU) + 4 * WrapGridIndex(y, wrapV));
        candidates[k] = {{x, y}, dx * dx + dy * dy, cell};
    }
    // Equal distances are settled by cell number, so points halfway between centres do not depend
    // on how std::sort orders ties.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.cell < b.cell;
    });
    const float d0 = std::sqrt(candidates[0].distance);
    const float d1 = std::sqrt(candidates[1].distance);
    // The points stay unfolded, -1 or 4 included, because UnwrapGrassTextureGridPoint needs to
    // know on which side of the seam they lie. The cell numbers are already folded.
    sample.nearestPoint = candidates[0].point;
    sample.secondPoint = candidates[1].point;
    sample.nearestCell = candidates[0].cell;
    sample.secondCell = candidates[1].cell;
    // Share of the second cell, from 0 on a centre to 0.5 halfway between two. Distances 0.25 and
    // 0.75 give 0.25.
    sample.weight = d0 != 0.0f ? d0 / (d0 + d1) : 0.0f;
    sample.valid = true;
    return sample;
}

std::array<float, 2> UnwrapGrassTextureGridPoint(std::array<std::int32_t, 2> point, std::array<float, 2> uv,
                                                 GrassTextureWrap wrapU, GrassTextureWrap wrapV) {
    return {UnwrapAxis(point[0], uv[0], wrapU), UnwrapAxis(point[1], uv[1], wrapV)};
}

GrassTextureSourceCache& GrassTextureSourceCache::Instance() {
    static GrassTextureSourceCache cache;
    return cache;
}

// Points a content key at the texture key that showed it most recently. An older stamp never
// replaces a newer one, so reports may arrive out of order.
void GrassTextureSourceCache::RecordAliasLocked(std::uint64_t decodedKey, std::uint64_t key,
                                                std::uint64_t stamp) const {
    DecodedAlias& alias = aliases_[decodedKey];  // a new alias starts at stamp 0
    if (stamp >= alias.stamp) alias = {key, stamp};
}

// `decodedKey` must have the form GrassDecodedContentKey produces, size included, or
// ResolveObservedHash will not find it.
void GrassTextureSourceCache::RecordDecodedAlias(std::uint64_t decodedKey, std::uint64_t key,
                                                 std::uint64_t stamp) const {
    const std::lock_guard lock(mutex_);
    RecordAliasLocked(decodedKey, key, stamp);
}

// Hashes the whole texture once and keeps the result, which stays right because a source's bytes
// are not changed after insertion. The separate flag is needed since 0 can be a real hash.
std::uint64_t GrassTextureSourceCache::DecodedHashLocked(Source& source) const {
    if (!source.decodedHashValid) {
        source.decodedHash = GrassDecodedContentKey(source.width, source.height, *source.rgba8);
        source.decodedHashValid = true;
    }
    return source.decodedHash;
}

// Takes a private copy of a texture the first time its key is seen; later calls only update stamps
// and aliases. Key 0, sides above 65,535 and data that does not match the size exactly are
// ignored.
void GrassTextureSourceCache::ObserveDecoded(std::uint64_t key, std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba8) {
    if (key == 0 || width > 0xFFFF || height > 0xFFFF) return;
    if (rgba8.size() != std::size_t{width} * height * 4) return;
    const auto w = static_cast<std::uint16_t>(width);
    const auto h = static_cast<std::uint16_t>(height);

    const std::lock_guard lock(mutex_);
    auto [entry, added] = sources_.try_emplace(key);
    Source& source = entry->second;
    if (added) {
        source.width = w;
        source.height = h;
        source.rgba8 = std::make_shared<const std::vector<std::uint8_t>>(rgba8.begin(), rgba8.end());
        residentBytes_ += rgba8.size();
        newestKey_ = key;
        ++generation_;
    }
    const std::uint64_t stamp = ++observationClock_;
    source.lastUsed = stamp;
    // The empty test keeps memcmp away from the possibly null pointers of zero-sized textures.
    const bool same = added || (source.width == w && source.height == h &&
                                (rgba8.empty() || std::memcmp(source.rgba8->data(), rgba8.data(), rgba8.size()) == 0));
    if (!same) {
        // The key keeps its first bytes; the new content only learns which key showed it.
        RecordAliasLocked(GrassDecodedContentKey(w, h, rgba8), key, stamp);
    } else {
        source.lastObserved = stamp;
        // Sizes that nobody has looked up yet skip the hashing; ResolveObservedHash catches up on
        // them from `lastObserved`. Differing content above cannot wait for that, because its
        // bytes are not kept.
        if (indexedSizes_.contains(SizeKey(w, h))) RecordAliasLocked(DecodedHashLocked(source), key, stamp);
    }
    ExportTexturePreviewArtifact(key, w, h, rgba8);
    if (added) EvictLocked(key);
}

// Every successful lookup counts as a use and moves the texture to the back of the eviction order.
// Contains searches the map directly and so leaves that order alone.
std::unordered_map<std::uint64_t, GrassTextureSourceCache::Source>::iterator GrassTextureSourceCache::FindLocked(
    std::uint64_t key) const {
    const auto entry = sources_.find(key);
    if (entry != sources_.end()) entry->second.lastUsed = ++observationClock_;
    return entry;
}

// Drops the least recently used textures until the total fits the budget. With budget 100 and
// sizes 60, 50 and 40 from oldest to newest, dropping the first leaves 90 and ends the loop.
// `keep` and pinned keys are passed over, so the total can stay above the budget. Masks and grids
// already handed out live on through their shared pointers.
void GrassTextureSourceCache::EvictLocked(std::uint64_t keep) {
    // A session streams far more textures than its rooms show at once; keep the ones in use.
    if (residentBytes_ <= byteBudget_) return;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> order;  // (lastUsed, key)
    order.reserve(sources_.size());
    for (const auto& [key, source] : sources_) {
        if (key != keep && !pins_.contains(key)) order.emplace_back(source.lastUsed, key);
    }
    std::sort(order.begin(), order.end());
    std::unordered_set<std::uint64_t> dropped;
    for (const auto& [stamp, key] : order) {
        if (residentBytes_ <= byteBudget_) break;
        const auto entry = sources_.find(key);
        residentBytes_ -= entry->second.rgba8->size();
        sources_.erase(entry);
        dropped.insert(key);
    }
    if (dropped.empty()) return;
    // Otherwise ResolveObservedHash would keep answering with keys whose texture is gone. One
    // sweep after the loop covers all dropped keys.
    std::erase_if(aliases_, [&](const auto& alias) { return dropped.contains(alias.second.key); });
    ++generation_;
}

// The counts taken by Pin are given back when the last owner lets go, so the cache must outlive
// its pins.
GrassTextureSourcePin::~GrassTextureSourcePin() { cache_.Unpin(keys_); }

// Counts holders per key, so overlapping pins are independent and a key listed twice is counted
// and released twice. A key need not be loaded yet: the count protects the texture once it
// arrives. Zero keys are left out.
std::shared_ptr<const GrassTextureSourcePin> GrassTextureSourceCache::Pin(std::span<const std::uint64_t> keys) {
    std::vector<std::uint64_t> held;
    for (const std::uint64_t key : keys) {
        if (key != 0) held.push_back(key);
    }
    {
        const std::lock_guard lock(mutex_);
        for (const std::uint64_t key : held) ++pins_[key];
    }
    return std::shared_ptr<const GrassTextureSourcePin>(new GrassTextureSourcePin(*this, std::move(held)));
}

void GrassTextureSourceCache::Unpin(std::span<const std::uint64_t> keys) {
    const std::lock_guard lock(mutex_);
    for (const std::uint64_t key : keys) {
        const auto pin = pins_.find(key);
        // Entries are erased at zero because EvictLocked treats mere presence in `pins_` as held.
        if (pin != pins_.end() && --pin->second == 0) pins_.erase(pin);
    }
    // Sources that stayed only because they were held leave now.
    EvictLocked(newestKey_);
}

// Evicts nothing by itself; a lower budget takes effect when the next new texture arrives or a pin
// is released.
void GrassTextureSourceCache::SetByteBudget(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    byteBudget_ = bytes;
}

std::uint64_t GrassTextureSourceCache::ResidentBytes() const {
    const std::lock_guard lock(mutex_);
    return residentBytes_;
}

// Translates a content hash, without the size mixed in, to the key that last showed those bytes;
// an unknown hash comes back unchanged. The first query for a size hashes all resident textures of
// that size, and from then on ObserveDecoded keeps the index current.
std::uint64_t GrassTextureSourceCache::ResolveObservedHash(std::uint64_t hash, std::uint16_t width,
                                                           std::uint16_t height) const {
    const std::lock_guard lock(mutex_);
    const std::uint32_t size = SizeKey(width, height);
    if (!indexedSizes_.contains(size)) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> order;  // (lastObserved, key)
        for (const auto& [key, source] : sources_) {
            if (source.width == width && source.height == height) order.emplace_back(source.lastObserved, key);
        }
        // Oldest first, so among keys with identical bytes the latest wins: seen at stamps 5 and
        // 9, the one at 9 is returned.
        std::sort(order.begin(), order.end());
        for (const auto& [stamp, key] : order) RecordAliasLocked(DecodedHashLocked(sources_.at(key)), key, stamp);
        indexedSizes_.insert(size);
    }
    const auto alias = aliases_.find(SizedKey(hash, width, height));
    return alias == aliases_.end() ? hash : alias->second.key;
}

bool GrassTextureSourceCache::Contains(std::uint64_t key) const {
    const std::lock_guard lock(mutex_);
    return sources_.contains(key);
}

// Opens the file anew for each record and creates it if absent. The flush comes before the state
// check, so a write that fails while leaving the buffer is reported too.
bool GrassTextureSourceCache::AppendSignatureLocked(std::uint64_t key, const GrassTextureSignature& signature) {
    std::ofstream out(signatureStorePath_, std::ios::binary | std::ios::app);
    if (!out) return false;
    WriteGrassTextureSignature(out, key, signature);
    out.flush();
    return static_cast<bool>(out);
}

// A resident texture answers first, computing its signature once; after eviction or in a later
// run, the persisted copy answers. A key known to neither gives null.
std::shared_ptr<const GrassTextureSignature> GrassTextureSourceCache::Find(std::uint64_t key, bool persist) {
    const std::lock_guard lock(mutex_);
    const auto entry = FindLocked(key);
    if (entry != sources_.end()) {
        Source& source = entry->second;
        if (!source.signature) {
            source.signature = std::make_shared<const GrassTextureSignature>(
                ComputeGrassTextureSignature(source.width, source.height, *source.rgba8));
        }
        // The emplace succeeds only for a key not yet persisted, which limits the file to one
        // record per key even when Find is called repeatedly.
        if (persist && !signatureStorePath_.empty() && persistedSignatures_.emplace(key, source.signature).second) {
            // A record that did not reach the file is forgotten, so a later Find writes it again.
            if (!AppendSignatureLocked(key, *source.signature)) persistedSignatures_.erase(key);
        }
        return source.signature;
    }
    const auto persisted = persistedSignatures_.find(key);
    return persisted == persistedSignatures_.end() ? nullptr : persisted->second;
}

std::uint64_t GrassTextureSourceCache::Generation() const {
    const std::lock_guard lock(mutex_);
    return generation_;
}

// Channels 0 to 3 copy one byte of each texel and 4 computes luminance; higher values return null,
// as does an unknown key. The mask is built once per texture and channel, and callers may keep it
// after the texture is evicted.
std::shared_ptr<const GrassScalarMask> GrassTextureSourceCache::AcquireMaskShared(std::uint64_t key,
                                                                                  GrassSampleChannel channel) const {
    const auto index = static_cast<std::uint8_t>(channel);
    if (index > 4) return nullptr;
    const std::lock_guard lock(mutex_);
    const auto entry = FindLocked(key);
    if (entry == sources_.end()) return nullptr;
    Source& source = entry->second;
    if (!source.masks[index]) {
        auto mask = std::make_shared<GrassScalarMask>();
        mask->width = source.width;
        mask->height = source.height;
        mask->channel = channel;
        const std::vector<std::uint8_t>& texels = *source.rgba8;
        mask->values.resize(texels.size() / 4);
        for (std::size_t i = 0; i < mask->values.size(); ++i) {
            const std::uint8_t* texel = texels.data() + i * 4;
            if (index < 4) {
                mask->values[i] = texel[index];
            } else {
                const long value = std::lround(0.2126 * texel[0] + 0.7152 * texel[1] + 0.0722 * texel[2]);
                mask->values[i] = static_cast<std::uint8_t>(std::clamp(value, 0l, 255l));
            }
        }
        source.masks[index] = std::move(mask);
    }
    return source.masks[index];
}

// Returns a copy of its own, or an empty mask on failure. AcquireMaskShared avoids copying the
// values.
GrassScalarMask GrassTextureSourceCache::AcquireMask(std::uint64_t key, GrassSampleChannel channel) const {
    const std::shared_ptr<const GrassScalarMask> mask = AcquireMaskShared(key, channel);
    return mask ? *mask : GrassScalarMask{};
}

GrassTexturePreview GrassTextureSourceCache::AcquirePreview(std::uint64_t key) const {
    const std::lock_guard lock(mutex_);
    const auto entry = FindLocked(key);
    if (entry == sources_.end()) return {};
    return {entry->second.width, entry->second.height, *entry->second.rgba8};
}

GrassTextureColorSource GrassTextureSourceCache::AcquireColorSource(std::uint64_t key) const {
    const std::lock_guard lock(mutex_);
    const auto entry = FindLocked(key);
    // A zero side must stop here, since the cell bounds below always cover at least one texel and
    // would read past empty data.
    if (entry == sources_.end() || entry->second.width == 0 || entry->second.height == 0) return {};
    Source& source = entry->second;
    if (!source.colorGrid) {
        auto grid = std::make_shared<GrassTextureColorGrid>();
        const std::uint32_t width = source.width;
        const std::uint32_t height = source.height;
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t y0 = (i * height) >> 2;
            // Splits the height into four bands without gaps: 10 rows give 0-1, 2-4, 5-6 and 7-9.
            // With only 2 rows, each row serves two bands.
            const std::uint32_t y1 = std::max(((i + 1) * height) >> 2, y0 + 1);
            for (std::uint32_t j = 0; j < 4; ++j) {
                const std::uint32_t x0 = (j * width) >> 2;
                const std::uint32_t x1 = std::max(((j + 1) * width) >> 2, x0 + 1);
                ColorSum sum;
                for (std::uint32_t y = y0; y < y1; ++y) {
                    for (std::uint32_t x = x0; x < x1; ++x) sum.Add(source.rgba8->data() + (std::size_t{y} * width + x) * 4);
                }
                const std::array<double, 3> mean = sum.Mean(0.0);
                for (int c = 0; c < 3; ++c) grid->cells[i * 4 + j][c] = static_cast<float>(mean[c]);
            }
        }
        source.colorGrid = std::move(grid);
    }
    return GrassTextureColorSource(source.colorGrid);
}

// Mean colour of the whole texture scaled to 0..1, whereas the cells of the colour grid stay in
// 0..255. Computed once per texture; an unknown or empty one gives nullopt.
std::optional<std::array<float, 3>> GrassTextureSourceCache::AcquireAverageColor(std::uint64_t key) const {
    const std::lock_guard lock(mutex_);
    const auto entry = FindLocked(key);
    if (entry == sources_.end() || entry->second.rgba8->empty()) return std::nullopt;
    Source& source = entry->second;
    if (!source.averageComputed) {
        ColorSum sum;
        for (std::size_t i = 0; i + 4 <= source.rgba8->size(); i += 4) sum.Add(source.rgba8->data() + i);
        const std::array<double, 3> mean = sum.Mean(0.000000001);
        source.averageColor = std::array<float, 3>{static_cast<float>(mean[0] / 255.0),
                                                   static_cast<float>(mean[1] / 255.0),
                                                   static_cast<float>(mean[2] / 255.0)};
        source.averageComputed = true;
    }
    return source.averageColor;
}

// Switches to another signature file and loads it; an empty path turns persistence off. The lock
// is held throughout, so Find cannot append between the reading and the rewrite. Signatures
// already computed for resident textures are written to the new file when Find next asks to
// persist them.
void GrassTextureSourceCache::SetSignatureStore(std::filesystem::path path) {
    const std::lock_guard lock(mutex_);
    signatureStorePath_ = std::move(path);
    persistedSignatures_.clear();
    ++generation_;
    if (signatureStorePath_.empty()) return;
    std::ifstream in(signatureStorePath_, std::ios::binary);
    if (!in) return;
    const auto records = ReadGrassTextureSignatures(in);
    for (const auto& [key, signature] : records) {
        // If a key occurs twice, the later record wins. Both still count in records.size(), so the
        // size check below holds.
        persistedSignatures_[key] = std::make_shared<const GrassTextureSignature>(signature);
    }
    // A damaged tail would swallow every record appended after it, on this start and every later
    // one: keep the good records and cut the rest off the file.
    in.clear();
    // Seeking works only because clear() came first: reading up to the end left the stream in a
    // failed state.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.close();
    // Records are 4,122 bytes each, so three good ones fill 12,366 bytes; a longer file has a tail
    // the reader did not accept and is rewritten.
    if (size < 0 || static_cast<std::uint64_t>(size) == records.size() * kGrassTextureSignatureRecordBytes) return;
    std::ostringstream kept;
    for (const auto& [key, signature] : records) WriteGrassTextureSignature(kept, key, signature);
    // A failed repair leaves the file as it was: the good records still load, and the next start tries again.
    (void)tavro_platform::ReplaceFileContents(signatureStorePath_, {kept.view()}, nullptr);
}

std::filesystem::path GrassTextureSourceCache::SignatureStore() const {
    const std::lock_guard lock(mutex_);
    return signatureStorePath_;
}

// Pins, the byte budget and the persisted signatures survive, so pins still outstanding can be
// released normally. The clock may restart only because sources and aliases go with it; old stamps
// would outrank new ones. The generation keeps counting up, so callers notice the change.
void GrassTextureSourceCache::Clear() {
    const std::lock_guard lock(mutex_);
    sources_.clear();
    aliases_.clear();
    indexedSizes_.clear();
    residentBytes_ = 0;
    newestKey_ = 0;
    observationClock_ = 0;
    ++generation_;
}

}  // namespace Fast::Tavro
