/*
 * Lays a draw's vertex streams, optional packed streams and indices out in one byte image, and
 * keeps the images of draws that have a stable identity. Resolve hashes the request's layout,
 * looks for an entry whose version and hash both match, and otherwise has
 * BuildPicaPreparedGeometry find the element range, pad the streams to cover it and append the
 * rest. Draws without a usable identity share one scratch slot. When a new key meets a full cache,
 * the entry with the smallest lastUse makes room and its key waits in a list until
 * TakeEvictedIdentities collects it.
 */
#include "fast/pica/pica_geometry_registry.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaNriPackedVertexStream;
using Renderer3ds::PicaNriSourceVertexStream;
using TavroNativeGame::TavroPicaContentHash;

// Far above any guest draw (guest memory is smaller), low enough that a wild base vertex cannot ask for
// an absurd zero padding.
constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 30;

// Chains each value through one running state, so the order of the calls decides the result as
// much as the values do.
class HashFeed {
public:
    void Byte(std::uint8_t value) { state_ = TavroPicaContentHash(std::span(&value, 1), state_); }
    template <typename T>
    void Little(T value) {
        std::array<std::uint8_t, sizeof(T)> bytes{};
        auto bits = static_cast<std::make_unsigned_t<T>>(value);
        // Shifting out the lowest byte first keeps the hash independent of the host's byte order;
        // the unsigned copy lets a negative base vertex pass through the same shifts.
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(bits & 0xFFu);
            bits = static_cast<std::make_unsigned_t<T>>(bits >> 8);
        }
        state_ = TavroPicaContentHash(bytes, state_);
    }
    std::uint64_t Result() const { return state_ == 0 ? 1 : state_; }

private:
    std::uint64_t state_ = TavroNativeGame::kTavroPicaContentHashBasis;
};

// Zero-pads the image to a multiple of `alignment`; false past the image limit.
bool Align(std::vector<std::uint8_t>& bytes, std::uint64_t alignment) {
    const std::uint64_t size = bytes.size();
    // Rounds up: 20 bytes at alignment 16 give 35 / 16 * 16 = 32, while 32 bytes stay 32.
    const std::uint64_t aligned = (size + alignment - 1) / alignment * alignment;
    if (aligned > kMaxImageBytes) return false;
    bytes.resize(aligned, 0);
    return true;
}

// Appends `data` zero-extended to `size` bytes at the next 16-byte boundary.
bool AppendStream(std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> data, std::uint64_t size,
                  std::uint32_t binding, std::uint32_t stride, std::vector<PicaPreparedGeometryBinding>& out) {
    if (!Align(bytes, 16)) return false;
    const std::uint64_t offset = bytes.size();
    // Align has kept offset within the limit, so the subtraction cannot wrap.
    if (size > kMaxImageBytes - offset) return false;
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Callers pass a size no smaller than the data; a smaller one would cut the stream here.
    bytes.resize(offset + size, 0);
    out.push_back({binding, offset, size, stride});
    return true;
}

// Both ends are inclusive and contain the base vertex. Signed 64 bits hold a negative base as well
// as the sum of any base and 32-bit index.
struct ElementRange {
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
};

// The vertex elements the draw reads; none for an unusable index list or vertex count.
std::optional<ElementRange> ReadElements(const PicaGeometryRequest& request) {
    const std::int64_t base = request.baseVertex;
    if (!request.indexed) {
        if (request.vertexCount == 0) return std::nullopt;
        return ElementRange{base, base + request.vertexCount - 1};
    }
    const std::span<const std::uint8_t> data = request.indexData;
    // An odd byte count would make the 16-bit loop read one byte past the end.
    if (data.empty() || (request.indices16 && data.size() % 2 != 0)) return std::nullopt;
    std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t highest = 0;
    if (request.indices16) {
        for (std::size_t i = 0; i < data.size(); i += 2) {
            const std::uint32_t index = data[i] | (std::uint32_t{data[i + 1]} << 8);
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
    } else {
        for (const std::uint8_t index : data) {
            lowest = std::min<std::uint32_t>(lowest, index);
            highest = std::max<std::uint32_t>(highest, index);
        }
    }
    // Indices 2 and 5 with base -1 give elements 1 to 4. The base goes into this range only; the
    // indices in the image are stored without it.
    return ElementRange{base + lowest, base + highest};
}

}  // namespace

