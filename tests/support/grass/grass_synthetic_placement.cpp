#include "tavro_test/grass_synthetic_placement.h"

#include <utility>
#include <vector>

#include "fast/tavro/grass/grass_placement_set.h"

namespace tavro_test {

using namespace Fast::Tavro;

GrassSyntheticScene SmallGrassScene() { return {}; }

GrassSyntheticScene LargeGrassScene() {
    GrassSyntheticScene scene;
    scene.blocks = 97;
    scene.midrangeExtent = 8.0f;
    return scene;
}

std::shared_ptr<const GrassWorldPlacement> MakeSyntheticGrassPlacement(const GrassSyntheticScene& scene) {
    const std::uint32_t side = scene.blocks * 8;
    const std::uint32_t depth = (scene.rows == 0 ? scene.blocks : scene.rows) * 8;
    std::vector<GrassAnchor> anchors;
    anchors.reserve(std::size_t{side} * depth);
    std::uint32_t seed = 0;
    for (std::uint32_t x = 0; x < side; ++x) {
        for (std::uint32_t z = 0; z < depth; ++z) {
            GrassAnchor a;
            // Half a step in from the cell edges, so every cell of 8 x 8 steps holds exactly 64.
            a.position = {scene.origin[0] + scene.spacing * (static_cast<float>(x) + 0.5f), scene.origin[1],
                          scene.origin[2] + scene.spacing * (static_cast<float>(z) + 0.5f)};
            a.normal = {0.0f, 1.0f, 0.0f};
            a.uv = {static_cast<float>(x) / static_cast<float>(side), static_cast<float>(z) / static_cast<float>(depth)};
            a.height = scene.bladeHeight * (0.75f + 0.5f * static_cast<float>((x * 7 + z * 13) % 8) / 8.0f);
            a.width = 0.05f;
            a.phase = static_cast<float>((x * 31 + z * 17) % 64) / 64.0f;
            a.widthAxis = {1.0f, 0.0f};
            a.seed = (++seed) * 2654435761u;
            if (a.seed == 0) a.seed = 1;
            anchors.push_back(a);
        }
    }
    // Cells are measured from 0, so the grid is moved to the origin only after clustering.
    for (GrassAnchor& a : anchors) {
        a.position[0] -= scene.origin[0];
        a.position[2] -= scene.origin[2];
    }
    GrassPlacementSet set = BuildGrassPlacementSet(std::move(anchors), 8.0f * scene.spacing);
    for (GrassAnchor& a : set.anchors) {
        a.position[0] += scene.origin[0];
        a.position[2] += scene.origin[2];
    }
    for (GrassAnchorCluster& c : set.clusters) {
        c.center[0] += scene.origin[0];
        c.center[2] += scene.origin[2];
    }
    GrassWorldPlacementRequest request;
    request.anchors = set.anchors;
    request.clusters = set.clusters;
    request.world = scene.world;
    request.transformVersion = scene.world * 0x9E3779B97F4A7C15ull + 1;
    request.midrangeCellExtent = scene.midrangeExtent;
    return std::make_shared<const GrassWorldPlacement>(BuildGrassWorldPlacement(request));
}

}  // namespace tavro_test
