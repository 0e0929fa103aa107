// The grass pass on lavapipe with the directional shadow: a lit ground draw gives the three-output
// surface lighting a directional part, a synthetic history shadows half of the field, and the
// blades drawn over the shadowed half come out darker than those over the lit half.

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/tavro/grass/visual_clock.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "grass_depth_target_fixture.h"
#include "grass_generated_draw_fixture.h"
#include "grass_overlay_fixture.h"
#include "grass_pass_settings_fixture.h"
#include "grass_shader_cache_folder.h"
#include "tavro_test/grass_shadow_history.h"
#include "tavro_test/grass_synthetic_placement.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using namespace Renderer3ds;

constexpr std::uint64_t kShadowPassTexture = 0x7E;
constexpr std::uint64_t kSubmission = 0x4401;
constexpr std::uint32_t kStride = 32;  // position, then the colour that is also the normal
constexpr std::uint64_t kUniformBytes = 8192;
constexpr std::uint64_t kLightingOffset = 2048;
constexpr std::uint32_t kSize = 256;
// The field covers x and z in [0, 20]; the light's frame is centred on it.
constexpr float kSide = 300.0f;
constexpr float kCentreX = 150.0f;
constexpr float kCentreZ = 150.0f;
constexpr float kPageWorld = 64.0f;

// World x and z map to light x and y around the field's centre; depth is 0.001 y + 0.5, so the
// ground receives at depth 0.5.
VirtualShadowLayout FieldLayout() {
    VirtualShadowLayout layout;
    layout.worldToLight = {1, 0, 0, 0, 0, 0, 0.001f, 0, 0, 1, 0, 0, -kCentreX, -kCentreZ, 0.5f, 1};
    layout.cameraLight = {0, 0, 0.5f};
    layout.levelCount = 5;
    for (std::uint32_t i = 0; i < 5; ++i) layout.levels[i] = {{-4, -4}, kPageWorld * static_cast<float>(1u << i)};
    layout.resolution = grass_test::kShadowResolution;
    layout.extent = 2000.0f;
    return layout;
}

// At every level the pages from light x = 0 on are lit: the field is shadowed for x < 10.
std::array<std::uint32_t, 640> HalfShadowedTable() {
    std::array<std::uint32_t, 640> table{};
    table.fill(grass_test::kShadowedPage);
    for (std::uint32_t level = 0; level < 5; ++level) {
        for (std::uint32_t y = 0; y < 8; ++y) {
            for (std::uint32_t x = 4; x < 8; ++x) table[level * 64 + y * 8 + x] = grass_test::kLitPage;
        }
    }
    return table;
}

// Position from input 0 and primary colour from input 1, with the transform and surface layout of
// a recognised program: the normal is input 1 through the model (f7..f9) and view (f4..f6) rows.
grass_test::GeneratedProgram LitGround() { return grass_test::GeneratedSurfaceProgram(88); }

class InteractiveGrassShadowTest : public ::testing::Test {
protected:
    void SetUp() override {
        compiler.Configure(grass_test::SharedShaderCacheFolder());
        bridge.Clear();
        textures.Clear();
        VisualClock::Instance().Reset();
        plan = BuildEffectGeometryProviderPlan(
            BuildPicaExtensionGraph({.directional_shadows = true, .interactive_grass = true}),
            PicaExtensionPassName(PicaExtensionPass::InteractiveGrass));
        settings = grass_test::OneSourceSettings(kShadowPassTexture);
        camera.has_camera = true;
        camera.eye = {kCentreX, 120, -120};
        camera.target = {kCentreX, 0, kCentreZ};
        camera.world_to_clip = tavro_test::GrassTestLookingAt(camera.eye, camera.target);
        pass.Implementation().placementCache.builder.SetCacheDirectory({});
        pass.Implementation().gpuSelectionOn = false;

        MakeLitGroundDraw();
        shadow.SetCheckerAtlases();
    }
    void TearDown() override {
        pass.Implementation().placementCache.builder.WaitForIdle();
        pass.Shutdown();
        shadow.Destroy();
        context.DestroyBuffer(vertices);
        context.DestroyBuffer(uniforms);
        context.Teardown();
        context.ExpectNoValidationMessages();
        bridge.Clear();
        textures.Clear();
    }