// Leaves out the identity key, its version and the frame as well: Resolve looks entries up by key
// and compares the version itself.
std::uint64_t HashPicaGeometryRequest(const PicaGeometryRequest& request) {
    HashFeed feed;
    feed.Byte(request.indexed ? 1 : 0);
    feed.Byte(request.indices16 ? 1 : 0);
    feed.Little(request.vertexCount);
    feed.Byte(request.packedRequested ? 1 : 0);
    for (const PicaNriSourceVertexStream& stream : request.streams) {
        feed.Little(stream.binding.binding);
        feed.Little(stream.binding.stride);
        feed.Byte(stream.binding.per_instance ? 1 : 0);
        feed.Little(static_cast<std::uint64_t>(stream.bytes.size()));
    }
    for (const Renderer3ds::PicaNriSourceVertexAttribute& attribute : request.attributes) {
        feed.Little(attribute.location);
        feed.Little(attribute.binding);
        feed.Byte(attribute.format);
        feed.Byte(attribute.component_count);
        feed.Little(attribute.byte_offset);
    }
    feed.Little(static_cast<std::uint64_t>(request.indexData.size()));
    // The base vertex decides the streams' padding, so two requests that differ in it must not share an entry.
    feed.Little(request.baseVertex);
    return feed.Result();
}

bool BuildPicaPreparedGeometry(const PicaGeometryRequest& request, std::uint64_t contentHash,
                               PicaPreparedGeometry& out) {
    // The scratch slot is passed in again for draw after draw, so whatever an earlier build left
    // must go first.
    out = {};
    out.identityKey = request.identityKey;
    out.identityVersion = request.identityVersion;
    out.contentHash = contentHash;
    out.lastUse = request.frame;
    out.indexed = request.indexed;
    out.elementCount = request.vertexCount;

    const std::optional<ElementRange> elements = ReadElements(request);
    if (!elements || elements->lowest < 0) return false;
    // The lowest element is not negative here, so neither is the highest and the cast keeps its
    // value.
    const auto readCount = static_cast<std::uint64_t>(elements->highest) + 1;

    for (const PicaNriSourceVertexStream& stream : request.streams) {
        const std::uint32_t stride = stream.binding.stride;
        if (stride == 0 || stream.bytes.empty()) return false;
        std::uint64_t size = stream.bytes.size();
        if (stream.binding.per_instance) {
            // A per-instance stream is not stretched to the vertex range; it only has to hold one
            // whole element.
            size = std::max<std::uint64_t>(size, stride);
        } else if (readCount > kMaxImageBytes / stride) {
            return false;
        } else {
            // With highest element 9 and stride 12, a 100-byte stream grows to 120 bytes. The
            // division above has already ruled out a product past the image limit.
            size = std::max(size, readCount * stride);
        }
        // Whole vertices only, so that a snapshot cut after its last attribute still repacks.
        if (size % stride != 0) size += stride - size % stride;
        if (!AppendStream(out.bytes, stream.bytes, size, stream.binding.binding, stride, out.bindings)) return false;
    }

    if (request.packedRequested) {
        // Packed from the padded images, so that the packed streams cover the same elements.
        std::vector<PicaNriSourceVertexStream> padded(request.streams.begin(), request.streams.end());
        // Relies on bindings having one entry per stream in the same order. The spans point into
        // out.bytes, so they are good only until the next append can reallocate it.
        for (std::size_t i = 0; i < padded.size(); ++i) {
            padded[i].bytes = std::span(out.bytes).subspan(out.bindings[i].offset, out.bindings[i].size);
        }
        std::vector<PicaNriPackedVertexStream> packed;
        // Must run before the packed streams are appended, while the padded spans are still valid.
        // A failure here does not fail the build: the plain streams remain usable and packedError
        // keeps the reason.
        out.packedAvailable = BuildPicaNriPackedVertexStreams(padded, request.attributes, packed, &out.packedError);
        if (out.packedAvailable) {
            for (const PicaNriPackedVertexStream& stream : packed) {
                if (!AppendStream(out.bytes, stream.bytes, stream.bytes.size(), stream.binding, stream.packed_stride,
                                  out.packedBindings)) {
                    return false;
                }
            }
        }
    }

    if (!request.indexed) return true;
    const std::span<const std::uint8_t> indices = request.indexData;
    const std::uint64_t count = request.indices16 ? indices.size() / 2 : indices.size();
    // The count has to fit the 32-bit elementCount, and this bound also keeps count * 2 from
    // overflowing.
    if (count >= (std::uint64_t{1} << 32)) return false;
    if (!Align(out.bytes, 4)) return false;
    out.indexOffset = out.bytes.size();
    if (count * 2 > kMaxImageBytes - out.indexOffset) return false;
    if (request.indices16) {
        out.bytes.insert(out.bytes.end(), indices.begin(), indices.end());
    } else {
        out.bytes.reserve(out.indexOffset + count * 2);
        // 8-bit indices are widened to 16 bits, low byte first, so index 7 becomes the bytes 7, 0
        // and the image holds a single index width.
        for (const std::uint8_t index : indices) {
            out.bytes.push_back(index);
            out.bytes.push_back(0);
        }
    }
    // Replaces the vertex count stored at the start, which applies to non-indexed draws.
    out.elementCount = static_cast<std::uint32_t>(count);
    return true;
}

