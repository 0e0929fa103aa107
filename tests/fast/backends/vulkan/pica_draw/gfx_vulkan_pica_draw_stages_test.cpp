// The backend's placement and scene-record stages of a native draw, run on a backend that was never
// initialised: they keep only CPU state (the live scene frame, the target, the current viewport and
// scissor), so no device is needed.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_geometry.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_scene.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_viewport.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_records.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_records.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"

namespace Fast {

// Reaches backend state that the tests must read or set directly. It is declared in Fast and not
// in the unnamed namespace below, because a friend declaration elsewhere can name it only with
// external linkage.
struct GfxRenderingAPIVulkanPicaDrawSceneTestAccess {
    using R = GfxRenderingAPIVulkan;
    // Slot 0 matches the first argument of BeginFrame in the fixture; records land in the frame
    // begun there.
    static Tavro::PicaSceneFrame& LiveFrame(R& r) { return r.mPicaScene->mSceneFrames[0]; }
    static std::uint64_t ContentCounter(const R& r) { return r.mPicaTargets->mNativePicaContentCounter; }
    static const VkViewport& Viewport(const R& r) { return r.mFrame->mStoredViewport; }
    static const VkRect2D& Scissor(const R& r) { return r.mFrame->mStoredScissor; }
    static std::uint64_t WaterFrameSerial(const R& r) { return r.mDisplayPath->mWaterFrameSerial; }
    static void SetFrameCounter(R& r, std::uint32_t frame) { r.mFrame->mFrameCounter = frame; }
    static bool DistanceFieldTried(const R& r) { return r.mPicaDraw->mSceneDistanceFieldTried; }
};

namespace {

using PicaDrawSceneAccess = GfxRenderingAPIVulkanPicaDrawSceneTestAccess;
using Renderer3ds::PicaDrawView;

template <typename T>
T StageHandle(std::uintptr_t value) {
    // Makes a non-null handle to compare and store. No object stands behind it, so it must not
    // reach a Vulkan call.
    return reinterpret_cast<T>(value);
}

// A backend built with a null argument, plus one draw that is valid for the scene frame. The view
// starts in domain 2, the user interface; tests about scene draws change it to 1. Views and
// pointers refer to fixture members, so a test that resizes a vector must assign it to the view
// again.
class GfxVulkanPicaDrawStagesTest : public testing::Test {
protected:
    GfxVulkanPicaDrawStagesTest() {
        // The frame counter and the scene frame both get number 12, as they would at the start of
        // a frame. The water test reads the same number back as the serial.
        PicaDrawSceneAccess::SetFrameCounter(backend, 12);
        PicaDrawSceneAccess::LiveFrame(backend).BeginFrame(0, 12);
        target.width = 1920;
        target.height = 1080;
        target.color.image = StageHandle<VkImage>(0x100);
        target.depth.image = StageHandle<VkImage>(0x200);
        defaultTexture.image = StageHandle<VkImage>(0x300);
        defaultTexture.width = defaultTexture.height = 8;
        // The three slots share one texture, which is also passed as the default texture.
        slots = {&defaultTexture, &defaultTexture, &defaultTexture};

        view.composition_domain = 2;
        view.width = 400;
        view.height = 240;
        view.color_physical_address = 0x18000000;
        view.viewport_extent = {400.0f, 240.0f, 1.0f, 0.0f};
        view.vertex_source = "void main() {}";
        view.fragment_source = "void main() { }";
        view.vertex_count = 3;
        view.vertex_uniform_bytes = vertexUniforms;
        view.fragment_uniform_bytes = fragmentUniforms;
        shader.vertex_source = view.vertex_source;
        shader.fragment_source = view.fragment_source;
    }

