// Guest vertices, indices and matrices as grass placement meets them: extraction, the placement set
// and the world placement build either fail with one of their errors or give a placement that keeps
// every invariant.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_placement_set.h"
#include "fast/tavro/grass/grass_surface_extractor.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_grass_placement {

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

using Reader = tavro_fuzz::ByteReader;

}  // namespace

// Bytes: flags (bit 0 identity, bit 1 focused, bit 2 shadow grid, bit 3 midrange, bit 4 adaptive,
// bit 5 clustering), the vertex and triangle counts (u8 each), the budget (u16), density, spacing,
// randomness, cluster cell and midrange extent (f32 each), the seed (u32), 16 transform floats,
// the vertices (position, uv: five f32 each), the indices (u8 each, reaching past the vertices),
// then the 4 x 4 mask bytes.
TAVRO_FUZZ_TARGET(grass_placement) {
    using namespace Fast::Tavro;
    Reader in(data, size);
    const auto flags = in.Take<std::uint8_t>();
    const std::uint32_t vertexCount = in.Take<std::uint8_t>() % 65;
    const std::uint32_t triangleCount = in.Take<std::uint8_t>() % 33;
    const std::uint32_t budget = in.Take<std::uint16_t>() % 4097;
    GrassGenerationSettings settings;
    settings.InstancesPerSquareMeter = in.Take<float>();
    settings.MinimumSpacing = in.Take<float>();
    settings.IndividualRandomness = in.Take<float>();
    const float cellSize = in.Take<float>();
    const float extent = in.Take<float>();
    settings.Seed = in.Take<std::uint32_t>();
    settings.ClusterStrength = (flags & 32) != 0 ? 0.7f : 0.0f;
    std::array<float, 16> transform{};
    for (float& m : transform) m = in.Take<float>();
    std::vector<GrassSourceVertex> vertices(vertexCount);
    for (GrassSourceVertex& v : vertices) {
        for (float& p : v.position) p = in.Take<float>();
        for (float& t : v.uv) t = in.Take<float>();
    }
    std::vector<std::uint32_t> indices(3 * std::size_t{triangleCount});
    for (std::uint32_t& index : indices) index = in.Take<std::uint8_t>() % (vertexCount + 2);
    GrassScalarMask mask;
    mask.width = 4;
    mask.height = 4;
    for (int i = 0; i < 16; ++i) mask.values.push_back(in.Take<std::uint8_t>());

    GrassSourceSurface surface;
    surface.geometry = 0x77;
    surface.identity = (flags & 1) != 0;
    surface.transform = transform;
    surface.vertices = vertices;
    surface.indices = indices;
    if ((flags & 2) != 0) {
        surface.view.focused = true;
        surface.view.viewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        surface.view.focusDistance = 1e6f;
        surface.view.referenceDistance = 100.0f;
        surface.view.minimumWeight = 0.1f;
        surface.view.margin = 1e6f;
    }
    GrassPlacementRule rule;
    rule.InputBlack = 0.0f;
    try {
        const std::vector<GrassAnchor> anchors = GrassSurfaceExtractor::Extract(surface, rule, settings, mask, budget);
        Check(anchors.size() <= budget);
        for (const GrassAnchor& a : anchors) {
            Check(a.seed != 0);
            Check((a.surfaceReference >> 56) <= 255 - ((a.surfaceReference >> 48) & 0xFF));
        }
        const GrassPlacementSet set = BuildGrassPlacementSet(anchors, cellSize);
        Check(set.anchors.size() == anchors.size());
        GrassWorldPlacementRequest request;
        request.anchors = set.anchors;
        request.clusters = set.clusters;
        request.vertices = vertices;
        request.identityTransform = surface.identity;
        request.transform = transform;
        request.buildShadowGrid = (flags & 4) != 0;
        request.midrangeCellExtent = (flags & 8) != 0 ? extent : 0.0f;
        request.midrangeAdaptive = (flags & 16) != 0;
        request.midrangeAdaptiveCapacity = 50;
        request.interiorMask = &mask;
        request.rule = &rule;
        const GrassWorldPlacement placement = BuildGrassWorldPlacement(request);
        std::string message;
        Check(CheckGrassWorldPlacement(placement, &message));
    } catch (const std::invalid_argument&) {
    } catch (const std::runtime_error&) {
    }
}

}  // namespace tavro_fuzz_grass_placement
