/*
 * Turns raw vertex and index streams into prepared grass meshes and caches them. Each request is
 * reduced to a content version, which is combined with the caller's content hash and the texture
 * transform's version. A cacheable request finds its entry by key and reuses it if the combined
 * version agrees; otherwise the mesh is rebuilt in place or added, evicting the least recently
 * used entry when full. Other requests are built anew into a single scratch slot. Results point
 * into the registry's storage, so a later call can replace or remove what they refer to.
 */
#include "fast/tavro/grass/grass_geometry_registry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "fast/tavro/grass/grass_hash.h"

namespace Fast::Tavro {
namespace {

constexpr std::uint64_t kMaximumVertices = 65536;

// Resolve reads a geometry id or content hash of 0 as absent, so a digest that happens to be 0
// becomes 1.
std::uint64_t NonZero(std::uint64_t value) { return value == 0 ? 1 : value; }

void HashLayout(GrassFnvHasher& hash, const GrassVertexStreamLayout& layout) {
    hash.Value(layout.stride);
    hash.Value(layout.format);
    hash.Value(layout.components);
    hash.Value(layout.offset);
}

// Covers layouts, sizes and draw parameters but not the bytes themselves, which keeps it cheap on
// each Resolve. Changed bytes of the same shape must therefore show in the caller's `contentHash`,
// or a cached mesh is reused.
std::uint64_t ContentVersion(const GrassGeometryRequest& request) {
    GrassFnvHasher hash(kGrassGeometryFnvBasis);
    HashLayout(hash, request.position.layout);
    hash.Value(std::uint64_t{request.position.bytes.size()});
    HashLayout(hash, request.texcoord.layout);
    hash.Value(std::uint64_t{request.texcoord.bytes.size()});
    if (!request.alpha.bytes.empty()) {
        HashLayout(hash, request.alpha.layout);
        hash.Value(std::uint64_t{request.alpha.bytes.size()});
        hash.Value(std::bit_cast<std::uint32_t>(request.alphaScale));
    } else if (!(request.alphaScale == 1.0f)) {
        hash.Value(std::bit_cast<std::uint32_t>(request.alphaScale));
    }
    hash.Value(std::uint64_t{request.indices.size()});
    hash.Value(request.indexed);
    hash.Value(request.indexType);
    hash.Value(request.indexBase);
    hash.Value(request.vertexCount);
    hash.Value(request.topology);
    return NonZero(hash.Digest());
}

std::uint64_t CombinedVersion(std::uint64_t contentHash, std::uint64_t contentVersion, std::uint64_t transformVersion) {
    GrassFnvHasher hash(kGrassGeometryFnvBasis);
    hash.Value(contentHash);
    hash.Value(contentVersion);
    hash.Value(transformVersion);
    return NonZero(hash.Digest());
}

// Names a mesh that has no usable caller id by its actual bytes, so equal input gives an equal id
// from frame to frame.
std::uint64_t DynamicGeometryId(const GrassGeometryRequest& request, std::uint64_t contentVersion) {
    GrassFnvHasher hash(kGrassGeometryFnvBasis);
    hash.Value(contentVersion);
    hash.Bytes(request.position.bytes);
    // Interleaved data arrives as the same span for both streams and is hashed once.
    const bool samePositions = request.texcoord.bytes.data() == request.position.bytes.data() &&
                               request.texcoord.bytes.size() == request.position.bytes.size();
    if (!samePositions && !request.texcoord.bytes.empty()) hash.Bytes(request.texcoord.bytes);
    hash.Bytes(request.indices);
    hash.Bytes(request.alpha.bytes);
    return NonZero(hash.Digest());
}

// Bytes per component by format: signed byte, unsigned byte, signed 16-bit, float.
constexpr std::uint64_t kElementBytes[4] = {1, 1, 2, 4};

// Reads `count` components of vertex `vertex`; false when the stream cannot hold them. Every offset
// and product is formed in 64 bits before the bounds check.
bool ReadComponents(const GrassVertexStream& stream, std::uint64_t vertex, unsigned count, float* out) {
    const GrassVertexStreamLayout& layout = stream.layout;
    if (layout.format >= 4) return false;
    const std::uint64_t element = kElementBytes[layout.format];
    const std::uint64_t start = vertex * layout.stride + layout.offset;
    // Only the components must fit, not the whole stride: with stride 16, offset 4 and three
    // 16-bit values, vertex 3 starts at 52 and 58 bytes are enough.
    if (start + count * element > stream.bytes.size()) return false;
    const std::uint8_t* at = stream.bytes.data() + start;
    for (unsigned k = 0; k < count; ++k, at += element) {
        switch (layout.format) {
            // Integers are converted without normalising: an unsigned byte of 200 reads as 200.0.
            case 0: out[k] = static_cast<float>(static_cast<std::int8_t>(at[0])); break;
            case 1: out[k] = static_cast<float>(at[0]); break;
            case 2: {
                std::int16_t value;
                // A copy is used because nothing guarantees that the stream is aligned for this
                // type.
                std::memcpy(&value, at, sizeof(value));
                out[k] = static_cast<float>(value);
                break;
            }
            default: std::memcpy(&out[k], at, sizeof(float)); break;
        }
    }
    return true;
}

// Fresh lists every time: lists already handed out are shared with published meshes.
bool Build(const GrassGeometryRequest& request, std::uint64_t combinedVersion, std::uint64_t contentVersion,
           GrassPreparedGeometry& out) {
    if (request.eligibility != 0) return false;
    const GrassVertexStreamLayout& position = request.position.layout;
    const GrassVertexStreamLayout& texcoord = request.texcoord.layout;
    if (position.components < 3 || position.stride == 0 || texcoord.components < 2 || texcoord.stride == 0) {
        return false;
    }
    // The shorter stream sets the vertex count, and a trailing partial stride is ignored.
    const std::uint64_t count = std::min<std::uint64_t>(request.position.bytes.size() / position.stride,
                                                        request.texcoord.bytes.size() / texcoord.stride);
    if (count < 3 || count > kMaximumVertices) return false;

    auto vertices = std::make_shared<std::vector<GrassSourceVertex>>(count);
    const bool alphaBytes = !request.alpha.bytes.empty();
    std::shared_ptr<std::vector<float>> alpha;
    // No alpha list is made when there is no stream and the scale is exactly 1. A NaN scale does
    // get one, so that the finite check below rejects it.
    if (alphaBytes || !(request.alphaScale == 1.0f)) alpha = std::make_shared<std::vector<float>>(count);
    for (std::uint64_t v = 0; v < count; ++v) {
        GrassSourceVertex& vertex = (*vertices)[v];
        if (!ReadComponents(request.position, v, 3, vertex.position.data())) return false;
        std::array<float, 2> uv{};
        if (!ReadComponents(request.texcoord, v, 2, uv.data())) return false;
        vertex.uv = ApplyPicaGrassTextureCoordinateTransform(request.transform, uv);
        if (alpha) {
            float value = 1.0f;
            if (alphaBytes) {
                if (request.alpha.layout.stride == 0 || request.alpha.layout.components == 0) return false;
                if (!ReadComponents(request.alpha, v, 1, &value)) return false;
            }
            // The sign is dropped and the result capped at 1: a product of -0.4 is stored as 0.4
            // and 1.7 as 1. Without a stream each vertex takes the scale alone.
            const float product = value * request.alphaScale;
            if (!std::isfinite(product)) return false;
            (*alpha)[v] = std::min(1.0f, std::fabs(product));
        }
    }

    std::vector<std::uint32_t> list;
    if (!request.indexed) {
        // A draw count larger than the decoded vertices is cut to them, so each generated index is
        // valid.
        const std::uint64_t n = std::min<std::uint64_t>(count, request.vertexCount);
        list.resize(n);
        for (std::uint64_t i = 0; i < n; ++i) list[i] = static_cast<std::uint32_t>(i);
    } else {
        const std::span<const std::uint8_t> bytes = request.indices;
        if (bytes.empty() || (request.indexType == 1 && bytes.size() % 2 != 0)) return false;
        // The index type serves as a shift: 0 keeps the byte count, 1 halves it. A shift of 64 or
        // more would be undefined in C++, so it yields no indices.
        const std::uint64_t n = request.indexType >= 64 ? 0 : bytes.size() >> request.indexType;
        list.resize(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint32_t index;
            if (request.indexType == 1) {
                // Assembled low byte first, whatever the host's byte order or the data's
                // alignment: 0x34, 0x12 gives 0x1234.
                index = std::uint32_t{bytes[2 * i]} | (std::uint32_t{bytes[2 * i + 1]} << 8);
            } else {
                index = bytes[i];
            }
            // The signed 64-bit sum cannot wrap before the range check. One index outside the
            // vertices rejects the whole mesh, as the hash loop below looks vertices up unchecked.
            const std::int64_t value = std::int64_t{request.indexBase} + index;
            if (value < 0 || static_cast<std::uint64_t>(value) >= count) return false;
            list[i] = static_cast<std::uint32_t>(value);
        }
    }
    auto indices = std::make_shared<std::vector<std::uint32_t>>(ExpandGrassPrimitiveIndices(list, request.topology));
    if (indices->size() < 3) return false;

    // Hashes the expanded indices with the positions they reach. Texture coordinates and alpha
    // stay out, so a change to those alone leaves `positionHash` as it was.
    GrassFnvHasher hash(kGrassGeometryFnvBasis);
    for (const std::uint32_t index : *indices) {
        hash.Value(index);
        for (const float component : (*vertices)[index].position) hash.Value(std::bit_cast<std::uint32_t>(component));
    }
    // `out` is first written here, after the last check, so a failed build leaves it untouched.
    out.positionHash = hash.Digest();
    out.geometryId = request.cacheable == 1 && request.geometryId != 0 ? request.geometryId
                                                                       : DynamicGeometryId(request, contentVersion);
    // This field holds the combined version, unlike the key's member of the same name, which holds
    // the plain one. Resolve compares it to detect a changed content hash.
    out.contentVersion = combinedVersion;
    out.lastUse = request.frame;
    out.vertices = std::move(vertices);
    out.indices = std::move(indices);
    out.alpha = std::move(alpha);
    return true;
}

}  // namespace

struct GrassGeometryRegistry::Impl {
    // The caller's content hash is not part of the key, so new content under the same key finds
    // the old entry and replaces it instead of adding a second.
    struct Key {
        std::uint64_t geometryId = 0;
        std::uint64_t transformVersion = 0;
        std::uint64_t contentVersion = 0;
        bool operator==(const Key&) const = default;
    };

    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            GrassFnvHasher hash(kGrassGeometryFnvBasis);
            hash.Value(key.geometryId);
            hash.Value(key.transformVersion);
            hash.Value(key.contentVersion);
            return static_cast<std::size_t>(hash.Digest());
        }
    };

    // A capacity of 0 becomes 1; otherwise eviction would try to erase from an empty map.
    explicit Impl(std::uint64_t capacityIn) : capacity(capacityIn == 0 ? 1 : capacityIn) {
        entries.max_load_factor(1.0f);
    }

    std::uint64_t capacity;
    std::unordered_map<Key, GrassPreparedGeometry, KeyHash> entries;
    // The latest successful uncached build; the next one overwrites it, so its address does not
    // identify one mesh for long.
    GrassPreparedGeometry scratch;
    GrassGeometryRegistryStats stats;
};

