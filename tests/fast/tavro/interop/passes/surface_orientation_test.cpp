#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/depth/depth_convention.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/interop/passes/ambient_occlusion_pass.h"
#include "fast/tavro/interop/passes/hiz_reflection_pass.h"
#include "fast/tavro/interop/passes/motion_vector_pass.h"
#include "fast/tavro/interop/passes/reflection_material_resolve_pass.h"
#include "fast/tavro/settings/effects_settings.h"

namespace {

using namespace Fast::Tavro;

// Where a surface texel coordinate lands in screen NDC for an orientation code: 0 upright; bit 0 the
// surface is stored rotated (x from v, y from u); bit 1 it is also flipped (x from 1 - v).
std::array<float, 2> NdcOfCode(std::uint32_t code, float u, float v) {
    if ((code & 1u) == 0) return {2.0f * u - 1.0f, 2.0f * v - 1.0f};
    const float x = (code & 2u) != 0 ? 1.0f - v : v;
    return {2.0f * x - 1.0f, 2.0f * u - 1.0f};
}

// The surface orientation is stated by the ambient occlusion (its view rays), the Hi-Z reflections, the
// motion vectors and the material resolve: every one must put a surface texel at the same place on screen.
TEST(SurfaceOrientation, EveryPassMapsSurfaceTexelsToTheSameScreenPosition) {
    Fast::Renderer3ds::PicaPerspectiveCameraState camera;
    camera.near = 1.0f;
    camera.far = 100.0f;
    camera.projection[0] = 1.25f;
    camera.projection[5] = 2.0f;
    camera.projection[8] = 0.125f;
    camera.projection[9] = -0.25f;
    camera.eye = {0.0f, 0.0f, 0.0f};
    camera.target = {0.0f, 0.0f, -1.0f};
    camera.has_camera = true;
    const EffectsSettings settings;
    const TemporalViewState view;

    struct Case {
        const char* what;
        std::optional<PicaSurfaceCoordinates> coordinates;
        std::uint32_t code;
    };
    const std::vector<Case> cases = {{"upright", std::nullopt, 0},
                                     {"rotated", PicaSurfaceCoordinates{0}, 1},
                                     {"rotated and flipped", PicaSurfaceCoordinates{1}, 3}};
    const std::vector<std::array<float, 2>> texels = {{0.1f, 0.8f}, {0.5f, 0.5f}, {0.9f, 0.25f}, {0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReflectionPush push = BuildReflectionPush(240, 400, 1, camera, settings, c.coordinates);
        MotionVectorState motion;
        ASSERT_TRUE(BuildMotionVectorState(view, camera, DepthConvention::Standard, 240, 400, c.coordinates, motion));
        const std::uint32_t codes[] = {push.surface_orientation, motion.extent[2],
                                       ReflectionResolveOrientation(c.coordinates)};
        for (const std::uint32_t code : codes) EXPECT_EQ(code, c.code);
        for (const auto& [u, v] : texels) {
            SCOPED_TRACE(::testing::Message() << "texel " << u << "," << v);
            const std::array<float, 2> expected = NdcOfCode(c.code, u, v);
            for (const std::uint32_t code : codes) {
                EXPECT_EQ(NdcOfCode(code, u, v), expected);
            }
            // The occlusion always takes the surface as rotated; its view ray at depth 1 projects back to NDC.
            if (!c.coordinates) continue;
            const Fast::Renderer::GtaoState gtao = BuildGtaoState(240, 400, camera, false, settings,
                                                                  *c.coordinates, 0);
            const float x = gtao.view_x[0] * u + gtao.view_x[1] * v + gtao.view_x[2];
            const float y = gtao.view_y[0] * u + gtao.view_y[1] * v + gtao.view_y[2];
            EXPECT_NEAR(camera.projection[0] * x - camera.projection[8], expected[0], 1e-6f);
            EXPECT_NEAR(camera.projection[5] * y - camera.projection[9], expected[1], 1e-6f);
        }
    }
}

}  // namespace