    // The ground's four corners with an upward normal, identity model and view rows, and a lighting
    // block with one scene directional light straight down the shadow's direction.
    void MakeLitGroundDraw() {
        // The frame's uniform buffer, whose surface lighting range is also read as a storage buffer.
        uniforms = context.CreateHostBuffer(kUniformBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        auto* bytes = static_cast<std::uint8_t*>(uniforms.mapped);
        std::memset(bytes, 0, kUniformBytes);
        const auto put = [&](std::uint64_t offset, std::array<float, 4> v) { std::memcpy(bytes + offset, v.data(), 16); };
        for (std::uint32_t row = 0; row < 3; ++row) {
            std::array<float, 4> unit{0, 0, 0, 0};
            unit[row] = 1.0f;
            put(80 + 16 * (4 + row), unit);
            put(80 + 16 * (7 + row), unit);
            put(kLightingOffset + 64 + 16 * row, unit);  // view to world
        }
        const std::array<std::uint32_t, 4> control{0, 0, 1, 0};  // one scene directional light
        std::memcpy(bytes + kLightingOffset + 48, control.data(), 16);
        put(kLightingOffset + 352, {0, 1, 0, 0});        // its direction
        put(kLightingOffset + 384, {0.5f, 0.5f, 0.5f, 0});  // its colour

        vertices = context.CreateHostBuffer(4 * kStride, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        auto* floats = static_cast<float*>(vertices.mapped);
        const std::array<std::array<float, 2>, 4> corners{{{0, 0}, {kSide, 0}, {0, kSide}, {kSide, kSide}}};
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::array<float, 8> vertex{corners[k][0], 0, corners[k][1], 1, 0, 0.5f, 0, 1};
            std::memcpy(floats + 8 * k, vertex.data(), 32);
        }
        streams = {PicaSceneVertexBufferBinding{0, 0, 4 * kStride, kStride}};
        layout = grass_test::PositionColourLayout(6, 4, kStride);
        record = grass_test::GeneratedDrawRecord(kSubmission, kSubmission, program, layout, uniforms, kUniformBytes,
                                                 vertices);
        record.fragment_lighting_uniforms = {kLightingOffset, 2992};
    }

    void Field(std::uint64_t frame) {
        textures.ObserveDecoded(kShadowPassTexture, 4, 4, std::vector<std::uint8_t>(64, 0xFF));
        GrassSceneMesh mesh = grass_test::Source(1, frame, 1, kSide);
        mesh.submission = kSubmission;
        mesh.worldSpaceVertices = true;
        bridge.Publish(mesh);
    }

    bool Prepare(std::uint64_t frame, const NriDirectionalShadowHistorySnapshot& history) {
        PicaResolvedDrawStreamView stream;
        stream.frame_id = frame;
        stream.draws = std::span(&record, 1);
        stream.vertex_bindings = streams;
        VkCommandBuffer commandBuffer = context.BeginOneTimeCommands();
        const bool drew = pass.Prepare(commandBuffer, kSize, kSize, camera, settings, toon, stream, frame, 0xA, 1, 0,
                                       plan, history, {0.0f, 0.0f}, false, false, nullptr);
        context.EndOneTimeCommands(commandBuffer);
        return drew;
    }

    // Records `DrawPrepared` into a cleared colour target with a depth attachment and reads it back.
    std::vector<std::uint8_t> Draw() {
        bool drew = false;
        std::vector<std::uint8_t> texels = grass_test::DrawIntoClearedTarget(
            context, kSize, [&](VkCommandBuffer cb) { return pass.DrawPrepared(cb, kSize, kSize, plan, 0); }, drew);
        EXPECT_TRUE(drew);
        return texels;
    }

    tavro_test::VulkanTestContext context{[] {
        tavro_test::VulkanTestOptions options;
        options.maintenance4 = true;
        options.synchronization_validation = true;
        return options;
    }()};
    Renderer::CachedPassShaderCompiler compiler;
    InteractiveGrassPass pass;
    grass_test::SyntheticShadowHistory shadow{context};
    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    GrassTextureSourceCache& textures = GrassTextureSourceCache::Instance();
    EffectGeometryProviderPlan plan;
    InteractiveGrassSettings settings;
    ToonSurfaceParameters toon;
    PicaPerspectiveCameraState camera;
    tavro_test::VulkanTestBuffer uniforms;
    tavro_test::VulkanTestBuffer vertices;
    std::vector<PicaSceneVertexBufferBinding> streams;
    grass_test::GeneratedProgram program = LitGround();
    PicaResolvedVertexLayout layout;
    PicaResolvedDrawRecord record;
};

struct HalfLuminance {
    double mean[2] = {0, 0};  // upper, lower
    std::size_t pixels[2] = {0, 0};
};

// Mean luminance of the covered pixels above and below the centre row, leaving out a band in the
// middle where the blades cross over and the shadow's filter blends the two sides.
HalfLuminance MeasureHalves(const std::vector<std::uint8_t>& texels) {
    HalfLuminance h;
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            const std::uint8_t* p = texels.data() + 4 * (std::size_t{y} * kSize + x);
            if (p[3] == 0) continue;
            const int side = y < kSize / 2 - 16 ? 0 : y >= kSize / 2 + 16 ? 1 : -1;
            if (side < 0) continue;
            h.mean[side] += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            ++h.pixels[side];
        }
    }
    for (int s = 0; s < 2; ++s) h.mean[s] /= static_cast<double>(std::max<std::size_t>(h.pixels[s], 1));
    return h;
}