GrassGeometryRegistry::GrassGeometryRegistry(std::uint64_t capacity) : impl_(std::make_unique<Impl>(capacity)) {}

GrassGeometryRegistry::~GrassGeometryRegistry() = default;

GrassGeometryResolution GrassGeometryRegistry::Resolve(const GrassGeometryRequest& request) {
    Impl& impl = *impl_;
    const std::uint64_t contentVersion = ContentVersion(request);
    const std::uint64_t transformVersion = PicaGrassTextureCoordinateTransformVersion(request.transform);
    const std::uint64_t combined = CombinedVersion(request.contentHash, contentVersion, transformVersion);

    // Without a content hash, changed bytes could not be noticed, so such requests bypass the
    // cache even when they are marked cacheable.
    if (request.cacheable != 1 || request.geometryId == 0 || request.contentHash == 0) {
        // Counted before building, so failures are included, whereas `builds` counts successes.
        ++impl.stats.uncachedBuilds;
        GrassPreparedGeometry built;
        if (!Build(request, combined, contentVersion, built)) return {};
        impl.scratch = std::move(built);
        return {&impl.scratch, false, false};
    }

    const Impl::Key key{request.geometryId, transformVersion, contentVersion};
    const auto found = impl.entries.find(key);
    if (found != impl.entries.end() && found->second.contentVersion == combined) {
        found->second.lastUse = request.frame;
        ++impl.stats.hits;
        impl.stats.entries = impl.entries.size();
        return {&found->second, true, true};
    }
    GrassPreparedGeometry built;
    // Returning before the map is touched keeps the old entry, still under its old combined
    // version.
    if (!Build(request, combined, contentVersion, built)) return {};
    ++impl.stats.builds;
    GrassPreparedGeometry* entry = nullptr;
    // `found` is still valid because nothing has changed the map since the lookup.
    if (found != impl.entries.end()) {
        found->second = std::move(built);
        ++impl.stats.replacements;
        entry = &found->second;
    } else {
        // Evicting before the insertion keeps the map within its capacity. The scan is linear, but
        // it runs only when a new key meets a full cache.
        if (impl.entries.size() >= impl.capacity) {
            auto oldest = impl.entries.begin();
            for (auto it = impl.entries.begin(); it != impl.entries.end(); ++it) {
                if (it->second.lastUse < oldest->second.lastUse) oldest = it;
            }
            impl.entries.erase(oldest);
            ++impl.stats.evictions;
        }
        // References to unordered_map elements survive rehashing, so entries handed out earlier
        // stay in place until they are erased.
        entry = &impl.entries.emplace(key, std::move(built)).first->second;
    }
    impl.stats.entries = impl.entries.size();
    return {entry, false, true};
}

GrassGeometryRegistryStats GrassGeometryRegistry::Stats() const { return impl_->stats; }

void GrassGeometryRegistry::Clear() {
    // Destroys the entries and the scratch mesh, so addresses from earlier Resolve calls must no
    // longer be used for them; the counters restart too.
    impl_->entries.clear();
    impl_->scratch = {};
    impl_->stats = {};
}

std::uint64_t GrassGeometryRegistry::Size() const { return impl_->entries.size(); }

std::uint64_t GrassGeometryRegistry::Capacity() const { return impl_->capacity; }

}  // namespace Fast::Tavro
