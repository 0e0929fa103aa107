// The backend members of draw classification and surface lighting, fed by the backend's own frame
// state: settings, environment, effect graph, schedule and the (unavailable) shadow histories.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "surface_lighting_test_support.h"
#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_classify.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lighting.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_records.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_records.h"

namespace Fast {

// Lets the tests write the backend's live frame settings and read how often its lighting view
// cache was built. The struct stands outside the unnamed namespace, so its qualified name stays
// the same wherever it is declared.
struct GfxRenderingAPIVulkanPicaDrawLightingTestAccess {
    using R = GfxRenderingAPIVulkan;
    static FrameSettingsStep& FrameSettings(R& r) { return *r.mFrameSettings; }
    static const PicaSurfaceLightingViewCache& ViewCache(R& r) { return r.mPicaDraw->mPicaSurfaceLightingViewCache; }
};

namespace {

using PicaDrawLightingAccess = GfxRenderingAPIVulkanPicaDrawLightingTestAccess;
namespace R3 = Renderer3ds;

// Sets up one lit, depth-tested scene draw and frame settings that allow it to be relit. Each test
// then changes only the input it is about. The byte vectors are members because the draw view
// refers to them for the whole test.
class GfxVulkanPicaDrawMembersTest : public vulkan_backend_test::BackendRendererTest {
protected:
    void SetUp() override {
        BackendRendererTest::SetUp();
        const surface_test::Uniforms registers = surface_test::Uniforms::Lit();
        // The leading 80 bytes hold the hook's own uniforms and the register block follows. Byte
        // 128 + 8 = 136 is therefore 56 bytes into the registers, and an 80 that changes must move
        // that write too.
        vertex_.assign(80, 0);
        vertex_.insert(vertex_.end(), registers.bytes.begin(), registers.bytes.end());
        std::memcpy(vertex_.data(), &surface_test::kLit, sizeof(surface_test::kLit));
        const float minusOne = -1.0f;
        std::memcpy(vertex_.data() + 128 + 8, &minusOne, sizeof(minusOne));
        fragment_.assign(6112, 0);
        view_.temporal_vertex_program.hook_layout = surface_test::Layout();
        // Both vectors have their final size by now. The relief test later writes into fragment_
        // in place and expects the draw to see it, so neither vector should be resized after this
        // point.
        view_.vertex_uniform_bytes = vertex_;
        view_.fragment_uniform_bytes = fragment_;
        view_.target_namespace = 2;
        view_.color_physical_address = 0x18000000;
        view_.composition_domain = 1;
        view_.composition_layer = 1;
        view_.depth_test_enabled = true;
        view_.depth_write_enabled = true;
        // An identity matrix can be inverted, so a viewToWorld exists for the lighting test to
        // find. The NaN test spoils element 5 of it.
        view_.light_binding.worldToView = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

        FrameSettingsStep& frame = PicaDrawLightingAccess::FrameSettings(*renderer_);
        frame.settings.Effects.SurfaceLighting = Tavro::SurfaceLightingMode::PerPixel;
        // Nine is more than the effects block passes on: the effects test below reads back 5.
        frame.settings.Effects.Toon.LightBands = 9;
        frame.features.nativeFidelity = false;
        frame.environment.enabled = true;
        frame.environment.rimLight.enabled = true;
        frame.environment.rimLight.scope = R3::PicaRimLightScope::ActorsAndWorld;
    }

