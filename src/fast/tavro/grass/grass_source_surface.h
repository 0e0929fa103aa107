#pragma once

// One recognised grass surface as placement sees it, and the blade anchors extraction makes on it.
// The anchor record is copied byte for byte into the persistent cache and GPU buffers.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_overlay_records.h"
#include "fast/tavro/grass/grass_placement_view.h"
#include "fast/tavro/grass/grass_texture_wrap.h"

namespace Fast::Tavro {

// A vertex's `auxiliary` holds its barycentric weights in the parent triangle of a subdivided
// surface.
struct GrassSourceSurface {
    std::uint64_t geometry = 0;  // low 32 bits enter every sample's seed
    std::uint64_t sourceVersion = 0;
    std::uint64_t meshHash = 0;
    std::uint64_t textureHash = 0;
    std::uint8_t textureSlot = 0;
    GrassTextureWrap wrapU = GrassTextureWrap::Repeat;
    GrassTextureWrap wrapV = GrassTextureWrap::Repeat;
    std::array<float, 16> transform{};  // source to placement space, by rows
    bool identity = false;              // positions already are placement positions
    std::span<const GrassSourceVertex> vertices;
    std::span<const std::uint32_t> indices;
    GrassPlacementView view;
    std::span<const std::array<std::uint32_t, 3>> parentTriangles;  // empty, or one per triangle
    std::shared_ptr<const GrassOverlaySet> overlays;
};

struct GrassAnchor {
    // Bits 0-47 three u16 vertex indices, 48-55 and 56-63 the weights of vertices 1 and 2 in 1/255.
    std::uint64_t surfaceReference = 0;
    std::array<float, 3> position{};  // source space
    std::array<float, 3> normal{};
    std::array<float, 2> uv{};  // not wrapped
    float height = 0.0f;
    float width = 0.0f;
    float phase = 0.0f;
    std::array<float, 2> widthAxis{};
    std::uint32_t seed = 0;  // never 0
};
static_assert(sizeof(GrassAnchor) == 64 && std::is_trivially_copyable_v<GrassAnchor>);

// A point of the surface in placement space.
std::array<float, 3> GrassSurfaceToPlacement(const GrassSourceSurface& surface, const std::array<float, 3>& p);

}  // namespace Fast::Tavro
