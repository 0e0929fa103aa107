#pragma once

// Fine shadow sample grids near up to two focus boxes (the player and actors): the source triangles
// on which a box's shadow falls get a patch of extra points over the part the shadow covers, so that
// the blades there see a sharper shadow than the coarse grid gives. Frame-recording thread only.

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "fast/records/shadow_bounds.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {

inline constexpr std::uint32_t kGrassShadowRefinementPatchesPerFocus = 128;
inline constexpr std::uint32_t kGrassShadowRefinementMaxPoints = 4096;
inline constexpr float kGrassShadowRefinementCellSize = 4.0f;
inline constexpr float kGrassShadowRefinementFade = 8.0f;

// One refined triangle; the GPU reads it as GrassShadowPatch (kGrassShadowRefinementShader).
struct GrassShadowRefinementPatch {
    std::array<float, 4> a{};          // vertex a (world), w: grid spacing
    std::array<float, 4> b{};          // vertex b, w: fade distance
    std::array<float, 4> c{};          // vertex c, w: focus index (0 or 1)
    std::array<float, 4> normal{};     // w: projection axis as raw u32 bits
    std::array<float, 4> footprint{};  // focus shadow on the plane: min u, min v, max u, max v
    std::array<float, 4> grid{};       // origin u, origin v, 1 / spacing, selection score
    std::array<std::uint32_t, 4> address{};  // first refined point, columns, rows, surface index
};
static_assert(sizeof(GrassShadowRefinementPatch) == 112 && std::is_trivially_copyable_v<GrassShadowRefinementPatch>);

// The workspace, owned by the shadow grid pass and rebuilt by every call.
struct GrassShadowRefinement {
    std::vector<GrassShadowRefinementPatch> refinementPatches;
    // Per surface: the 1-based number of the patch refining it for focus 0 and 1, 0 for none.
    std::vector<std::array<std::uint32_t, 2>> surfaceRanges;
    std::uint32_t refinedPoints = 0;
    float cellSize = kGrassShadowRefinementCellSize;
};

// The projection axis of a normal: its largest component by magnitude, an earlier one on ties.
std::uint32_t GrassShadowProjectionAxis(const std::array<float, 3>& normal);

// Rebuilds `out` from the surfaces, the two focus boxes (invalid ones are skipped) and the world
// direction toward the light. Throws std::runtime_error "grass refinement surfaces exceed uint32
// addressing" for 2^32 surfaces or more; degenerate surfaces are skipped. Allocates only while the
// workspace grows.
void BuildGrassShadowRefinement(std::span<const GrassShadowSurface> surfaces,
                                const std::array<Renderer3ds::ShadowBounds, 2>& focus,
                                const std::array<float, 3>& lightDirection, GrassShadowRefinement& out);

}  // namespace Fast::Tavro