    std::vector<std::uint8_t> vertex_;
    std::vector<std::uint8_t> fragment_;
    R3::PicaDrawView view_;
};

// The classification result is handed on to the shadow and lighting steps, so this test covers the
// chain as a draw would run it.
TEST_F(GfxVulkanPicaDrawMembersTest, ClassifiesAndLightsFromTheFrameState) {
    const PicaDrawClassification c = VulkanPicaDrawStages::ClassifyNativePicaDraw(*renderer_, view_);
    EXPECT_TRUE(c.presentation);
    EXPECT_TRUE(c.surfaceLightingCandidate);
    EXPECT_FALSE(c.directionalShadowReceiver) << "the frame's graph holds no shadow lighting pass";
    EXPECT_FALSE(c.pointShadowLighting);
    EXPECT_FALSE(VulkanPicaDrawStages::NativePicaPointShadowAssignment(*renderer_, view_, c).has_value());

    const GfxRenderingAPIVulkan::NativePicaSurfaceLighting lighting =
        VulkanPicaDrawStages::BuildNativePicaSurfaceLighting(*renderer_, view_, c, {}, nullptr);
    // These two must be ASSERT checks, because the next expectation dereferences the block.
    ASSERT_TRUE(lighting.block.has_value());
    ASSERT_TRUE(lighting.viewToWorld.has_value());
    EXPECT_NE(lighting.block->rim[0], 0.0f) << "the environment's rim reaches an opaque world draw";

    // Under native fidelity nothing is relit.
    PicaDrawLightingAccess::FrameSettings(*renderer_).features.nativeFidelity = true;
    // The view is the same as before and only the frame flag differs, so classification has to
    // read the settings afresh on each call.
    EXPECT_FALSE(VulkanPicaDrawStages::ClassifyNativePicaDraw(*renderer_, view_).surfaceLightingCandidate);
}

// The cached view is reused while the matrix compares equal to the stored one. NaN is unequal even
// to itself, so such a matrix can never hit the cache. The cost is a rebuild on every draw, but no
// stale view is served.
TEST_F(GfxVulkanPicaDrawMembersTest, NanMatrixRebuildsTheViewOnEveryDraw) {
    const PicaDrawClassification c = VulkanPicaDrawStages::ClassifyNativePicaDraw(*renderer_, view_);
    for (int i = 0; i < 3; ++i) VulkanPicaDrawStages::BuildNativePicaSurfaceLighting(*renderer_, view_, c, {}, nullptr);
    // Three draws with an unchanged matrix cost a single build.
    EXPECT_EQ(PicaDrawLightingAccess::ViewCache(*renderer_).Builds(), 1u);
    (*view_.light_binding.worldToView)[5] = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(
            VulkanPicaDrawStages::BuildNativePicaSurfaceLighting(*renderer_, view_, c, {}, nullptr).block.has_value());
    }
    // The counter is cumulative: 1 build from the first loop plus 3 from the NaN draws makes 4.
    EXPECT_EQ(PicaDrawLightingAccess::ViewCache(*renderer_).Builds(), 4u);
}

// Asks for a directional receiver when no shadow history exists, then checks the effects block's
// size and first value, and last the relief default.
TEST_F(GfxVulkanPicaDrawMembersTest, ReceiverWithoutHistoryAndEffectsBlocks) {
    const PicaDrawClassification c = VulkanPicaDrawStages::ClassifyNativePicaDraw(*renderer_, view_);
    const auto lighting = VulkanPicaDrawStages::BuildNativePicaSurfaceLighting(*renderer_, view_, c, {}, nullptr);
    const GfxRenderingAPIVulkan::NativePicaDirectionalReceiver receiver =
        VulkanPicaDrawStages::BuildNativePicaDirectionalReceiver(*renderer_, view_, c, 2, lighting, false, true);
    EXPECT_EQ(receiver.history.atlasImage, nullptr);
    EXPECT_FALSE(receiver.receiver.has_value());

    const PicaDrawEffectsBlock toon = VulkanPicaDrawStages::BuildNativePicaEffectsBlock(*renderer_, false, {});
    EXPECT_EQ(toon.size, 128u);
    float bands = 0.0f;
    std::memcpy(&bands, toon.bytes.data(), sizeof(bands));
    // SetUp asked for 9 bands and the block's first float holds 5, so the setting is limited on
    // its way to the shader.
    EXPECT_EQ(bands, 5.0f);
    // The flag adds 32 bytes to the 128-byte block.
    EXPECT_EQ(VulkanPicaDrawStages::BuildNativePicaEffectsBlock(*renderer_, true, {}).size, 160u);

    // Relief is not computed with ambient occlusion off.
    EXPECT_FALSE(VulkanPicaDrawStages::ResolveNativePicaAoRelief(*renderer_, view_, c).computed);
}

// Relief comes from the one surface-colour texture the combiner reads; the unit the view excludes does
// not count as a second one.
TEST_F(GfxVulkanPicaDrawMembersTest, TheViewsExcludedUnitLeavesTheOtherAsReliefUnit) {
    FrameSettingsStep& frame = PicaDrawLightingAccess::FrameSettings(*renderer_);
    // Relief needs ambient occlusion switched on as well as a relief strength, so both are set
    // here.
    frame.settings.Effects.AO.Mode = Tavro::AmbientOcclusionMode::GTAO;
    frame.settings.Effects.AO.TextureRelief = Tavro::AmbientOcclusionRelief::Medium;
    R3::PicaTevProgram program;
    // Source codes are packed four bits apart: 3 | (4 << 4) = 0x43 names texture 0 first and
    // texture 1 second.
    program.stages[0] = {3u | (4u << 4), 0, 1, 0};  // texture 0 times texture 1
    // The remaining five stages name neither texture, so stage 0 alone decides which units count
    // as read.
    for (std::size_t stage = 1; stage < 6; ++stage) program.stages[stage] = {15, 0, 0, 0};
    std::memcpy(fragment_.data() + 2112, &program, sizeof(program));
    // Every unit gets the same route, which leaves the exclusion as the only difference between
    // the cases.
    for (auto& route : view_.fragment_hook_layout.texture_coordinates) route = {.coordinate = 0, .mode = 1};
    const PicaDrawClassification c = VulkanPicaDrawStages::ClassifyNativePicaDraw(*renderer_, view_);

    struct Case {
        bool excluded;
        std::uint8_t unit, relief;
    };
    // With nothing excluded, two textures are read and there is no single relief unit. Excluding
    // unit 1 leaves 0, and excluding 0 leaves 1. Excluding unit 2, which the combiner does not
    // read, still leaves two, so again none is chosen.
    const Case cases[] = {{false, 0, kPicaNoAoReliefUnit}, {true, 1, 0}, {true, 0, 1}, {true, 2, kPicaNoAoReliefUnit}};
    for (const Case& each : cases) {
        view_.fragment_features.unit_excluded = each.excluded;
        view_.fragment_features.excluded_unit = each.unit;
        const PicaAoReliefResult relief = VulkanPicaDrawStages::ResolveNativePicaAoRelief(*renderer_, view_, c);
        // Having no relief unit is still a computed answer, unlike the case with ambient occlusion
        // off.
        EXPECT_TRUE(relief.computed);
        EXPECT_EQ(relief.unit, each.relief) << each.excluded << " " << int{each.unit};
    }
}

}  // namespace
}  // namespace Fast