struct PicaGeometryRegistry::Impl {
    // A capacity of at least 1 means that a full cache has an entry to evict; EvictLeastRecent
    // dereferences begin() and must not see an empty map.
    explicit Impl(std::uint64_t requested) : capacity(std::max<std::uint64_t>(requested, 1)) {
        cache.max_load_factor(1.0f);
    }

    std::uint64_t capacity;
    std::unordered_map<std::uint64_t, PicaPreparedGeometry> cache;
    PicaPreparedGeometry scratch;
    std::vector<std::uint64_t> evicted;
    PicaGeometryRegistryStats stats;

    void CountPacked(const PicaGeometryRequest& request, const PicaPreparedGeometry& geometry) {
        if (request.packedRequested && !geometry.packedAvailable) ++stats.packedFailures;
    }

    // Scans the whole map, so an eviction costs time linear in the number of entries. Among equal
    // lastUse values the first one met goes.
    void EvictLeastRecent() {
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        }
        evicted.push_back(oldest->first);
        cache.erase(oldest);
        ++stats.evictions;
    }
};

PicaGeometryRegistry::PicaGeometryRegistry(std::uint64_t capacity) : impl_(std::make_unique<Impl>(capacity)) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
PicaGeometryRegistry::~PicaGeometryRegistry() = default;

PicaGeometryResolveResult PicaGeometryRegistry::Resolve(const PicaGeometryRequest& request) {
    Impl& impl = *impl_;
    const std::uint64_t hash = HashPicaGeometryRequest(request);
    if (request.identityKind != 1 || request.identityKey == 0 || request.identityVersion == 0) {
        ++impl.stats.uncachedBuilds;
        if (!BuildPicaPreparedGeometry(request, hash, impl.scratch)) {
            // Drops the half-built image; the caller gets a null geometry.
            impl.scratch = {};
            return {};
        }
        impl.CountPacked(request, impl.scratch);
        return {&impl.scratch, false, false};
    }

    const auto found = impl.cache.find(request.identityKey);
    // The version vouches for the bytes and the hash for the layout. Either one changing, such as
    // a new base vertex over the same data, forces a rebuild.
    if (found != impl.cache.end() && found->second.identityVersion == request.identityVersion &&
        found->second.contentHash == hash) {
        found->second.lastUse = request.frame;
        ++impl.stats.hits;
        return {&found->second, true, true};
    }

    // Built aside first, so a failed build neither evicts anything nor damages the older entry
    // under this key.
    PicaPreparedGeometry built;
    if (!BuildPicaPreparedGeometry(request, hash, built)) return {};
    impl.CountPacked(request, built);
    // Counts rebuilds too, so first-time builds are cacheBuilds minus rebuilds.
    ++impl.stats.cacheBuilds;
    if (found != impl.cache.end()) {
        ++impl.stats.rebuilds;
        // The map node stays in place, so pointers handed out earlier for this key now show the
        // new geometry.
        found->second = std::move(built);
        return {&found->second, false, true};
    }
    // Evicting before the insert keeps the size within capacity and the new entry from being
    // chosen itself.
    if (impl.cache.size() >= impl.capacity) impl.EvictLeastRecent();
    // References to unordered_map elements survive rehashing, so the returned pointer outlasts
    // later inserts.
    PicaPreparedGeometry& entry = impl.cache.emplace(request.identityKey, std::move(built)).first->second;
    return {&entry, false, true};
}

// Hands the list over and leaves an empty one. A key may occur twice, or be cached again by now,
// if it was resolved after its eviction.
std::vector<std::uint64_t> PicaGeometryRegistry::TakeEvictedIdentities() { return std::exchange(impl_->evicted, {}); }

PicaGeometryRegistryStats PicaGeometryRegistry::Stats() const {
    PicaGeometryRegistryStats stats = impl_->stats;
    // The entry count is read from the map on request rather than tracked.
    stats.entries = impl_->cache.size();
    return stats;
}

// Invalidates every geometry pointer handed out, and zeroes the counters too.
void PicaGeometryRegistry::Clear() {
    impl_->cache.clear();
    impl_->scratch = {};
    impl_->evicted.clear();
    impl_->stats = {};
}

}  // namespace Fast::Tavro