    // Records `view` into the live scene frame as the draw submission would.
    Tavro::PicaSceneRecordStatus Record(std::uint8_t effectiveDomain) {
        // Sets what the record needs from earlier stages. The target and the slots are not put in
        // here, since the stage takes them as separate arguments.
        NativePicaSceneRecordInputs inputs;
        inputs.effective_domain = effectiveDomain;
        inputs.shader = &shader;
        inputs.packed_bindings = packedBindings;
        inputs.packed_attributes = packedAttributes;
        inputs.uniform_buffer = StageHandle<VkBuffer>(0x500);
        inputs.uniform_buffer_size = 65536;
        // The range follows the present size of the vector. Clearing the vector before the call
        // gives an empty range, which is how the last test gets its rejection.
        inputs.vertex_uniforms = {0, vertexUniforms.size()};
        inputs.temporal = &temporal;
        inputs.vertex_buffer = StageHandle<VkBuffer>(0x600);
        inputs.vertex_buffer_size = 4096;
        inputs.vertex_bindings = vertexBindings;
        return VulkanPicaDrawStages::RecordNativePicaSceneDraw(backend, view, inputs, target, slots,
                                                               {false, false, false}, nullptr);
    }

    GfxRenderingAPIVulkan backend{nullptr};
    Renderer3ds::NativePicaRenderTarget target;
    GfxRenderingAPIVulkan::TextureRecord defaultTexture;
    std::array<const GfxRenderingAPIVulkan::TextureRecord*, 3> slots{};
    std::vector<std::uint8_t> vertexUniforms = std::vector<std::uint8_t>(1616, 0);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(6112, 0);
    std::array<Renderer3ds::PicaNriPackedVertexBinding, 1> packedBindings{{{0, 16, false}}};
    std::array<Renderer3ds::PicaNriPackedVertexAttribute, 1> packedAttributes{{{0, 0, 0, 3, 3, 0}}};
    std::array<Renderer3ds::PicaSceneVertexBufferBinding, 1> vertexBindings{{{0, 0, 48, 16}}};
    Tavro::PicaShaderPipelineResult shader;
    NativePicaTemporalState temporal;
    PicaDrawView view;
};

// Runs the same user-interface draw twice, before and after a scene draw on the same colour
// address. The candidate flag must change between the two, while the effective domain stays 2.
TEST_F(GfxVulkanPicaDrawStagesTest, AUserInterfaceDrawIsContainedAndBecomesACandidateOnlyOverAScene) {
    GfxRenderingAPIVulkan::NativePicaDrawPlacement placement =
        VulkanPicaDrawStages::ApplyNativePicaViewportAndPicture(backend, view, target, slots, &defaultTexture);
    EXPECT_FALSE(placement.picture.candidate);  // no scene draw on this colour address yet
    EXPECT_EQ(placement.picture.effective_domain, 2);
    // Contained means scaled to the target height with its ratio kept: 400 / 240 * 1080 = 1800
    // wide, centred with (1920 - 1800) / 2 = 60 on the left. The same numbers must reach the
    // stored viewport and scissor.
    EXPECT_FLOAT_EQ(placement.placement.offset[0], 60.0f);
    EXPECT_FLOAT_EQ(PicaDrawSceneAccess::Viewport(backend).x, 60.0f);
    EXPECT_FLOAT_EQ(PicaDrawSceneAccess::Viewport(backend).width, 1800.0f);
    EXPECT_FLOAT_EQ(PicaDrawSceneAccess::Viewport(backend).height, 1080.0f);
    // The whole-target scissor is cut to the contained picture.
    EXPECT_EQ(PicaDrawSceneAccess::Scissor(backend).offset.x, 60);
    EXPECT_EQ(PicaDrawSceneAccess::Scissor(backend).extent.width, 1800u);
    EXPECT_EQ(PicaDrawSceneAccess::Scissor(backend).extent.height, 1080u);
    // Applying the viewport stamps the target with the backend's content counter, which marks its
    // content as changed.
    EXPECT_EQ(target.content_generation, PicaDrawSceneAccess::ContentCounter(backend));
    const NativePicaScissorRects rects = VulkanPicaDrawStages::NativePicaDrawScissorRects(backend, view, placement);
    ASSERT_EQ(rects.count, 1u);
    EXPECT_EQ(rects.rects[0].extent.width, 1800u);

    // Record() reads the fixture's `view`, so the scene variant is swapped in for the call and the
    // user-interface view is put back afterwards. Both keep the same colour address, which is what
    // links the two draws.
    PicaDrawView scene = view;
    scene.composition_domain = 1;
    std::swap(view, scene);
    ASSERT_EQ(Record(1), Tavro::PicaSceneRecordStatus::Recorded);
    std::swap(view, scene);
    placement = VulkanPicaDrawStages::ApplyNativePicaViewportAndPicture(backend, view, target, slots, &defaultTexture);
    EXPECT_TRUE(placement.picture.candidate);
    // Its geometry does not cover the viewport, so it stays an ordinary user-interface draw.
    EXPECT_EQ(placement.picture.effective_domain, 2);
    EXPECT_EQ(placement.picture.kind, NativePicaPictureKind::None);
}

// Compares two generations on the target: that of its content and that for which the scene effects
// were resolved. Equal means the resolved picture is up to date.
TEST_F(GfxVulkanPicaDrawStagesTest, ASceneDrawAfterAResolvedPictureLeavesTheTargetBehind) {
    VulkanPicaDrawStages::ApplyNativePicaViewportAndPicture(backend, view, target, slots, &defaultTexture);
    // Stands in for the resolve itself, which does not run here.
    target.scene_effects_resolved_generation = target.content_generation;
    // A user-interface draw on top of a resolved picture must leave the two equal, or drawing a
    // menu would make the scene effects look out of date.
    VulkanPicaDrawStages::ApplyNativePicaViewportAndPicture(backend, view, target, slots, &defaultTexture);
    EXPECT_EQ(target.scene_effects_resolved_generation, target.content_generation);

    view.composition_domain = 1;
    // Read before the call, since the next step changes the target. A scene draw raises the
    // content generation and leaves the resolved one alone, so the picture has to be resolved
    // again.
    const std::uint64_t resolved = target.scene_effects_resolved_generation;
    VulkanPicaDrawStages::ApplyNativePicaViewportAndPicture(backend, view, target, slots, &defaultTexture);
    EXPECT_EQ(target.scene_effects_resolved_generation, resolved);
    EXPECT_GT(target.content_generation, resolved);
    // A scene draw is stretched over the target.
    EXPECT_FLOAT_EQ(PicaDrawSceneAccess::Viewport(backend).width, 1920.0f);
    EXPECT_EQ(PicaDrawSceneAccess::Scissor(backend).extent.width, 1920u);
}

TEST_F(GfxVulkanPicaDrawStagesTest, OnlySceneDrawsWithWaterSetTheWaterFrameSerial) {
    auto bodies = std::make_shared<Renderer3ds::PicaSceneWaterBodies>();
    bodies->count = 1;
    view.light_binding.waterBodies = bodies;
    const GfxRenderingAPIVulkan::NativePicaWaterSurface noWater;
    // The view carries a water body, but the first flag is false, so this is not counted as a
    // scene draw. Neither the serial nor the target may change.
    VulkanPicaDrawStages::RecordNativePicaSceneTargetStatistics(backend, target, view, false, false, noWater);
    EXPECT_EQ(PicaDrawSceneAccess::WaterFrameSerial(backend), 0u);
    EXPECT_EQ(target.water_bodies, nullptr);

    VulkanPicaDrawStages::RecordNativePicaSceneTargetStatistics(backend, target, view, true, false, noWater);
    EXPECT_EQ(PicaDrawSceneAccess::WaterFrameSerial(backend), 12u);
    EXPECT_EQ(target.water_bodies, bodies);

    // A new frame number without a snapshot leaves the fallback body as the only source. The
    // serial moving from 12 to 13 shows that such a body also counts as water.
    PicaDrawSceneAccess::SetFrameCounter(backend, 13);
    view.light_binding.waterBodies = nullptr;
    GfxRenderingAPIVulkan::NativePicaWaterSurface fallback;
    fallback.fallbackBody = Renderer3ds::PicaSceneWaterBody{0.0f, 0.0f, 2.0f, 2.0f, 1.0f, 0};
    VulkanPicaDrawStages::RecordNativePicaSceneTargetStatistics(backend, target, view, true, false, fallback);
    EXPECT_EQ(PicaDrawSceneAccess::WaterFrameSerial(backend), 13u);
    EXPECT_EQ(target.fallback_water_body_count, 1u);
}

// The draw writes depth and its shader has temporal output and modes, so nothing in the draw
// itself rules out tracking. The backend has no temporal effects running, and that must be enough
// for mode 0, equal jitters and the current uniforms in place of the previous ones.
TEST_F(GfxVulkanPicaDrawStagesTest, WithoutTemporalEffectsTheBlockHasModeZeroAndNoPreviousFrame) {
    view.composition_domain = 1;
    view.depth_test_enabled = view.depth_write_enabled = true;
    shader.vertex_temporal_outputs = 1;
    shader.fragment_outcome.temporal_modes = {1, 1};
    const NativePicaTemporalState state =
        VulkanPicaDrawStages::ResolveNativePicaDrawTemporalState(backend, view, target, shader, true, 1);
    EXPECT_FALSE(state.report);
    EXPECT_EQ(state.push.mode, 0.0f);
    EXPECT_EQ(state.push.previous_frame, 0.0f);
    EXPECT_EQ(state.push.jitter, state.push.previous_jitter);
    EXPECT_EQ(state.previous_uniforms.data(), vertexUniforms.data());
}

// Gives the draw depth, colour writes, vertex input and a world-to-view matrix, so that the
// refusals below come from the backend's state and not from an incomplete draw.
TEST_F(GfxVulkanPicaDrawStagesTest, CastersAndTheDistanceFieldNeedTheirPasses) {
    view.composition_domain = 1;
    view.composition_layer = 1;
    view.color_write_mask = 0x7;
    view.depth_test_enabled = view.depth_write_enabled = true;
    // The view refers to these local arrays, so they have to live until the last stage call of the
    // test.
    const std::array<Renderer3ds::PicaVertexBindingView, 1> bindings{};
    const std::array<Renderer3ds::PicaVertexAttributeView, 1> attributes{};
    view.vertex_bindings = bindings;
    view.vertex_attributes = attributes;
    view.light_binding.worldToView = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const PicaDrawVertexInput input = BuildPicaDrawVertexInput(view);
    const Tavro::PicaGeometryResolveResult resolved;
    const GfxRenderingAPIVulkan::NativePicaDrawCaster caster =
        VulkanPicaDrawStages::CaptureNativePicaDrawCaster(backend, view, true, input, resolved);
    EXPECT_FALSE(caster.eligible);  // no directional shadow lighting this frame
    EXPECT_EQ(caster.anchor, nullptr);
    // The flag stays false because the stage returns before it makes an attempt. Had it been set,
    // a refusal here would look the same as a failed attempt.
    VulkanPicaDrawStages::SubmitNativePicaSceneDistanceField(backend, view, input, resolved);
    EXPECT_FALSE(PicaDrawSceneAccess::DistanceFieldTried(backend));
}

TEST_F(GfxVulkanPicaDrawStagesTest, ARecordRejectedByTheSceneFrameLeavesNoDraw) {
    view.composition_domain = 1;
    vertexUniforms.clear();  // no vertex uniform range
    // Assigned again after clear(), because the view would otherwise keep the old length of 1616
    // over an empty vector.
    view.vertex_uniform_bytes = vertexUniforms;
    EXPECT_NE(Record(1), Tavro::PicaSceneRecordStatus::Recorded);
    // A rejected record must leave no trace: no entry in the list, and no scene draw noted for the
    // colour address, which could otherwise affect later draws on that address.
    EXPECT_TRUE(PicaDrawSceneAccess::LiveFrame(backend).Draws().empty());
    EXPECT_FALSE(PicaDrawSceneAccess::LiveFrame(backend).HasSceneDrawOnColorTarget(view.color_physical_address));
}

}  // namespace
}  // namespace Fast
