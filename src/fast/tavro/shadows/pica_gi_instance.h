#pragma once

// A draw's welded triangle mesh and its placement in the global-illumination scene, and the one-entry
// cache that keeps a rigid draw's object-space mesh from frame to frame.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fast/tavro/shadows/pica_scene_topology.h"
#include "fast/tavro/shadows/pica_shadow_geometry_view.h"
#include "fast/tavro/shadows/shadow_bounds.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

// Immutable once built; shared.
struct PicaGiTriangleMesh {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
    ShadowBounds bounds;                 // invalid without vertices
};

// The empty instance is all zero, its matrix included.
struct PicaGiInstance {
    std::shared_ptr<const PicaGiTriangleMesh> mesh;
    std::array<float, 16> objectToWorld{};  // identity for a world-space mesh
    ShadowBounds worldBounds;
    std::uint64_t placementSignature = 0;  // 0 for a world-space mesh
};

struct PicaGiGeometryCache {
    std::uint64_t key = 0;  // geometry key of the cached mesh
    std::shared_ptr<const PicaGiTriangleMesh> mesh;
};

// The draw as a welded mesh and its placement. A rigid draw with a `geometryKey` keeps its object-space
// mesh in `cache` and places it by its transform; skinned, unkeyed or nonhomogeneous draws get a
// world-space mesh with the identity placement and signature 0. Failures (including running out of
// memory) give the empty instance and leave the cache as it was.
PicaGiInstance BuildPicaGiInstance(const PicaShadowGeometryView& view, PicaSceneTopology topology,
                                   const PicaVertexShaderHookLayout& layout, std::uint32_t boolUniforms,
                                   std::span<const std::uint8_t> uniformBytes,
                                   const std::array<float, 16>& viewToWorld, std::uint64_t geometryKey,
                                   PicaGiGeometryCache& cache);

}  // namespace Fast::Renderer3ds
