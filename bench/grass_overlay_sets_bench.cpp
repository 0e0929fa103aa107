// The overlay set of a grass source when nothing changed: 64 overlays over one source with 10, 100
// and 1,000 triangles each. The unchanged path hashes the overlays and touches no triangle, so its
// time should not grow with the triangle count; the rebuild is shown beside it for scale.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fast/tavro/grass/grass_scene_bridge.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint64_t kFrame = 10;
// The overlays take keys 100 to 163, clear of the source's key 1.
constexpr int kOverlays = 64;

// Builds a zigzag of triangles + 2 vertices, z switching between 0 and 10 while x advances every
// second vertex through the integer division. For the even counts used here the strip ends at x =
// 5, so more triangles make it finer and not larger: with 100 triangles the last vertex is 101 and
// x is 50 * 0.1.
std::shared_ptr<const std::vector<GrassSourceVertex>> Strip(int triangles, float y) {
    auto vertices = std::make_shared<std::vector<GrassSourceVertex>>();
    for (int i = 0; i < triangles + 2; ++i) {
        GrassSourceVertex& v = vertices->emplace_back();
        v.position = {static_cast<float>(i / 2) * 10.0f / static_cast<float>(triangles), y,
                      static_cast<float>(i % 2) * 10.0f};
    }
    return vertices;
}

std::shared_ptr<const std::vector<std::uint32_t>> StripIndices(int triangles) {
    auto indices = std::make_shared<std::vector<std::uint32_t>>();
    for (int t = 0; t < triangles; ++t) {
        // Each triangle reuses the last two vertices of the one before, so the winding alternates
        // along the strip: 0, 1, 2 and then 1, 2, 3.
        for (const int i : {t, t + 1, t + 2}) indices->push_back(static_cast<std::uint32_t>(i));
    }
    return indices;
}

// The key sets the geometry id, the instance key and the draw order, so a mesh with a higher key
// is ordered later. Frame, target, sequence and texture hash are the same for all meshes, which
// places the overlays in the source's scope.
GrassSceneMesh Mesh(std::uint64_t key, int triangles, float y) {
    GrassSceneMesh mesh;
    mesh.geometryId = 0x100 + key;
    mesh.geometryVersion = 1;
    mesh.instanceKey = key;
    mesh.targetKey = 1;
    mesh.frameIndex = kFrame;
    mesh.sequenceId = 1;
    mesh.drawOrder = key;
    mesh.rgba8Hash = 0x7E;
    mesh.rgba8HashResolved = true;
    mesh.worldSpaceVertices = true;
    mesh.vertices = Strip(triangles, y);
    mesh.indices = StripIndices(triangles);
    return mesh;
}

// Empties the bridge, then publishes the source before its overlays. The returned mesh is what
// callers hand to OverlaysFor, and it shares its vertex and index arrays with the published one
// through the shared pointers.
GrassSceneMesh Publish(int triangles) {
    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    bridge.Clear();
    const GrassSceneMesh source = Mesh(1, 100, 0.0f);
    bridge.Publish(source);
    for (int i = 0; i < kOverlays; ++i) {
        // The source keeps 100 triangles whatever the argument, and the overlays lie 0.01 above
        // it.
        GrassSceneMesh overlay = Mesh(100 + static_cast<std::uint64_t>(i), triangles, 0.01f);
        auto alpha = std::make_shared<GrassOverlayAlpha>();
        alpha->maskRule.Mode = GrassMaskMode::Custom;
        // Each overlay gets its own alpha version, 0x5000 to 0x503F, so no two look alike by
        // version.
        alpha->version = 0x5000 + static_cast<std::uint64_t>(i);
        overlay.overlayAlpha = std::move(alpha);
        bridge.Publish(overlay);
    }
    return source;
}

void BM_OverlaysForUnchanged(benchmark::State& state) {
    const int triangles = static_cast<int>(state.range(0));
    const GrassSceneMesh source = Publish(triangles);
    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    // The first call builds the set before timing starts, leaving the loop with the unchanged
    // path.
    const std::shared_ptr<const GrassOverlaySet> first = bridge.OverlaysFor(source);
    for (auto _ : state) {
        std::shared_ptr<const GrassOverlaySet> set = bridge.OverlaysFor(source);
        benchmark::DoNotOptimize(set);
        // This compares pointers, not contents: a rebuilt set with equal triangles still counts as
        // a failure. Two null sets would compare equal, in which case the triangles counter shows
        // 0.
        if (set != first) state.SkipWithError("the unchanged set was rebuilt");
    }
    state.counters["triangles"] = static_cast<double>(first ? first->triangles.size() : 0);
    bridge.Clear();
}
BENCHMARK(BM_OverlaysForUnchanged)->ArgName("triangles_per_overlay")->Arg(10)->Arg(100)->Arg(1000);

// The rebuild after a new source signature, for comparison.
void BM_OverlaysForRebuild(benchmark::State& state) {
    const int triangles = static_cast<int>(state.range(0));
    GrassSceneMesh source = Publish(triangles);
    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    for (auto _ : state) {
        // Raising the version on the local copy gives each call a signature not used before, so no
        // earlier set can serve it; the published source keeps version 1.
        ++source.geometryVersion;
        benchmark::DoNotOptimize(bridge.OverlaysFor(source));
    }
    bridge.Clear();
}
BENCHMARK(BM_OverlaysForRebuild)->ArgName("triangles_per_overlay")->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