TEST_F(InteractiveGrassShadowTest, BladesOverTheShadowedHalfAreDarker) {
    ASSERT_TRUE(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, VK_NULL_HANDLE, VK_NULL_HANDLE,
                                VK_SAMPLE_COUNT_1_BIT, true, VK_FORMAT_D32_SFLOAT, VK_NULL_HANDLE));
    ASSERT_TRUE(plan.Requires(EffectResource::PublishedDirectionalShadowMap));
    // Which half of the target the lit side (world x > 150) lands on: the native targets are
    // stored turned, so the camera's clip x runs along the rows, up from the bottom one.
    const std::array<float, 16>& m = camera.world_to_clip;
    const float litX = m[0] * 225.0f + m[8] * kCentreZ + m[12];
    const float litW = m[3] * 225.0f + m[11] * kCentreZ + m[15];
    const int litSide = litX / litW > 0.0f ? 0 : 1;

    struct Case {
        const char* name;
        bool half;
    };
    std::uint64_t frame = 20;
    HalfLuminance allLit;
    for (const Case c : {Case{"all lit", false}, Case{"half shadowed", true}}) {
        SCOPED_TRACE(c.name);
        NriDirectionalShadowHistorySnapshot history;
        bool prepared = false;
        // The first frame may only queue the placement's build.
        for (int attempt = 0; attempt < 3 && !prepared; ++attempt, ++frame) {
            history = shadow.Snapshot(frame, FieldLayout(), {0, 1, 0});
            if (c.half) {
                history.state.pageTable = HalfShadowedTable();
            } else {
                history.state.pageTable.fill(grass_test::kLitPage);
            }
            Field(frame);
            prepared = Prepare(frame, history);
            if (!prepared) pass.Implementation().placementCache.builder.WaitForIdle();
        }
        ASSERT_TRUE(prepared) << int{static_cast<std::uint8_t>(GrassRenderTelemetry::Instance().Snapshot().status)}
                              << " " << pass.UnavailableReason();
        EXPECT_TRUE(pass.Implementation().activeShadowFlag) << "the placement carries a shadow grid";
        const HalfLuminance h = MeasureHalves(Draw());
        ASSERT_GT(h.pixels[0], 200u);
        ASSERT_GT(h.pixels[1], 200u);
        const double lit = h.mean[litSide], shadowed = h.mean[1 - litSide];
        if (c.half) {
            // The same blades as before: the lit half keeps its colour, the other half darkens.
            EXPECT_EQ(h.pixels[0], allLit.pixels[0]);
            EXPECT_EQ(h.pixels[1], allLit.pixels[1]);
            EXPECT_NEAR(lit, allLit.mean[litSide], 0.02 * lit);
            EXPECT_LT(shadowed, 0.8 * lit) << "lit " << lit << ", shadowed " << shadowed;
            EXPECT_LT(shadowed, 0.8 * allLit.mean[1 - litSide]);
        } else {
            EXPECT_NEAR(shadowed, lit, 0.1 * lit) << "both halves lit";
            allLit = h;
        }
    }
}

}  // namespace
}  // namespace Fast::Tavro
