#pragma once

// What the blade shaders know about one drawn grass placement: the environment record the blade
// vertex shader reads from its storage buffer (std430, 1,680 bytes, laid out like the GLSL structure
// of the same name), the frame's view basis, the choice of the matrix that takes placement positions
// to clip space, and the per-placement record `Prepare` builds beside each placement request. Pure
// functions of their arguments.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "fast/tavro/grass/grass_frustum.h"
#include "fast/tavro/grass/grass_scene_mesh.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "fast/tavro/settings/toon_surface_parameters.h"

namespace Fast::Tavro {

struct GrassWorldPlacement;

using GrassVec4 = std::array<float, 4>;

struct GrassEnvironmentRecord {
    GrassVec4 color_and_mode{};  // fog colour and mode (1 or 2), when fog applies
    std::array<std::array<float, 2>, 128> lut{};  // the fog table, when fog applies
    GrassVec4 wind_direction_time{};
    GrassVec4 wind_primary{};
    GrassVec4 wind_detail{};
    GrassVec4 camera_position{};  // placement space
    GrassVec4 appearance_root{};
    GrassVec4 appearance_tip{};
    GrassVec4 texture_color{};  // zero without a valid average colour
    GrassVec4 texture_brightness_flags{};
    std::array<GrassVec4, 3> light_directions{};
    std::array<GrassVec4, 3> light_diffuse{};
    std::array<GrassVec4, 3> light_ambient{};
    GrassVec4 view_forward{};
    GrassVec4 view_side{};
    GrassVec4 view_up{};
    GrassVec4 blade_shape{};
    GrassVec4 tuft_lod{};
    GrassVec4 distance_lod{};
    GrassVec4 tuft_style{};
    ToonSurfaceParameters toon{};
    std::array<std::uint32_t, 4> native_lighting{};  // filled by the surface lighting step
    GrassVec4 rim_distance{};
    std::array<float, 16> previous_position_to_clip{};  // from the motion history
    GrassVec4 previous_camera_time{};
    GrassVec4 motion_state{};
};

static_assert(sizeof(ToonSurfaceParameters) == 128);
static_assert(offsetof(GrassEnvironmentRecord, color_and_mode) == 0);
static_assert(offsetof(GrassEnvironmentRecord, lut) == 16);
static_assert(offsetof(GrassEnvironmentRecord, wind_direction_time) == 1040);
static_assert(offsetof(GrassEnvironmentRecord, wind_primary) == 1056);
static_assert(offsetof(GrassEnvironmentRecord, wind_detail) == 1072);
static_assert(offsetof(GrassEnvironmentRecord, camera_position) == 1088);
static_assert(offsetof(GrassEnvironmentRecord, appearance_root) == 1104);
static_assert(offsetof(GrassEnvironmentRecord, appearance_tip) == 1120);
static_assert(offsetof(GrassEnvironmentRecord, texture_color) == 1136);
static_assert(offsetof(GrassEnvironmentRecord, texture_brightness_flags) == 1152);
static_assert(offsetof(GrassEnvironmentRecord, light_directions) == 1168);
static_assert(offsetof(GrassEnvironmentRecord, light_diffuse) == 1216);
static_assert(offsetof(GrassEnvironmentRecord, light_ambient) == 1264);
static_assert(offsetof(GrassEnvironmentRecord, view_forward) == 1312);
static_assert(offsetof(GrassEnvironmentRecord, view_side) == 1328);
static_assert(offsetof(GrassEnvironmentRecord, view_up) == 1344);
static_assert(offsetof(GrassEnvironmentRecord, blade_shape) == 1360);
static_assert(offsetof(GrassEnvironmentRecord, tuft_lod) == 1376);
static_assert(offsetof(GrassEnvironmentRecord, distance_lod) == 1392);
static_assert(offsetof(GrassEnvironmentRecord, tuft_style) == 1408);
static_assert(offsetof(GrassEnvironmentRecord, toon) == 1424);
static_assert(offsetof(GrassEnvironmentRecord, native_lighting) == 1552);
static_assert(offsetof(GrassEnvironmentRecord, rim_distance) == 1568);
static_assert(offsetof(GrassEnvironmentRecord, previous_position_to_clip) == 1584);
static_assert(offsetof(GrassEnvironmentRecord, previous_camera_time) == 1648);
static_assert(offsetof(GrassEnvironmentRecord, motion_state) == 1664);
static_assert(sizeof(GrassEnvironmentRecord) == 1680);

// The camera's axes, the same for every record of a frame; zero where degenerate.
struct GrassViewBasis {
    std::array<float, 3> forward{};
    std::array<float, 3> side{};
    std::array<float, 3> up{};
};

GrassViewBasis BuildGrassViewBasis(const std::array<float, 3>& eye, const std::array<float, 3>& lookAt);

// The matrix (column-major) that takes one mesh's placement positions to clip space.
struct GrassPlacementProjection {
    std::array<float, 16> positionToClip{};
    std::uint32_t projectionFlag = 0;  // 1: the guest's own projection, 0: the renderer's camera
    GrassFrustumRadiusScale frustumRadiusScale;
    std::array<float, 3> cameraPosition{};  // placement space
};

// The mesh's own clip transform over its inverse world transform when it has one and the world
// transform is invertible (|det| of its 3 x 3 block at least 1e-12); else the camera's matrix.
GrassPlacementProjection ChooseGrassPlacementProjection(const std::array<float, 16>& cameraPositionToClip,
                                                        const std::array<float, 3>& cameraEye,
                                                        const GrassSceneMesh& mesh);

// (the two depth-mapping floats, the w-buffer flag, the enabled flag with the guest projection).
std::array<float, 4> GrassDepthState(const GrassShadingEnvironment& shading, std::uint32_t projectionFlag);

// What every record of a frame shares.
struct GrassEnvironmentFrame {
    const InteractiveGrassSettings* settings = nullptr;
    const ToonSurfaceParameters* toon = nullptr;
    GrassViewBasis view;
    float visualTime = 0.0f;
};

// The record of one mesh before surface lighting and motion history: those members stay zero.
GrassEnvironmentRecord BuildGrassEnvironmentRecord(const GrassEnvironmentFrame& frame,
                                                   const GrassShadingEnvironment& shading,
                                                   const std::array<float, 4>& depthState,
                                                   const std::array<float, 3>& cameraPosition,
                                                   const std::optional<std::array<float, 3>>& averageColor);

// The surface lighting step's result for a record whose lighting is available: the layer, the
// shadow mode, the passthrough scale of the scale code's low 16 bits and the flag byte; blades then
// take the native lighting.
void ApplyGrassNativeLighting(GrassEnvironmentRecord& record, std::uint32_t layer, bool shadowed,
                              std::uint32_t scaleCode, std::uint32_t flags);

// 1 shifted left by the sum of the six 2-bit fields in bits 0 to 11.
std::uint32_t GrassSurfacePassthroughScale(std::uint32_t scaleCode);

// One drawn placement of the frame. The members from `positionToClip` to `reserved` (112 bytes) are
// the prototype of the blade push-constant block.
struct GrassPreparedPlacement {
    std::shared_ptr<const GrassWorldPlacement> placement;  // empty until resolution
    std::array<float, 16> positionToClip{};
    std::array<float, 4> jitter{};  // clip space: (x, y, 0, 0), the same for all placements
    std::array<float, 4> depthState{};
    std::uint32_t projectionFlag = 0;
    std::array<std::uint8_t, 12> reserved{};
    GrassEnvironmentRecord environment{};
    GrassFrustumRadiusScale frustumRadiusScale;
    std::array<float, 3> cameraPosition{};
    std::uint32_t rootOffset = 0;  // first anchor of the placement in the static set
};

// The prepared placement of `mesh` for this frame, without its placement and root offset.
GrassPreparedPlacement PrepareGrassPlacement(const GrassEnvironmentFrame& frame,
                                             const std::array<float, 16>& cameraPositionToClip,
                                             const std::array<float, 3>& cameraEye,
                                             const std::array<float, 2>& clipJitter, const GrassSceneMesh& mesh,
                                             const std::optional<std::array<float, 3>>& averageColor);

}  // namespace Fast::Tavro
