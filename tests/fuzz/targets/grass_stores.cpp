// The grass stores' readers of outside input: guest vertex and index bytes through the geometry
// registry, and the texture signature file.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_texture_signature.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_grass_stores {

namespace {

// Bytes of fixed fields before the stream data: four single bytes, index base at 4, vertex count
// at 8, three 8-byte layouts at 12, 20 and 28, alpha scale at 36, and three u16 byte counts at 40,
// 42 and 44.
constexpr std::size_t kHeader = 46;

// Copies instead of casting the pointer because the input has no alignment guarantee. It checks no
// bounds, so callers must have sizeof(T) bytes at hand.
template <typename T>
T Take(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

Fast::Tavro::GrassVertexStreamLayout Layout(const std::uint8_t* at) {
    return {Take<std::uint32_t>(at), at[4], at[5], Take<std::uint16_t>(at + 6)};
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// A null geometry is an accepted refusal. Anything else must be whole triangles whose indices all
// stay below the vertex count.
void CheckGeometry(const Fast::Tavro::GrassGeometryResolution& result) {
    if (result.geometry == nullptr) return;
    const Fast::Tavro::GrassPreparedGeometry& geometry = *result.geometry;
    Check(geometry.vertices && geometry.indices && geometry.geometryId != 0 && geometry.contentVersion != 0);
    const std::size_t count = geometry.vertices->size();
    Check(count >= 3 && count <= 65536);
    Check(geometry.indices->size() >= 3 && geometry.indices->size() % 3 == 0);
    for (const std::uint32_t index : *geometry.indices) Check(index < count);
    if (geometry.alpha) {
        Check(geometry.alpha->size() == count);
        // NaN fails both comparisons, so it aborts here too.
        for (const float alpha : *geometry.alpha) Check(alpha >= 0.0f && alpha <= 1.0f);
    }
}

}  // namespace

// Header: flags (cacheable, indexed, alpha, texture coordinates share the position bytes), index type,
// topology, eligibility, index base, vertex count, three stream layouts, alpha scale, and the byte
// counts of the position, index and alpha data that follow.
TAVRO_FUZZ_TARGET(grass_geometry_registry) {
    // Every fixed-offset read below relies on this; exactly 46 bytes passes and leaves all streams
    // empty.
    if (size < kHeader) return;
    using namespace Fast::Tavro;
    GrassGeometryRequest request;
    const std::uint8_t flags = data[0];
    request.geometryId = 0x51;
    request.contentHash = 0x52;
    request.cacheable = flags & 1;
    request.indexed = (flags >> 1) & 1;
    request.indexType = data[1];
    request.topology = data[2];
    // Only 0xF1 to 0xFF pass through, so most inputs carry eligibility 0.
    request.eligibility = data[3] > 0xF0 ? data[3] : 0;
    request.indexBase = Take<std::int32_t>(data + 4);
    request.vertexCount = Take<std::uint32_t>(data + 8);
    request.position.layout = Layout(data + 12);
    request.texcoord.layout = Layout(data + 20);
    request.alpha.layout = Layout(data + 28);
    request.alphaScale = Take<float>(data + 36);

    std::span<const std::uint8_t> rest(data + kHeader, size - kHeader);
    // Takes up to the wanted bytes off the front of what is left, so an overlong count shrinks
    // instead of reading past the input. With 54 bytes left, counts of 40 and 30 give 40 and 14.
    auto cut = [&rest](std::size_t want) {
        const std::span<const std::uint8_t> part = rest.first(std::min(want, rest.size()));
        rest = rest.subspan(part.size());
        return part;
    };
    request.position.bytes = cut(Take<std::uint16_t>(data + 40));
    request.indices = cut(Take<std::uint16_t>(data + 42));
    if (flags & 4) request.alpha.bytes = cut(Take<std::uint16_t>(data + 44));
    // Either the very same span as the positions, or everything the earlier cuts left over,
    // including the alpha bytes when their flag is off.
    request.texcoord.bytes = (flags & 8) ? request.position.bytes : rest;

    // Built anew for each input: the ids above are constant, so a longer-lived registry could
    // answer with another input's geometry.
    GrassGeometryRegistry registry(2);
    const GrassGeometryResolution first = registry.Resolve(request);
    CheckGeometry(first);
    const GrassGeometryResolution second = registry.Resolve(request);
    CheckGeometry(second);
    // Repeating a request must not turn a refusal into a success or the reverse.
    Check((first.geometry == nullptr) == (second.geometry == nullptr));
    if (first.geometry != nullptr) {
        Check(second.reused == second.cached);
        Check(second.geometry->positionHash == first.geometry->positionHash);
    }
}

// Whatever loads must write back as the same leading bytes; loading the file as the store cuts any
// damaged tail off it.
TAVRO_FUZZ_TARGET(grass_texture_signatures) {
    using namespace Fast::Tavro;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const auto records = ReadGrassTextureSignatures(in);
    // Integer division leaves a partial last record uncounted.
    Check(records.size() <= size / kGrassTextureSignatureRecordBytes);
    std::ostringstream out;
    for (const auto& [key, signature] : records) WriteGrassTextureSignature(out, key, signature);
    const std::string written = out.str();
    Check(written.size() == records.size() * kGrassTextureSignatureRecordBytes);
    Check(written.empty() || std::memcmp(written.data(), data, written.size()) == 0);

    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    const std::filesystem::path path = tavro_fuzz::ScratchFile("grass_texture_signatures.bin", data, size);
    cache.SetSignatureStore(path);
    // The store has been cut down to its readable records by now, so its size equals the rewritten
    // bytes.
    Check(std::filesystem::file_size(path) == written.size());
    for (const auto& [key, signature] : records) Check(cache.Find(key, false) != nullptr);
    // The cache is a singleton that outlives this call, so the scratch file is detached before the
    // next input.
    cache.SetSignatureStore({});
}

}  // namespace tavro_fuzz_grass_stores
