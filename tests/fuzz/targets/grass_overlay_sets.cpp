// The overlay set of a grass source built from guest-derived overlay geometry: any positions,
// texture coordinates, index lists (indices past the vertices included), vertex alphas and
// transforms, for one source and up to four overlays, in two frames.
//
// Input: a source header (flags u8: bit 0 world-space vertices; 16 f32 transform; vertex count u8),
// its vertices (3 f32 each) and index count (u8) with u16 indices; then per overlay: flags u8 (bit 0
// world space, bit 1 vertex alpha, bits 2-3 mask mode), draw order u8, 16 f32 transform, vertex
// count u8, vertices (5 f32 each: position and uv), index count u8, u16 indices, and with bit 1 one
// f32 alpha per vertex.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_grass_overlay_sets {

namespace {

using namespace Fast::Tavro;

struct Reader {
    const std::uint8_t* at;
    const std::uint8_t* end;

    bool Has(std::size_t bytes) const { return static_cast<std::size_t>(end - at) >= bytes; }
    template <typename T>
    T Take() {
        T value{};
        if (!Has(sizeof(T))) {
            at = end;
            return value;
        }
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
        return value;
    }
};

void Check(bool condition) {
    if (!condition) std::abort();
}

std::array<float, 16> Matrix(Reader& in) {
    std::array<float, 16> m{};
    for (float& v : m) v = in.Take<float>();
    return m;
}

std::shared_ptr<const std::vector<std::uint32_t>> Indices(Reader& in) {
    auto indices = std::make_shared<std::vector<std::uint32_t>>(in.Take<std::uint8_t>());
    for (std::uint32_t& index : *indices) index = in.Take<std::uint16_t>();
    return indices;
}

GrassSceneMesh Base(std::uint64_t key) {
    GrassSceneMesh mesh;
    mesh.geometryId = 0x100 + key;
    mesh.instanceKey = key;
    mesh.targetKey = 1;
    mesh.frameIndex = 5;
    mesh.sequenceId = 1;
    mesh.rgba8Hash = 0x7E + key;
    mesh.rgba8HashResolved = true;
    return mesh;
}

}  // namespace

TAVRO_FUZZ_TARGET(grass_overlay_sets) {
    Reader in{data, data + size};
    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    bridge.Clear();

    GrassSceneMesh source = Base(1);
    source.worldSpaceVertices = (in.Take<std::uint8_t>() & 1) != 0;
    source.worldFromLocal = Matrix(in);
    auto sourceVertices = std::make_shared<std::vector<GrassSourceVertex>>(in.Take<std::uint8_t>());
    for (GrassSourceVertex& v : *sourceVertices) {
        for (float& c : v.position) c = in.Take<float>();
    }
    source.vertices = sourceVertices;
    source.indices = Indices(in);

    std::vector<GrassSceneMesh> overlays;
    for (std::uint64_t key = 10; key < 14 && in.Has(1); ++key) {
        GrassSceneMesh overlay = Base(key);
        const std::uint8_t flags = in.Take<std::uint8_t>();
        overlay.drawOrder = in.Take<std::uint8_t>();
        overlay.worldSpaceVertices = (flags & 1) != 0;
        overlay.worldFromLocal = Matrix(in);
        auto vertices = std::make_shared<std::vector<GrassSourceVertex>>(in.Take<std::uint8_t>());
        for (GrassSourceVertex& v : *vertices) {
            for (float& c : v.position) c = in.Take<float>();
            for (float& c : v.uv) c = in.Take<float>();
        }
        overlay.vertices = vertices;
        overlay.indices = Indices(in);
        if (flags & 2) {
            auto alpha = std::make_shared<std::vector<float>>(vertices->size());
            for (float& a : *alpha) a = in.Take<float>();
            overlay.vertexAlpha = alpha;
        }
        auto overlayAlpha = std::make_shared<GrassOverlayAlpha>();
        overlayAlpha->maskRule.Mode = static_cast<GrassMaskMode>(std::min((flags >> 2) & 3, 2));
        overlayAlpha->version = 0x500 + key;
        overlay.overlayAlpha = overlayAlpha;
        overlays.push_back(overlay);
        bridge.Publish(overlay);
    }
    bridge.Publish(source);

    const std::shared_ptr<const GrassOverlaySet> set = bridge.OverlaysFor(source);
    if (set) {
        Check(set->version != 0 && set->coverableVersion != 0 && !set->triangles.empty());
        for (const GrassOverlayTriangle& triangle : set->triangles) {
            Check(triangle.overlayKey >= 10 && triangle.overlayKey < 14 && triangle.alpha != nullptr);
            for (int axis = 0; axis < 3; ++axis) {
                Check(std::isfinite(triangle.boundsMin[axis]) && triangle.boundsMin[axis] <= triangle.boundsMax[axis]);
            }
        }
        // Unchanged inputs give the same set.
        Check(bridge.OverlaysFor(source) == set);
    }
    // The next frame with the overlays moved a little: a set or none, never a fault.
    source.frameIndex = 6;
    bridge.Publish(source);
    for (GrassSceneMesh& overlay : overlays) {
        overlay.frameIndex = 6;
        overlay.worldFromLocal[3] += 0.5f;
        bridge.Publish(overlay);
    }
    (void)bridge.OverlaysFor(source);
    bridge.Clear();
}

}  // namespace tavro_fuzz_grass_overlay_sets
