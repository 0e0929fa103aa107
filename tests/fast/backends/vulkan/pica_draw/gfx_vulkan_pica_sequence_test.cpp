/*
 * The tests take composition sequences through the Vulkan renderer: a sequence is published inside
 * a frame, its draws are prepared as shadow casters or grass surfaces, consumed in order, and the
 * stages before a draw are run. A sequence must be fully consumed before the next one is accepted,
 * so most tests end by consuming what they announced. Stub hooks count calls or return fixed
 * values, while other tests clear a hook to run the real pass. Output that appears once per
 * process is checked in child processes. The last fixtures record whole frames and compare the
 * pixels with and without grass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_sequence_state.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/settings/toon_surface_parameters.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "tavro_test/test_program_child.h"
#include "fast/tavro/effects/portable/extension_pass_schedule.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_sequence_steps.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/pica/pica_extension_schedule.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "grass_overlay_fixture.h"
#include "scoped_env.h"
#include "tavro_test/temp_dir.h"
#include "tavro_test/grass_ground_draw.h"
#include "pica_target_readback.h"

namespace Fast {

// Collects the internal state the tests set or inspect. Several accessors return references into
// live containers, so a reference taken once shows later changes too.
struct GfxRenderingAPIVulkanPicaSequenceTestAccess {
    using R = GfxRenderingAPIVulkan;
    static R::NativePicaSequenceHooks& Hooks(R& r) { return r.mPicaSequence->mPicaSequenceHooks; }
    static Renderer3ds::PicaCompositionSchedule& Schedule(R& r) { return *r.mPicaCompositionSchedule; }
    // The scene state holds more than one frame record; index 1 is the one that publication starts
    // and draw preparation fills.
    static const Tavro::PicaSceneFrame& SequenceFrame(R& r) { return r.mPicaScene->mSceneFrames[1]; }
    static const auto& Casters(R& r) { return r.mPicaSequence->mPicaSequenceShadowCasters; }
    static const auto& Anchors(R& r) { return r.mPicaSequence->mPicaShadowCasterAnchors; }
    static auto& NativePicaTextures(R& r) { return r.mPicaTextures->mNativePicaTextures; }
    static const TavroVulkanFrameDiagnostics* FrameDiagnostics(R& r) { return r.mDiagnostics->CurrentFrame(); }
    static void ReloadDiagnostics(R& r) { r.mDiagnostics->ReloadFromEnvironment(); }
    static void SetFrameCounter(R& r, std::uint32_t frame) { r.mFrame->mFrameCounter = frame; }
    static void Prune(R& r) { VulkanPicaSequenceSteps::PruneNativePicaShadowCasterAnchors(r); }
    static FrameSettingsStep& FrameSettings(R& r) { return *r.mFrameSettings; }
    static const auto& DirectionalShadowsScheduled(R& r) { return r.mPicaScene->mDirectionalShadowsScheduled; }
    static const auto& PointShadowsScheduled(R& r) { return r.mPicaScene->mPointShadowsScheduled; }
    static Tavro::NativeSceneView& SequenceView(R& r) { return r.mPicaScene->mSequenceSceneView; }
    static std::uint64_t GrassUnordered(R& r) { return r.mPicaSequence->mPicaSequenceGrassUnordered; }
    static auto& GrassAttempted(R& r) { return r.mDisplayPath->mGrassAttemptedTargets; }
    static auto& GrassDrawn(R& r) { return r.mDisplayPath->mGrassDrawnTargets; }
    static bool& GrassDrawnThisFrame(R& r) { return r.mDisplayPath->mGrassDrawnThisFrame; }
    static auto& SceneGeometryTargets(R& r) { return r.mDisplayPath->mSceneGeometryTargets; }
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static VkFormat DepthFormat(R& r) { return r.mSwapchainState->mDepthFormat; }
    static VkCommandBuffer BeginImmediate(R& r) { return r.BeginImmediateCommands(); }
    static void EndImmediate(R& r, VkCommandBuffer commands) { r.EndImmediateCommands(commands); }
    static std::uint32_t FrameCounter(R& r) { return r.mFrame->mFrameCounter; }
    static bool GrassPassReady(R& r) { return r.mPasses->mInteractiveGrassReady; }
    static std::uint32_t BladeCount(R& r) { return r.mPasses->mInteractiveGrass.LastBladeCount(); }
    static Tavro::InteractiveGrassPass::Impl& GrassPassState(R& r) {
        return r.mPasses->mInteractiveGrass.Implementation();
    }
    // Passes the settings of the current frame, so a test changes what the grass pass sees by
    // editing FrameSettings before the call.
    static bool TryGrass(R& r, R::NativePicaRenderTarget& target) {
        return r.TryRenderInteractiveGrass(target, r.mFrameSettings->settings, 0);
    }
    // The frame's own pass first: it leaves the image in the layout the overlay pass loads from.
    static void OpenOverlayPass(R& r) {
        r.BeginRenderPassIfNeeded();
        r.BeginLegacyOverlayRenderPass();
    }
    static void EndPasses(R& r) { r.EndNativePicaAndLegacyPasses(); }
    static bool LegacyPassOpen(R& r) { return r.mFrame->mLegacyRenderPassOpen; }
    // Again, so that the switches set now are read.
    static void RestartGpuProfiler(R& r) {
        r.mGpuProfiler->Initialize(r.mCore->mPhysicalDevice, r.mCore->mDevice, r.mCore->mGraphicsQueueFamily, false);
    }
    static std::size_t FrameMarks(R& r, std::string_view name) {
        const auto marks = r.mGpuProfiler->TimelineMarks(r.mFrame->Slot());
        // A mark without a name is skipped before the comparison, since a string view cannot be
        // built from a null pointer.
        return static_cast<std::size_t>(std::count_if(marks.begin(), marks.end(), [&](const auto& mark) {
            return mark.name != nullptr && name == mark.name;
        }));
    }
    static bool OverlayPassOpen(R& r) { return r.mFrame->mLegacyOverlayPassOpen; }
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static const R::NativePicaDisplayImage* BeforeUi(R& r, std::uint64_t ns, std::uint32_t address) {
        // Searches the first of the snapshot maps by namespace and colour address. Null means that
        // no snapshot was made for that target.
        const auto found = r.mPicaTargets->mNativePicaSceneBeforeUiImages[0].find({ns, address});
        return found != r.mPicaTargets->mNativePicaSceneBeforeUiImages[0].end() ? &found->second : nullptr;
    }
};

namespace {

using PicaSequenceAccess = GfxRenderingAPIVulkanPicaSequenceTestAccess;
using SequenceRenderer = GfxRenderingAPIVulkan;
using Form = VulkanPicaSequenceSteps::NativePicaSequenceCasterForm;
using Reference = Renderer3ds::PicaCompositionDrawReference;
using Renderer3ds::PicaDrawView;

constexpr std::uint32_t kColor = 0x18000000;
constexpr std::uint32_t kDepth = 0x18100000;
// The target shared by the announcements, the views and the lookups. The same addresses, 240 by
// 400 size and depth format have to appear in all of them for a draw to belong to this target.
constexpr SequenceRenderer::NativePicaRenderTargetKey kTarget{1, kColor, kDepth, 240, 400, 0, 3, 1000};
// 80 leading bytes and 96 registers of 16 bytes: 1,616 in total. The caster builder receives only
// the registers, 1,536 bytes.
constexpr std::size_t kVertexUniformBytes = 80 + 16 * 96;

// What a sequence says about a draw before the draw arrives. By the test tables, domain 1 is the
// world with layer 1 opaque, 2 transparent and 3 atmosphere; domain 2 with layer 4 is the UI. The
// defaults therefore announce an opaque world draw.
Reference Announced(std::uint64_t id, std::uint8_t domain = 1, std::uint8_t layer = 1) {
    Reference draw;
    draw.submission_id = id;
    draw.target_namespace = kTarget.render_target_namespace;
    draw.color_physical_address = kColor;
    draw.depth_physical_address = kDepth;
    draw.width = 240;
    draw.height = 400;
    draw.depth_format = 3;
    draw.composition_domain = domain;
    draw.composition_layer = layer;
    draw.composition_provenance = 1;
    return draw;
}

Renderer3ds::PicaCompositionSequenceView Sequence(std::uint64_t id, const std::vector<Reference>& draws,
                                                  bool offscreen = false) {
    return {5, id, draws, offscreen};
}

// The source size has to equal the length of the text and both lighting offsets have to be
// present, or an alpha-tested draw is refused as a caster. The offsets 1 and 2 only need to be
// there for these tests.
Renderer3ds::PicaShaderHookLayout FragmentHooks(std::string_view source) {
    Renderer3ds::PicaShaderHookLayout layout;
    layout.version = Renderer3ds::kPicaShaderHookLayoutVersion;
    layout.source_size = source.size();
    layout.main_offset = 0;
    layout.lighting_offset = 1;
    layout.main_end_offset = source.size();
    layout.lighting_end_offset = 2;
    layout.output_contract = {1, 1, 0, 1, 0, 0};
    return layout;
}

// An opaque world draw of one triangle that casts a directional shadow: a perspective projection, an
// invertible view matrix and the vertex hooks the scene frame needs to call it a caster.
struct CasterDraw {
    explicit CasterDraw(std::uint64_t id) {
        vertexUniforms.assign(kVertexUniformBytes, 0);
        const float one = 1.0f;
        // Byte 136 is the third float of the row that starts at byte 128, so clip w follows view
        // z. That makes the projection a perspective one.
        std::memcpy(vertexUniforms.data() + 136, &one, sizeof(one));  // projection w row (0, 0, 1, 0)
        fragmentUniforms.assign(6112, 0);
        for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<float>(i % 3);
        bindings[0] = {0, 12, false, std::span(reinterpret_cast<const std::uint8_t*>(positions.data()), 36)};
        attributes[0] = {0, 0, 3, 3, 0};
        std::array<float, 16> identity{};
        identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;

        PicaDrawView& v = view;
        v.submission_id = id;
        v.target_namespace = kTarget.render_target_namespace;
        v.color_physical_address = kColor;
        v.depth_physical_address = kDepth;
        v.width = 240;
        v.height = 400;
        v.depth_format = 3;
        v.composition_domain = 1;
        v.composition_layer = 1;
        // Instance, part and lifetime have to be non-zero, or the draw gets no shadow caster
        // anchor.
        v.temporal_instance = v.temporal_part = v.temporal_lifetime = 1;
        v.vertex_shader_key = 0x51;
        v.fragment_shader_key = 0x52;
        v.vertex_source = vertexSource;
        v.fragment_source = fragmentSource;
        Renderer3ds::PicaVertexShaderHookLayout& hooks = v.temporal_vertex_program.hook_layout;
        hooks.text_length = vertexSource.size();
        hooks.offsets = {0, 0, 0, 5, vertexSource.size()};
        // Contains the bit 0x40, the view-vector hook, without which a draw is recorded but not
        // counted as a caster. The preparation test clears exactly this bit.
        hooks.flags = 0x57;
        hooks.transform.bytes = {1, 0, 4, 4, 3, 8, 3, 0, 1};
        v.fragment_hook_layout = FragmentHooks(fragmentSource);
        v.vertex_uniform_bytes = vertexUniforms;
        v.fragment_uniform_bytes = fragmentUniforms;
        v.vertex_bindings = bindings;
        v.vertex_attributes = attributes;
        // Keeps the geometry of different draws apart in the registry: draw 1 gets 0x601, draw 2
        // gets 0x602.
        v.geometry_identity = 0x600 + id;
        v.geometry_content_version = 1;
        v.geometry_identity_available = true;
        v.vertex_count = 3;
        v.light_binding.worldToView = identity;
        v.color_write_mask = 0xF;
        v.depth_test_enabled = true;
        v.depth_write_enabled = true;
    }
    // The view, the binding and the attributes refer to members of the same object. A copy would
    // go on pointing into the one it was made from.
    CasterDraw(const CasterDraw&) = delete;

    Reference Announcement() const { return Announced(view.submission_id); }

    std::string vertexSource = "void main() { gl_Position = vec4(0.0); }";
    std::string fragmentSource = "void main() { pica_color = vec4(1.0); }";
    std::vector<std::uint8_t> vertexUniforms;
    std::vector<std::uint8_t> fragmentUniforms;
    std::array<float, 9> positions{};
    std::array<Renderer3ds::PicaVertexBindingView, 1> bindings{};
    std::array<Renderer3ds::PicaVertexAttributeView, 1> attributes{};
    PicaDrawView view;
};

TEST(PicaSequenceCasterForm, EligibilityTable) {
    // A case starts from a draw that qualifies and changes one thing, so the expected form can be
    // put down to that change.
    struct Case {
        const char* name;
        void (*change)(CasterDraw&);
        Form form;
    };
    const Renderer3ds::PicaTextureCopyReference copy{};
    static const std::array<Renderer3ds::PicaTextureCopyReference, 1> copies{copy};
    const std::vector<Case> cases = {
        {"plain", [](CasterDraw&) {}, Form::Plain},
        {"alpha test always", [](CasterDraw& d) { d.view.alpha_test_enabled = true; }, Form::Plain},
        {"alpha tested", [](CasterDraw& d) { d.view.alpha_test_enabled = true, d.view.alpha_test_function = 5; },
         Form::AlphaTested},
        {"alpha test never",
         [](CasterDraw& d) { d.view.alpha_test_enabled = true, d.view.alpha_test_function = 0; }, Form::Ineligible},
        {"alpha test function set but disabled", [](CasterDraw& d) { d.view.alpha_test_function = 0; }, Form::Plain},
        {"fragment snapshot 6111 bytes",
         [](CasterDraw& d) {
             // One byte less than the 6,112 of a full snapshot. The size has to match exactly, as
             // the next case with one byte more shows, but only when the alpha test needs the
             // uniforms.
             d.view.alpha_test_enabled = true, d.view.alpha_test_function = 5;
             d.view.fragment_uniform_bytes = std::span(d.fragmentUniforms).first(6111);
         },
         Form::Ineligible},
        {"fragment snapshot 6113 bytes",
         [](CasterDraw& d) {
             d.view.alpha_test_enabled = true, d.view.alpha_test_function = 5;
             // The vector may move its storage when it grows, so the span is taken again on the
             // next line.
             d.fragmentUniforms.push_back(0);
             d.view.fragment_uniform_bytes = d.fragmentUniforms;
         },
         Form::Ineligible},
        {"plain ignores the fragment snapshot size",
         [](CasterDraw& d) { d.view.fragment_uniform_bytes = std::span(d.fragmentUniforms).first(16); }, Form::Plain},
        {"alpha hooks not valid for the source",
         [](CasterDraw& d) {
             // Makes the layout describe a text one character longer than the real one, which is
             // how a layout left over from another source would look.
             d.view.alpha_test_enabled = true, d.view.alpha_test_function = 5;
             d.view.fragment_hook_layout.source_size += 1;
         },
         Form::Ineligible},
        {"alpha hooks without the lighting start",
         [](CasterDraw& d) {
             d.view.alpha_test_enabled = true, d.view.alpha_test_function = 5;
             d.view.fragment_hook_layout.lighting_offset = Renderer3ds::kPicaShaderOffsetNone;
         },
         Form::Ineligible},
        {"alpha hooks without the lighting end",
         [](CasterDraw& d) {
             d.view.alpha_test_enabled = true, d.view.alpha_test_function = 5;
             d.view.fragment_hook_layout.lighting_end_offset = Renderer3ds::kPicaShaderOffsetNone;
         },
         Form::Ineligible},
        {"fan", [](CasterDraw& d) { d.view.topology = 2; }, Form::Ineligible},
        {"strip", [](CasterDraw& d) { d.view.topology = 1; }, Form::Plain},
        {"singular view matrix", [](CasterDraw& d) { d.view.light_binding.worldToView = std::array<float, 16>{}; },
         Form::Ineligible},
        {"no view matrix", [](CasterDraw& d) { d.view.light_binding.worldToView.reset(); }, Form::Ineligible},
        {"orthographic",
         [](CasterDraw& d) {
             // Turns the w row from (0, 0, 1, 0) into (0, 0, 0, 1): w is constant and the
             // projection orthographic.
             const float one = 1.0f, zero = 0.0f;
             std::memcpy(d.vertexUniforms.data() + 136, &zero, 4);
             std::memcpy(d.vertexUniforms.data() + 140, &one, 4);
         },
         Form::Ineligible},
        {"79 vertex uniform bytes",
         [](CasterDraw& d) { d.view.vertex_uniform_bytes = std::span(d.vertexUniforms).first(79); }, Form::Ineligible},
        {"no vertex source", [](CasterDraw& d) { d.view.vertex_source = {}; }, Form::Ineligible},
        {"no fragment source", [](CasterDraw& d) { d.view.fragment_source = {}; }, Form::Ineligible},
        {"no vertices", [](CasterDraw& d) { d.view.vertex_count = 0; }, Form::Ineligible},
        {"no binding", [](CasterDraw& d) { d.view.vertex_bindings = {}; }, Form::Ineligible},
        {"no attribute", [](CasterDraw& d) { d.view.vertex_attributes = {}; }, Form::Ineligible},
        {"no depth write", [](CasterDraw& d) { d.view.depth_write_enabled = false; }, Form::Ineligible},
        {"no depth test", [](CasterDraw& d) { d.view.depth_test_enabled = false; }, Form::Ineligible},
        {"alpha channel only", [](CasterDraw& d) { d.view.color_write_mask = 0x8; }, Form::Ineligible},
        {"blue only", [](CasterDraw& d) { d.view.color_write_mask = 0x4; }, Form::Plain},
        {"fragment operation 1", [](CasterDraw& d) { d.view.fragment_operation_mode = 1; }, Form::Ineligible},
    };
    for (const Case& c : cases) {
        // A new draw for every case, because the changes are made in place and would otherwise add
        // up.
        CasterDraw draw(1);
        c.change(draw);
        std::array<float, 16> viewToWorld{};
        EXPECT_EQ(VulkanPicaSequenceSteps::ClassifyPicaSequenceCaster(draw.view, viewToWorld), c.form) << c.name;
        if (c.form != Form::Ineligible) {
            // The inverse of the identity view matrix is the identity again, so its first element
            // is 1. It is checked only for eligible forms, as a refused draw promises no matrix.
            EXPECT_EQ(viewToWorld[0], 1.0f) << c.name;
        }
    }

    // The textures of an alpha-tested caster.
    struct TextureCase {
        const char* name;
        std::uint8_t slot;
        std::uint8_t type;
        bool copied;
        Form form;
    };
    // Slots 0 to 2 are usable with type 0. Type 3 passes in slot 0 but not in slot 1, and a
    // texture copied on the GPU is refused whatever its slot and type.
    const std::vector<TextureCase> textureCases = {
        {"2D in slot 2", 2, 0, false, Form::AlphaTested},
        {"slot 3", 3, 0, false, Form::Ineligible},
        {"shadow type in slot 0", 0, 3, false, Form::AlphaTested},
        {"shadow type in slot 1", 1, 3, false, Form::Ineligible},
        {"cube type", 0, 1, false, Form::Ineligible},
        {"GPU-copied texture", 0, 0, true, Form::Ineligible},
    };
    for (const TextureCase& c : textureCases) {
        CasterDraw draw(1);
        draw.view.alpha_test_enabled = true;
        draw.view.alpha_test_function = 5;
        std::array<Renderer3ds::PicaTextureView, 1> textures{};
        textures[0].slot = c.slot;
        textures[0].type = c.type;
        if (c.copied) textures[0].copy_references = copies;
        draw.view.textures = textures;
        std::array<float, 16> viewToWorld{};
        EXPECT_EQ(VulkanPicaSequenceSteps::ClassifyPicaSequenceCaster(draw.view, viewToWorld), c.form) << c.name;
    }
}

class GfxVulkanPicaSequenceTest : public vulkan_backend_test::BackendRendererTest {
protected:
    SequenceRenderer::NativePicaSequenceHooks& Hooks() { return PicaSequenceAccess::Hooks(*renderer_); }
    bool Publish(std::uint64_t id, const std::vector<Reference>& draws, std::string* error = nullptr,
                 bool offscreen = false) {
        return renderer_->PublishPicaCompositionSequence(Sequence(id, draws, offscreen), error);
    }
    void ConsumeAll(const std::vector<Reference>& draws) {
        // An assertion inside this helper leaves only the helper. The calling test runs on, and
        // its next publication would then report draws that were not consumed.
        for (const Reference& draw : draws) ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draw));
    }
    // Shadow consumers on and owned draws enabled, as they will be once the shadow passes exist.
    void EnableShadowConsumers(bool grass = false) {
        // In the order directional shadows, point shadows, grass. The hooks keep pointers to the
        // fixture's members, so a test may change a member afterwards and the renderer sees it
        // without another call.
        consumers_ = {true, false, grass};
        Hooks().consumers = &consumers_;
        Hooks().ownedDraws = &ownedDraws_;
    }

    SequenceRenderer::NativePicaSequenceConsumers consumers_;
    bool ownedDraws_ = true;
};

TEST_F(GfxVulkanPicaSequenceTest, PublicationRefusalsAndTheScheduleTheyKeep) {
    const std::vector<Reference> draws = {Announced(1), Announced(2)};
    std::string error;
    // No frame has been started, so the refusal comes before the draws are looked at.
    EXPECT_FALSE(Publish(7, draws, &error));
    EXPECT_EQ(error, "native PICA composition sequence published outside an active Vulkan frame");

    Start();
    ASSERT_TRUE(Publish(7, draws, &error)) << error;
    EXPECT_TRUE(PicaSequenceAccess::SequenceFrame(*renderer_).Active());
    // Unconsumed draws are reported before a reused identity.
    for (const std::uint64_t id : {7u, 8u}) {
        EXPECT_FALSE(Publish(id, draws, &error));
        EXPECT_EQ(error, "previous native PICA composition sequence was not fully consumed") << id;
    }
    ConsumeAll(draws);
    // The draws are consumed now, so the check that stood in front is satisfied and the repeated
    // identity 7 is what remains to be refused.
    EXPECT_FALSE(Publish(7, draws, &error));
    EXPECT_EQ(error, "native PICA composition sequence identity was reused");

    // A failed compile keeps the consumed schedule, which the next publication is compared with again.
    Renderer3ds::PicaCompositionSequenceView wrongSchema = Sequence(9, draws);
    // The sequences from the helper compile, and this one differs in its schema version only, so
    // the compile error comes from that.
    wrongSchema.schema_version = 4;
    EXPECT_FALSE(renderer_->PublishPicaCompositionSequence(wrongSchema, &error));
    // rfind from position 0 tests the beginning of the message; the reason after the colon is left
    // open.
    EXPECT_EQ(error.rfind("native PICA composition schedule failed: ", 0), 0u) << error;
    EXPECT_EQ(PicaSequenceAccess::Schedule(*renderer_).SequenceId(), 7u);
    EXPECT_FALSE(Publish(7, draws, &error));
    EXPECT_EQ(error, "native PICA composition sequence identity was reused");
    EXPECT_TRUE(Publish(9, draws, &error)) << error;
    EXPECT_EQ(PicaSequenceAccess::Schedule(*renderer_).SequenceId(), 9u);
    ConsumeAll(draws);
    Finish();
}

// One frame publishes the same target three times. The second and third are duplicates, which
// makes the counter 2, while the line on stderr appears once.
TEST_F(GfxVulkanPicaSequenceTest, ADuplicateTargetIsReportedOncePerRunAndPublicationGoesOn) {
    SequenceRenderer::NativePicaSequenceSwitches switches;
    switches.temporalHistory = true;
    Hooks().switches = &switches;
    const std::vector<Reference> draws = {Announced(1)};
    Start();
    std::string error;
    testing::internal::CaptureStderr();
    for (std::uint64_t id = 1; id <= 3; ++id) {
        EXPECT_TRUE(Publish(id, draws, &error)) << error;
        ConsumeAll(draws);
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    Finish();
    const std::string line = "CORVANE_TEMPORAL_DUPLICATE_TARGET frame=";
    ASSERT_NE(printed.find(line), std::string::npos) << printed;
    // The first and the last match are at the same place, so there is exactly one line.
    EXPECT_EQ(printed.find(line), printed.rfind(line)) << printed;
    EXPECT_NE(printed.find("its second sequence draws without motion history\n"), std::string::npos);
    EXPECT_EQ(PicaSequenceAccess::FrameSettings(*renderer_).temporalHistory.DuplicateTargetCount(), 2u);
}

// A draw is wanted when a consumer is on, owned draws are enabled, the sequence is a presentation
// and the draw belongs to the world. Transparent draws interest grass alone, because they cast no
// shadow. The cases switch one condition at a time.
TEST_F(GfxVulkanPicaSequenceTest, WantsOnlyWorldDrawsOfAPresentationWhileAConsumerIsOn) {
    struct Case {
        const char* name;
        SequenceRenderer::NativePicaSequenceConsumers consumers;
        bool ownedDraws;
        bool flush;
        Reference draw;
        bool wanted;
    };
    Reference projected = Announced(1);
    projected.native_projected_shadow = true;
    const std::vector<Case> cases = {
        {"opaque world, shadows", {true, false, false}, true, false, Announced(1), true},
        {"opaque world, point shadows", {false, true, false}, true, false, Announced(1), true},
        {"opaque world, grass", {false, false, true}, true, false, Announced(1), true},
        {"no consumer", {false, false, false}, true, false, Announced(1), false},
        {"owned draws disabled", {true, false, true}, false, false, Announced(1), false},
        {"dependency flush", {true, true, true}, true, true, Announced(1), false},
        {"transparent world without grass", {true, true, false}, true, false, Announced(1, 1, 2), false},
        {"transparent world with grass", {true, false, true}, true, false, Announced(1, 1, 2), true},
        {"atmosphere", {true, false, true}, true, false, Announced(1, 1, 3), false},
        {"UI domain", {true, false, true}, true, false, Announced(1, 2, 4), false},
        {"projected shadow", {true, true, true}, true, false, projected, false},
    };
    Start();
    std::uint64_t sequence = 1;
    for (const Case& c : cases) {
        consumers_ = c.consumers;
        ownedDraws_ = c.ownedDraws;
        Hooks().consumers = &consumers_;
        Hooks().ownedDraws = &ownedDraws_;
        const std::vector<Reference> draws = {c.draw};
        std::string error;
        // The identity goes up with every case, since a used one is refused, and the draws are
        // consumed below so that the next case can publish.
        ASSERT_TRUE(Publish(sequence++, draws, &error, c.flush)) << c.name << ": " << error;
        EXPECT_EQ(renderer_->WantsPicaSequenceDrawPreparation(c.draw), c.wanted) << c.name;
        ConsumeAll(draws);
    }
    Finish();
    // Outside a frame nothing is wanted.
    EXPECT_FALSE(renderer_->WantsPicaSequenceDrawPreparation(Announced(1)));
}

// Until the shadow and grass subsystems exist, nothing is wanted and preparation does nothing.
TEST_F(GfxVulkanPicaSequenceTest, WithoutShadowsOrGrassNothingIsWantedOrPrepared) {
    CasterDraw draw(1);
    const std::vector<Reference> draws = {draw.Announcement()};
    Start();
    std::string error;
    ASSERT_TRUE(Publish(1, draws, &error)) << error;
    EXPECT_FALSE(renderer_->WantsPicaSequenceDrawPreparation(draws[0]));
    // Preparing a draw that nobody wants is not an error: it reports success and records nothing,
    // so a caller does not have to ask first.
    EXPECT_TRUE(renderer_->PreparePicaSequenceDraw(draw.view, &error)) << error;
    EXPECT_TRUE(PicaSequenceAccess::SequenceFrame(*renderer_).Draws().empty());
    ConsumeAll(draws);
    Finish();
}

// A free function has no fixture to write to, so the stubs count in globals. A test that uses a
// counter sets it to zero first.
int gBuiltCasters = 0;

// Replaces the real caster builder. It checks the input that preparation hands over and returns a
// caster with a fixed stamp, so a test can recognise it in the records.
Renderer3ds::VirtualShadowCaster StampedCaster(const Renderer3ds::PicaShadowGeometryView& geometry,
                                               const Renderer3ds::PicaVertexShaderHookLayout&, std::uint32_t,
                                               std::span<const std::uint8_t> registers, const std::array<float, 16>&,
                                               std::uint64_t key, Renderer3ds::PicaShadowCasterCache& cache,
                                               Renderer3ds::PicaShadowCasterAnchor* anchor) {
    ++gBuiltCasters;
    EXPECT_EQ(geometry.count, 3u);
    // The registers are what follows the first 80 bytes of the uniforms: 1,616 - 80 = 1,536.
    EXPECT_EQ(registers.size(), kVertexUniformBytes - 80);
    cache.key = key;
    // The anchor is optional. Raising its revision leaves a trace in the draw record: 1 when the
    // builder was given an anchor, 0 when it was not.
    if (anchor != nullptr) ++anchor->revision;
    Renderer3ds::VirtualShadowCaster caster;
    caster.contentStamp = 0x1234;
    caster.category = 1;
    caster.identity = key;
    return caster;
}

// Five draws leave the path at different points. Four reach the builder, three are recorded in the
// scene frame and two are kept as casters, and yet preparation reports success for all five.
TEST_F(GfxVulkanPicaSequenceTest, PreparationCapturesOnlyRecordedCasters) {
    EnableShadowConsumers();
    Hooks().buildShadowCaster = &StampedCaster;
    gBuiltCasters = 0;
    CasterDraw caster(1);
    CasterDraw notACaster(2);  // recorded, but without the view-vector hook
    notACaster.view.temporal_vertex_program.hook_layout.flags = 0x17;
    notACaster.view.vertex_shader_key = 0x61;  // the catalogue keeps one hook layout per shader
    CasterDraw ineligible(3);
    ineligible.view.depth_write_enabled = false;
    CasterDraw refused(4);  // the scene frame refuses another text under the first caster's shader identity
    refused.vertexSource = "void main() { gl_Position = vec4(1.0); }";
    // The view still referred to the old text, so it is pointed at the new one. The shader key
    // stays the same, which is the conflict the scene frame refuses.
    refused.view.vertex_source = refused.vertexSource;
    CasterDraw partless(5);  // persistent geometry, but no part in its temporal identity: no anchor
    partless.view.temporal_part = 0;
    partless.view.vertex_shader_key = 0x55;
    const std::vector<Reference> draws = {caster.Announcement(), notACaster.Announcement(), ineligible.Announcement(),
                                          refused.Announcement(), partless.Announcement()};

    std::string error;
    EXPECT_FALSE(renderer_->PreparePicaSequenceDraw(caster.view, &error));
    EXPECT_EQ(error, "native PICA draw prepared outside its published sequence");
    Start();
    // Starting a frame is not enough; a draw can be prepared only after a sequence has been
    // published in it.
    EXPECT_FALSE(renderer_->PreparePicaSequenceDraw(caster.view, &error)) << "nothing published in this frame";
    EXPECT_EQ(error, "native PICA draw prepared outside its published sequence");
    ASSERT_TRUE(Publish(1, draws, &error)) << error;
    for (const CasterDraw* draw : {&caster, &notACaster, &ineligible, &refused, &partless}) {
        EXPECT_TRUE(renderer_->PreparePicaSequenceDraw(draw->view, &error)) << draw->view.submission_id << error;
    }
    // The refused draw is among the four: its caster is built first, and the scene frame turns the
    // draw down afterwards.
    EXPECT_EQ(gBuiltCasters, 4) << "the ineligible draw builds nothing";
    const Tavro::PicaSceneFrame& frame = PicaSequenceAccess::SequenceFrame(*renderer_);
    // Draws 1, 2 and 5 in the order they were prepared. Index 1 is the one without the view-vector
    // hook, hence recorded but not a caster.
    ASSERT_EQ(frame.Draws().size(), 3u);
    EXPECT_TRUE(frame.DirectionalShadowCaster(0));
    EXPECT_FALSE(frame.DirectionalShadowCaster(1));
    EXPECT_TRUE(frame.DirectionalShadowCaster(2));
    EXPECT_EQ(frame.Draws()[2].shadow_caster_anchor.revision, 0u) << "built without an anchor";
    const Renderer3ds::PicaResolvedDrawRecord& record = frame.Draws()[0];
    EXPECT_EQ(record.draw_identity, 1u);
    EXPECT_EQ(record.geometry_persistent, 1);
    EXPECT_EQ(record.draw_count, 3u);
    EXPECT_EQ(record.raster.display_viewport, (std::array<float, 4>{}));
    EXPECT_EQ(record.target.color_image, nullptr);
    EXPECT_EQ(record.fragment_uniforms.length, 0u) << "a plain caster carries no fragment uniforms";
    EXPECT_EQ(record.shadow_caster_anchor.revision, 1u) << "the anchor as the builder left it";
    EXPECT_EQ(record.pipeline_fragment_program, record.native_fragment_program);

    const auto& casters = PicaSequenceAccess::Casters(*renderer_);
    // Draw 4 was built as well, but only draws that the scene frame recorded keep their caster, so
    // the map holds 1 and 5.
    ASSERT_EQ(casters.size(), 2u);
    ASSERT_TRUE(casters.contains(1));
    EXPECT_TRUE(casters.contains(5));
    EXPECT_EQ(casters.at(1).contentStamp, 0x1234u);

    // The next publication begins a new sequence frame and drops the captured casters.
    ConsumeAll(draws);
    ASSERT_TRUE(Publish(2, {draws[0]}, &error)) << error;
    EXPECT_TRUE(PicaSequenceAccess::Casters(*renderer_).empty());
    EXPECT_TRUE(PicaSequenceAccess::SequenceFrame(*renderer_).Draws().empty());
    ConsumeAll({draws[0]});
    Finish();
}

std::vector<std::array<std::uint64_t, 3>> gMaterialIdentities;
std::uint64_t FixedMaterial(const PicaDrawView&, const std::array<std::uint64_t, 3>& identities) {
    // Keeps the identities of the three texture slots for the test to read. The fixed result makes
    // the folded stamp below predictable.
    gMaterialIdentities.push_back(identities);
    return 0x77;
}

TEST_F(GfxVulkanPicaSequenceTest, AlphaTestedCastersCarryTheirTexturesAndFoldTheirMaterial) {
    EnableShadowConsumers();
    Hooks().buildShadowCaster = &StampedCaster;
    Hooks().hashAlphaCasterMaterial = &FixedMaterial;
    gBuiltCasters = 0;
    gMaterialIdentities.clear();
    const std::vector<std::uint8_t> texels(8 * 8 * 4, 0x80);
    std::array<Renderer3ds::PicaTextureView, 1> textures{};
    textures[0].width = textures[0].height = 8;
    textures[0].bytes = texels;
    textures[0].physical_address = 0x18200000;
    std::array<Renderer3ds::PicaTextureView, 1> shortTextures = textures;
    // An 8 by 8 texture needs 256 bytes and this one offers 16, so it cannot be created and its
    // draw has to be dropped.
    shortTextures[0].bytes = std::span(texels).first(16);
    CasterDraw alpha(1);
    CasterDraw unresolved(2);  // its texture cannot be made
    for (CasterDraw* draw : {&alpha, &unresolved}) {
        draw->view.alpha_test_enabled = true;
        draw->view.alpha_test_function = 5;
        draw->view.fragment_shader_key = 0x70 + draw->view.submission_id;
    }
    alpha.view.textures = textures;
    unresolved.view.textures = shortTextures;
    CasterDraw transient(3);  // no stable geometry identity, and the frame's transient arena is still empty
    transient.view.geometry_identity_available = false;
    const std::vector<Reference> draws = {alpha.Announcement(), unresolved.Announcement(), transient.Announcement()};
    Start();
    std::string error;
    ASSERT_TRUE(Publish(1, draws, &error)) << error;
    for (const CasterDraw* draw : {&alpha, &unresolved, &transient}) {
        EXPECT_TRUE(renderer_->PreparePicaSequenceDraw(draw->view, &error)) << error;
    }
    // Only the first draw gets as far as the builder. The one with the short texture and the one
    // without stable geometry are left out, again without an error.
    EXPECT_EQ(gBuiltCasters, 1);
    const Tavro::PicaSceneFrame& frame = PicaSequenceAccess::SequenceFrame(*renderer_);
    ASSERT_EQ(frame.Draws().size(), 1u);
    const Renderer3ds::PicaResolvedDrawRecord& record = frame.Draws()[0];
    EXPECT_EQ(record.fragment_uniforms.length, 6112u);
    EXPECT_EQ(record.fragment_uniforms.offset % 16, 0u);
    // The fragment uniforms lie behind the vertex uniforms at an offset that is a multiple of 16,
    // so the two ranges cannot overlap.
    EXPECT_GE(record.fragment_uniforms.offset, record.vertex_uniforms.offset + record.vertex_uniforms.length);
    EXPECT_EQ(record.bound_unit_mask, 0x7u) << "the unused slots hold the default texture";
    EXPECT_EQ(record.textures[0].width, 8u);
    EXPECT_NE(record.textures[0].image, record.textures[1].image);
    EXPECT_EQ(record.lookup_table.bound, 0);
    const std::uint64_t s = 0x1234;
    // The material hash is mixed into the builder's stamp, so a changed material gives a changed
    // stamp. With s = 0x1234, s << 6 is 0x48D00 and s >> 2 is 0x48D; the sum is
    // 0x9E3779B97F4F0E19, and the XOR with s gives 0x9E3779B97F4F1C2D.
    const std::uint64_t folded = s ^ (0x77 + 0x9E3779B97F4A7C15ull + (s << 6) + (s >> 2));
    ASSERT_TRUE(PicaSequenceAccess::Casters(*renderer_).contains(1));
    EXPECT_EQ(PicaSequenceAccess::Casters(*renderer_).at(1).contentStamp, folded);
    EXPECT_EQ(record.shadow_caster.contentStamp, folded) << "the record carries the caster for the shadow pass";
    // A texture decoded from the title's data and the default texture both have identity 0, whatever their image.
    ASSERT_EQ(gMaterialIdentities.size(), 1u);
    EXPECT_EQ(gMaterialIdentities[0], (std::array<std::uint64_t, 3>{}));
    ConsumeAll(draws);

    // The same texture now taken from a pack: the replacement's pixel identity reaches the hash.
    auto& cached = PicaSequenceAccess::NativePicaTextures(*renderer_);
    // One entry, for the texture that could be made; the short one left nothing behind.
    ASSERT_EQ(cached.size(), 1u);
    auto replacement = std::make_shared<::Tavro::Renderer::RaziziTextureReplacement>();
    // The two values differ on purpose: the identities below have to show the content hash and not
    // this one.
    replacement->hash = 0x5151;
    replacement->contentHash = 0xC0FFEE;
    cached.begin()->second.packPayload = replacement;
    ASSERT_TRUE(Publish(2, {draws[0]}, &error)) << error;
    EXPECT_TRUE(renderer_->PreparePicaSequenceDraw(alpha.view, &error)) << error;
    ASSERT_EQ(gMaterialIdentities.size(), 2u);
    EXPECT_EQ(gMaterialIdentities[1], (std::array<std::uint64_t, 3>{0xC0FFEE, 0, 0}));
    ConsumeAll({draws[0]});
    Finish();
}

int gGrassPublications = 0;
bool CountGrassPublication(const PicaDrawView&, std::uint64_t, std::unordered_map<std::uint64_t, std::uint32_t>&,
                           const Tavro::InteractiveGrassSettings&, bool worldDraw, bool, bool,
                           Tavro::GrassGeometryRegistry&, Tavro::GrassDrawMemo&, std::uint64_t, std::uint64_t position,
                           bool preparation) {
    EXPECT_TRUE(worldDraw);
    EXPECT_TRUE(preparation);
    // Positions count from 0 in the published order, so the transparent draw, announced second,
    // has position 1.
    EXPECT_EQ(position, 1u);
    ++gGrassPublications;
    return true;
}

TEST_F(GfxVulkanPicaSequenceTest, ATransparentWorldDrawPublishesGrassButNeverCasts) {
    EnableShadowConsumers(true);
    Hooks().buildShadowCaster = &StampedCaster;
    Hooks().publishGrassSurface = &CountGrassPublication;
    gBuiltCasters = gGrassPublications = 0;
    CasterDraw opaque(1);
    CasterDraw transparent(2);
    transparent.view.composition_layer = 2;
    const std::vector<Reference> draws = {opaque.Announcement(), Announced(2, 1, 2)};
    Start();
    std::string error;
    ASSERT_TRUE(Publish(1, draws, &error)) << error;
    // The opaque draw is announced but not prepared, so every count below comes from the
    // transparent one.
    EXPECT_TRUE(renderer_->PreparePicaSequenceDraw(transparent.view, &error)) << error;
    EXPECT_EQ(gGrassPublications, 1);
    EXPECT_EQ(gBuiltCasters, 0);
    EXPECT_TRUE(PicaSequenceAccess::SequenceFrame(*renderer_).Draws().empty());
    EXPECT_TRUE(PicaSequenceAccess::Casters(*renderer_).empty());
    ConsumeAll(draws);
    Finish();
}

bool CountAnyGrassPublication(const PicaDrawView&, std::uint64_t, std::unordered_map<std::uint64_t, std::uint32_t>&,
                              const Tavro::InteractiveGrassSettings&, bool, bool, bool, Tavro::GrassGeometryRegistry&,
                              Tavro::GrassDrawMemo&, std::uint64_t, std::uint64_t, bool) {
    // Makes no claims about its arguments, unlike the stub above, because this test only asks
    // whether grass was called at all.
    ++gGrassPublications;
    return false;
}

TEST_F(GfxVulkanPicaSequenceTest, ADrawMissingFromTheSequenceIsPreparedWithoutGrass) {
    EnableShadowConsumers(true);
    Hooks().publishGrassSurface = &CountAnyGrassPublication;
    gGrassPublications = 0;
    CasterDraw announced(1);
    CasterDraw stranger(2);
    const std::vector<Reference> draws = {announced.Announcement()};
    Start();
    std::string error;
    ASSERT_TRUE(Publish(1, draws, &error)) << error;
    EXPECT_TRUE(renderer_->PreparePicaSequenceDraw(announced.view, &error)) << error;
    EXPECT_EQ(gGrassPublications, 1);
    // Once a failed replay: the draw has no order for grass, so only grass leaves it out.
    EXPECT_TRUE(renderer_->PreparePicaSequenceDraw(stranger.view, &error)) << error;
    EXPECT_EQ(gGrassPublications, 1);
    EXPECT_EQ(PicaSequenceAccess::GrassUnordered(*renderer_), 1u);
    // Actor geometry publishes no grass surface, so it needs no position.
    stranger.view.native_actor_geometry = true;
    EXPECT_TRUE(renderer_->PreparePicaSequenceDraw(stranger.view, &error)) << error;
    // Still 1: for actor geometry the position is not looked up, so its absence is not counted.
    EXPECT_EQ(PicaSequenceAccess::GrassUnordered(*renderer_), 1u);
    ConsumeAll(draws);
    Finish();
}

// The last argument names the draw that asks. A key belongs to one draw per frame, and a second
// draw asking for it in the same frame ends its use for good.
TEST_F(GfxVulkanPicaSequenceTest, ShadowCasterAnchorKeysAndConflicts) {
    const Renderer3ds::PicaTemporalIdentity identity{1, 2, 3, 4, 5};
    PicaSequenceAccess::SetFrameCounter(*renderer_, 10);
    EXPECT_EQ(renderer_->ShadowCasterAnchor(0, identity, 1), nullptr) << "no geometry identity";
    // Goes through the required fields by member pointer and clears one at a time. None of the
    // refusals may leave an entry behind, which the empty map below confirms.
    for (auto missing : {&Renderer3ds::PicaTemporalIdentity::instance, &Renderer3ds::PicaTemporalIdentity::part,
                         &Renderer3ds::PicaTemporalIdentity::lifetime}) {
        Renderer3ds::PicaTemporalIdentity partial = identity;
        partial.*missing = 0;
        EXPECT_EQ(renderer_->ShadowCasterAnchor(9, partial, 1), nullptr);
    }
    EXPECT_TRUE(PicaSequenceAccess::Anchors(*renderer_).empty());

    Renderer3ds::PicaShadowCasterAnchor* first = renderer_->ShadowCasterAnchor(9, identity, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(renderer_->ShadowCasterAnchor(9, identity, 1), first) << "the same draw again in one frame";
    PicaSequenceAccess::SetFrameCounter(*renderer_, 11);
    EXPECT_EQ(renderer_->ShadowCasterAnchor(9, identity, 1), first) << "the same draw next frame";

    // Two draws claim one key in a frame: the anchor is off for good, also for the first draw.
    Renderer3ds::PicaShadowCasterAnchor* other = renderer_->ShadowCasterAnchor(9, identity, 2);
    EXPECT_EQ(other, nullptr);
    PicaSequenceAccess::SetFrameCounter(*renderer_, 12);
    EXPECT_EQ(renderer_->ShadowCasterAnchor(9, identity, 1), nullptr);
    // Long past the conflict the key is still off, so time alone does not bring it back.
    PicaSequenceAccess::SetFrameCounter(*renderer_, 2000);
    EXPECT_EQ(renderer_->ShadowCasterAnchor(9, identity, 1), nullptr);

    // A new entry in frame 0 has no earlier use to conflict with; the key wraps at 64 bits.
    PicaSequenceAccess::SetFrameCounter(*renderer_, 0);
    EXPECT_NE(renderer_->ShadowCasterAnchor(1, {~0ull, ~0ull, ~0ull, ~0ull, ~0ull}, 77), nullptr);
    // The disabled entry stays in the map to remember the conflict; the new one is the second.
    EXPECT_EQ(PicaSequenceAccess::Anchors(*renderer_).size(), 2u);
}

TEST_F(GfxVulkanPicaSequenceTest, PruneKeepsAnchorsUnusedFor600FramesAndDrops601) {
    // The two fields left at 0 are not among those an anchor requires, so this identity is
    // accepted.
    const Renderer3ds::PicaTemporalIdentity identity{0, 1, 1, 0, 1};
    PicaSequenceAccess::SetFrameCounter(*renderer_, 0);
    ASSERT_NE(renderer_->ShadowCasterAnchor(100, identity, 1), nullptr);
    PicaSequenceAccess::SetFrameCounter(*renderer_, 1);
    ASSERT_NE(renderer_->ShadowCasterAnchor(200, identity, 2), nullptr);
    // At frame 601 the entry from frame 0 is 601 frames old and goes, while the one from frame 1
    // is exactly 600 old and stays.
    PicaSequenceAccess::SetFrameCounter(*renderer_, 601);
    PicaSequenceAccess::Prune(*renderer_);
    const auto& anchors = PicaSequenceAccess::Anchors(*renderer_);
    ASSERT_EQ(anchors.size(), 1u) << "unused for 601 frames is removed";
    EXPECT_EQ(anchors.begin()->second.lastUseFrame, 1u) << "unused for exactly 600 frames survives";

    // The next prune is due 600 frames later.
    PicaSequenceAccess::SetFrameCounter(*renderer_, 1200);
    PicaSequenceAccess::Prune(*renderer_);
    EXPECT_EQ(anchors.size(), 1u);
    PicaSequenceAccess::SetFrameCounter(*renderer_, 1201);
    PicaSequenceAccess::Prune(*renderer_);
    EXPECT_TRUE(anchors.empty());

    // Publication prunes.
    PicaSequenceAccess::SetFrameCounter(*renderer_, 1);
    ASSERT_NE(renderer_->ShadowCasterAnchor(300, identity, 3), nullptr);
    Start();
    const std::vector<Reference> draws = {Announced(1)};
    std::string error;
    // 600 frames after the prune at 1,201, so the publication is allowed to prune again. The entry
    // from frame 1 is 1,800 frames old and goes.
    PicaSequenceAccess::SetFrameCounter(*renderer_, 1801);
    ASSERT_TRUE(Publish(1, draws, &error)) << error;
    EXPECT_TRUE(anchors.empty());
    ConsumeAll(draws);
    Finish();
}

int gDirectionalMaps = 0;
int gGrassRuns = 0;
int gLineLookups = 0;

bool CountDirectionalMap(Renderer3ds::NativePicaRenderTarget&, const Tavro::GraphicsSettings&,
                         const Renderer3ds::PicaCompositionStageAnchor&) {
    ++gDirectionalMaps;
    // False tells the caller that no map was rendered. The tests that use this stub count the
    // calls only.
    return false;
}
bool CountGrass(Renderer3ds::NativePicaRenderTarget&, const Tavro::GraphicsSettings&, std::uint8_t) {
    ++gGrassRuns;
    return false;
}
std::shared_ptr<const Tavro::WorldDebugLineSet> CountLineLookups() {
    ++gLineLookups;
    return nullptr;
}

class GfxVulkanPicaBeforeDrawTest : public GfxVulkanPicaSequenceTest {
protected:
    void SetUp() override {
        // The base has to run first, because the hooks and settings changed below belong to the
        // renderer it creates.
        GfxVulkanPicaSequenceTest::SetUp();
        gDirectionalMaps = gGrassRuns = gLineLookups = 0;
        Hooks().renderDirectionalShadowMap = &CountDirectionalMap;
        Hooks().renderInteractiveGrass = &CountGrass;
        Hooks().latestWorldDebugLines = &CountLineLookups;
        switches_.effectsDisabled = false;
        switches_.preUiSceneCommit = true;
        switches_.sceneBeforeUiSnapshot = true;
        Hooks().switches = &switches_;
        // With these effects off, no composition writes to the target, so its content generation
        // changes only when a test sets it.
        Tavro::EffectsSettings& effects = PicaSequenceAccess::FrameSettings(*renderer_).settings.Effects;
        effects.AO.Mode = Tavro::AmbientOcclusionMode::Off;
        effects.Reflections.Mode = Tavro::ReflectionMode::Off;
        effects.GlobalIllumination.Mode = Tavro::GlobalIlluminationMode::Off;
        effects.Toon.Mode = Tavro::ToonMode::Off;
    }
    // Runs the stages that stand before one draw. The draw must have been consumed from the
    // schedule just before, as a real submission would do, so that the schedule stands at this
    // draw.
    void Run(SequenceRenderer::NativePicaRenderTarget& target, std::uint64_t id, std::uint8_t domain) {
        PicaDrawView view;
        const Reference announced = Announced(id, domain, domain == 2 ? 4 : 1);
        view.submission_id = id;
        view.target_namespace = announced.target_namespace;
        view.color_physical_address = kColor;
        view.depth_physical_address = kDepth;
        view.width = 240;
        view.height = 400;
        view.depth_format = 3;
        view.composition_domain = domain;
        view.composition_layer = announced.composition_layer;
        double shadow = 0.0;
        double grass = 0.0;
        renderer_->ExecuteNativePicaBeforeDrawAnchors(target, view, shadow, grass);
    }

    SequenceRenderer::NativePicaSequenceSwitches switches_;
};

TEST_F(GfxVulkanPicaBeforeDrawTest, PreUiCommitAndSnapshotRunBeforeTheFirstDrawOfTheUiTailOnly) {
    PicaSequenceAccess::FrameSettings(*renderer_).directionalShadowSchedule =
        Renderer::BuildExtensionPassSchedulePlan(1, static_cast<Renderer::ExtensionStage>(3), std::nullopt);
    EnableShadowConsumers(true);
    SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
    // Opaque world 1 and 2, then the UI tail 3 and 4.
    const std::vector<Reference> draws = {Announced(1), Announced(2), Announced(3, 2, 4), Announced(4, 2, 4)};
    Start();
    std::string error;
    ASSERT_TRUE(Publish(1, draws, &error)) << error;
    // A value other than 0 makes the marks readable: a stage that ran copies 41 into its own
    // generation field, and one that did not leaves 0.
    target.content_generation = 41;
    target.scene_effects_resolved_generation = 0;
    target.scene_before_ui_generation = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[i]));
        Run(target, draws[i].submission_id, 1);
    }
    EXPECT_EQ(target.scene_effects_resolved_generation, 0u);
    EXPECT_EQ(target.scene_before_ui_generation, 0u);
    EXPECT_EQ(gLineLookups, 0);
    // Remembered because the shadow stub may be called for the world draws. What matters is that
    // the UI tail adds no further call.
    const int shadowMapsBeforeUi = gDirectionalMaps;

    ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[2]));
    Run(target, 3, 2);
    EXPECT_EQ(target.content_generation, 41u) << "no composition, so no new content";
    EXPECT_EQ(target.scene_effects_resolved_generation, 41u);
    EXPECT_EQ(target.scene_before_ui_generation, 41u);
    const SequenceRenderer::NativePicaDisplayImage* snapshot = PicaSequenceAccess::BeforeUi(*renderer_, 1, kColor);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_TRUE(snapshot->initialized);
    EXPECT_EQ(gLineLookups, 1) << "world debug lines at the first draw of the UI tail";

    // If the second UI draw ran the commit or the snapshot again, the marks would move to 42. They
    // stay at 41, so both belong to the first draw of the tail alone.
    target.content_generation = 42;
    ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[3]));
    Run(target, 4, 2);
    EXPECT_EQ(target.scene_effects_resolved_generation, 41u);
    EXPECT_EQ(target.scene_before_ui_generation, 41u);
    EXPECT_EQ(gLineLookups, 1);
    EXPECT_EQ(gDirectionalMaps, shadowMapsBeforeUi);
    Finish();
}

TEST_F(GfxVulkanPicaBeforeDrawTest, ADependencyFlushRunsNoStage) {
    PicaSequenceAccess::FrameSettings(*renderer_).directionalShadowSchedule =
        Renderer::BuildExtensionPassSchedulePlan(1, static_cast<Renderer::ExtensionStage>(3), std::nullopt);
    EnableShadowConsumers(true);
    SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
    const std::vector<Reference> draws = {Announced(1), Announced(2, 2, 4)};
    target.content_generation = 5;
    Start();
    std::string error;
    // The same draws go through twice, first as a flush and then as a presentation. The second
    // round proves that the silence of the first comes from the flag and not from the set-up.
    for (const bool flush : {true, false}) {
        ASSERT_TRUE(Publish(flush ? 1 : 2, draws, &error, flush)) << error;
        gDirectionalMaps = gGrassRuns = gLineLookups = 0;
        for (const Reference& draw : draws) {
            ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draw));
            Run(target, draw.submission_id, draw.composition_domain);
        }
        if (flush) {
            EXPECT_EQ(gDirectionalMaps + gGrassRuns + gLineLookups, 0);
            EXPECT_EQ(target.scene_before_ui_generation, 0u);
        } else {
            EXPECT_EQ(gLineLookups, 1);
            EXPECT_EQ(target.scene_before_ui_generation, 5u);
        }
    }
    Finish();
}

// The real hook: the first request of a sequence and target in a frame runs, a second is a duplicate
// that publishes nothing, and the next frame runs again.
TEST_F(GfxVulkanPicaBeforeDrawTest, TheDirectionalShadowHookRunsOncePerSequenceAndTargetInAFrame) {
    // An empty hook lets the renderer run its own pass in place of the counting stub that SetUp
    // installed.
    Hooks().renderDirectionalShadowMap = nullptr;
    EnableShadowConsumers();
    const tavro_test::TempDir reports;
    // Declared after the folder, so the variable is restored before the folder is removed. The
    // path only counts once the diagnostics are reloaded below.
    const vulkan_backend_test::ScopedEnv diagnosticsPath{"TAVRO_VULKAN_DIAGNOSTICS_PATH",
                                                         (reports.Path() / "diagnostics.json").string().c_str()};
    PicaSequenceAccess::ReloadDiagnostics(*renderer_);
    SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
    const std::vector<Reference> draws = {Announced(1), Announced(2)};
    for (std::uint64_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Start();
        // The frame start planned the pass from the settings; this one stands before the first opaque draw.
        PicaSequenceAccess::FrameSettings(*renderer_).directionalShadowSchedule =
            Renderer::BuildExtensionPassSchedulePlan(1, Renderer::ExtensionStage::PreLighting, std::nullopt);
        std::string error;
        ASSERT_TRUE(Publish(1 + frame, draws, &error)) << error;
        ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[0]));
        EXPECT_TRUE(PicaSequenceAccess::DirectionalShadowsScheduled(*renderer_).empty()) << "emptied at frame start";
        Run(target, 1, 1);
        ASSERT_EQ(PicaSequenceAccess::DirectionalShadowsScheduled(*renderer_).size(), 1u);
        EXPECT_EQ(PicaSequenceAccess::DirectionalShadowsScheduled(*renderer_).begin()->second, kTarget);
        EXPECT_TRUE(PicaSequenceAccess::SequenceView(*renderer_).Active()) << "the views are published";
        const TavroVulkanFrameDiagnostics* diagnostics = PicaSequenceAccess::FrameDiagnostics(*renderer_);
        ASSERT_NE(diagnostics, nullptr);
        // Read anew at every call, in the order boundaries, authorised, rejected, duplicates.
        const auto schedule = [&] {
            return std::array<std::uint32_t, 4>{diagnostics->nri_directional_shadow_schedule_boundary_count,
                                                diagnostics->nri_directional_shadow_schedule_authorized_count,
                                                diagnostics->nri_directional_shadow_schedule_rejected_count,
                                                diagnostics->nri_directional_shadow_schedule_duplicate_count};
        };
        EXPECT_EQ(schedule(), (std::array<std::uint32_t, 4>{1, 1, 0, 0}));

        // The same draw again: its anchor leads to the same sequence and target.
        PicaSequenceAccess::SequenceView(*renderer_).Reset();
        Run(target, 1, 1);
        EXPECT_EQ(PicaSequenceAccess::DirectionalShadowsScheduled(*renderer_).size(), 1u);
        EXPECT_FALSE(PicaSequenceAccess::SequenceView(*renderer_).Active()) << "a duplicate publishes nothing";
        EXPECT_EQ(schedule(), (std::array<std::uint32_t, 4>{2, 2, 0, 1})) << "authorised, and counted a duplicate";
        // The second draw has to be consumed as well, or the publication in the next frame would
        // be refused.
        ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[1]));
        Run(target, 2, 1);
        FinishAndWait();
    }
}

// The real point hook: the first request of a sequence and target in a frame runs, a second is refused,
// and the next frame runs again.
TEST_F(GfxVulkanPicaBeforeDrawTest, ThePointShadowHookRunsOncePerSequenceAndTargetInAFrame) {
    // Point shadows are off among these consumers, and the hook runs all the same: before a draw
    // it follows the point shadow schedule set below.
    EnableShadowConsumers();
    SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
    const std::vector<Reference> draws = {Announced(1), Announced(2)};
    for (std::uint64_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Start();
        PicaSequenceAccess::FrameSettings(*renderer_).pointShadowSchedule =
            Renderer::BuildExtensionPassSchedulePlan(1, Renderer::ExtensionStage::PreLighting, std::nullopt);
        std::string error;
        ASSERT_TRUE(Publish(1 + frame, draws, &error)) << error;
        ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[0]));
        EXPECT_TRUE(PicaSequenceAccess::PointShadowsScheduled(*renderer_).empty()) << "emptied at frame start";
        Run(target, 1, 1);
        ASSERT_EQ(PicaSequenceAccess::PointShadowsScheduled(*renderer_).size(), 1u);
        EXPECT_EQ(PicaSequenceAccess::PointShadowsScheduled(*renderer_).begin()->second, kTarget);
        EXPECT_EQ(PicaSequenceAccess::DirectionalShadowsScheduled(*renderer_).size(), 0u) << "the directional pass is not due";
        Run(target, 1, 1);
        // The second request for the same sequence and target adds no entry; the set is what makes
        // the hook run once.
        EXPECT_EQ(PicaSequenceAccess::PointShadowsScheduled(*renderer_).size(), 1u);
        ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[1]));
        Run(target, 2, 1);
        FinishAndWait();
    }
}

// A shadow pass recorded while the overlay pass is open ends it and leaves no pass marked open, so the
// next pass to begin or end one finds the frame as it is (the tear-down counts the layer's messages).
TEST_F(GfxVulkanPicaBeforeDrawTest, AShadowPassEndsAnOpenOverlayPass) {
    Hooks().renderDirectionalShadowMap = nullptr;
    EnableShadowConsumers();
    SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
    const std::vector<Reference> draws = {Announced(1), Announced(2)};
    // Both hooks are tested with the same steps; only the schedule that is filled and the set that
    // is read differ.
    for (const bool point : {false, true}) {
        SCOPED_TRACE(point ? "point" : "directional");
        Start();
        FrameSettingsStep& frame = PicaSequenceAccess::FrameSettings(*renderer_);
        (point ? frame.pointShadowSchedule : frame.directionalShadowSchedule) =
            Renderer::BuildExtensionPassSchedulePlan(1, Renderer::ExtensionStage::PreLighting, std::nullopt);
        std::string error;
        ASSERT_TRUE(Publish(point ? 2 : 1, draws, &error)) << error;
        ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[0]));
        // Opened after the draw was consumed and directly before the stages run, so the shadow
        // pass meets an open overlay pass. It has to close it, as its own work cannot be recorded
        // inside that pass.
        PicaSequenceAccess::OpenOverlayPass(*renderer_);
        ASSERT_TRUE(PicaSequenceAccess::OverlayPassOpen(*renderer_));
        Run(target, 1, 1);
        EXPECT_EQ((point ? PicaSequenceAccess::PointShadowsScheduled(*renderer_)
                         : PicaSequenceAccess::DirectionalShadowsScheduled(*renderer_))
                      .size(),
                  1u)
            << "the pass ran";
        EXPECT_FALSE(PicaSequenceAccess::LegacyPassOpen(*renderer_));
        EXPECT_FALSE(PicaSequenceAccess::OverlayPassOpen(*renderer_));
        // Ends passes once more although none is open. A flag left set by the shadow pass would
        // end a pass that does not exist, which the validation layer reports.
        PicaSequenceAccess::EndPasses(*renderer_);
        ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[1]));
        Run(target, 2, 1);
        FinishAndWait();
    }
}

// The hook's mark is written before the execution, and once more after it while contact shadows are on;
// the switch holds from the frame it is changed in, either way.
TEST_F(GfxVulkanPicaBeforeDrawTest, TheDirectionalShadowMarkIsWrittenAgainAfterContactShadows) {
    Hooks().renderDirectionalShadowMap = nullptr;
    EnableShadowConsumers();
    const vulkan_backend_test::ScopedEnv timeline{"CORVANE_GPU_TIMELINE", "1"};
    // The profiler reads its switches when it is initialised, so it is restarted after the
    // variable is set.
    PicaSequenceAccess::RestartGpuProfiler(*renderer_);
    SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
    const std::vector<Reference> draws = {Announced(1), Announced(2)};
    std::uint64_t sequence = 0;
    // On, off and on again covers both directions of the change. A switch that took effect one
    // frame late would give the wrong count in the second and third round.
    for (const bool contact : {true, false, true}) {
        SCOPED_TRACE(contact ? "contact shadows on" : "contact shadows off");
        Start();
        FrameSettingsStep& frame = PicaSequenceAccess::FrameSettings(*renderer_);
        frame.settings.Effects.DirectionalShadows.ContactShadows.Enabled = contact;
        frame.directionalShadowSchedule =
            Renderer::BuildExtensionPassSchedulePlan(1, Renderer::ExtensionStage::PreLighting, std::nullopt);
        std::string error;
        ASSERT_TRUE(Publish(++sequence, draws, &error)) << error;
        ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[0]));
        EXPECT_EQ(PicaSequenceAccess::FrameMarks(*renderer_, "directional_shadows"), 0u);
        Run(target, 1, 1);
        ASSERT_TRUE(PicaSequenceAccess::SequenceView(*renderer_).Active()) << "the pass was executed";
        // Two marks with contact shadows, one before and one after the execution; one mark without
        // them.
        EXPECT_EQ(PicaSequenceAccess::FrameMarks(*renderer_, "directional_shadows"), contact ? 2u : 1u);
        ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draws[1]));
        Run(target, 2, 1);
        FinishAndWait();
    }
}

// A target whose UI draws are not a tail gets no pre-UI work.
TEST_F(GfxVulkanPicaBeforeDrawTest, UiDrawsThatAreNotATailGetNoPreUiWork) {
    SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
    // The UI draw comes first and a world draw follows, so there is no point after which only UI
    // is drawn. A snapshot before the UI would miss the world draw.
    const std::vector<Reference> draws = {Announced(1, 2, 4), Announced(2)};
    target.content_generation = 5;
    Start();
    std::string error;
    ASSERT_TRUE(Publish(1, draws, &error)) << error;
    for (const Reference& draw : draws) {
        ASSERT_TRUE(PicaSequenceAccess::Schedule(*renderer_).ConsumeDraw(draw));
        Run(target, draw.submission_id, draw.composition_domain);
    }
    EXPECT_EQ(gLineLookups, 0);
    EXPECT_EQ(target.scene_effects_resolved_generation, 0u);
    Finish();
}

bool CaptureEveryOther(const PicaDrawView& view, std::uint64_t, std::unordered_map<std::uint64_t, std::uint32_t>&,
                       const Tavro::InteractiveGrassSettings&, bool, bool, bool, Tavro::GrassGeometryRegistry&,
                       Tavro::GrassDrawMemo&, std::uint64_t, std::uint64_t, bool preparation) {
    EXPECT_TRUE(preparation);
    // Captures the odd identities. Of the draws 1, 2 and 3 that makes two, the captured=2 the
    // parent looks for.
    return view.submission_id % 2 == 1;
}

// The grass mask switch is read once per process: this runs in a child started with it set.
TEST_F(GfxVulkanPicaSequenceTest, GrassMaskChild) {
    if (std::getenv("TAVRO_TEST_GRASS_MASK_CHILD") == nullptr) GTEST_SKIP() << "runs in the child of GrassMask";
    EnableShadowConsumers(true);
    // Leaves grass as the only consumer, so the draws are prepared for its sake alone.
    consumers_.directionalShadows = false;
    Hooks().publishGrassSurface = &CaptureEveryOther;
    CasterDraw a(1);
    CasterDraw b(2);
    CasterDraw c(3);
    const std::vector<Reference> draws = {a.Announcement(), b.Announcement(), c.Announcement()};
    std::string error;
    // Two frames, because the totals of a frame are printed when the next one begins.
    for (std::uint64_t frame = 0; frame < 2; ++frame) {
        Start();
        ASSERT_TRUE(Publish(frame + 1, draws, &error)) << error;
        for (const CasterDraw* draw : {&a, &b, &c}) ASSERT_TRUE(renderer_->PreparePicaSequenceDraw(draw->view, &error));
        ConsumeAll(draws);
        Finish();
    }
}

TEST(GfxVulkanPicaSequenceDiagnostics, GrassMaskTotalsArePrintedForTheFrameBefore) {
    const tavro_test::ChildResult child = tavro_test::RunTestChild(
        "GfxVulkanPicaSequenceTest.GrassMaskChild",
        {"CORVANE_GRASS_MASK_DIAGNOSTICS=", "TAVRO_TEST_GRASS_MASK_CHILD=1"}, {"CORVANE_GRASS_MASK_DIAGNOSTICS="});
    ASSERT_TRUE(child.passed) << child.output;
    // An empty value counts: the variable exists. The second frame's totals wait for a third.
    const std::string line = "CORVANE_GRASS_MASK frame=";
    const std::size_t at = child.output.find(line);
    ASSERT_NE(at, std::string::npos) << child.output;
    EXPECT_EQ(at, child.output.rfind(line)) << child.output;
    // Three draws were prepared and two captured. The time that follows differs from run to run
    // and is left out of the comparison.
    EXPECT_NE(child.output.find(" preparation_draws=3 captured=2 cpu_ms="), std::string::npos) << child.output;
}

int gLineSets = 0;
std::shared_ptr<const Tavro::WorldDebugLineSet> OneLine() {
    ++gLineSets;
    auto lines = std::make_shared<Tavro::WorldDebugLineSet>();
    lines->lines.push_back({{0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1}});
    return lines;
}

// The world debug line report is printed once per process: this runs in a child.
TEST_F(GfxVulkanPicaSequenceTest, WorldDebugLinesChild) {
    if (std::getenv("TAVRO_TEST_WORLD_LINES_CHILD") == nullptr) GTEST_SKIP() << "runs in the child of WorldDebugLines";
    Hooks().latestWorldDebugLines = &OneLine;
    SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
    Start();
    // No camera has been published yet. The lines are fetched, which the counter shows, but
    // nothing is drawn, and the one report of the process is not used up.
    renderer_->TryRenderWorldDebugLines(target);
    EXPECT_EQ(gLineSets, 1) << "without a camera nothing is drawn or reported";
    Tavro::SceneViewRuntime::Instance().PublishPerspectiveCamera(1, 2, -1, 1, -1, 1, 1, 100, {0, 0, 5}, {0, 0, 0});
    // Two draws with a camera. The parent expects a single report, so the second must stay silent.
    renderer_->TryRenderWorldDebugLines(target);
    renderer_->TryRenderWorldDebugLines(target);
    Finish();
    // The camera lives in a process-wide instance, so it is taken back at the end.
    Tavro::SceneViewRuntime::Instance().Reset();
}

TEST(GfxVulkanPicaSequenceDiagnostics, WorldDebugLinesAreReportedOncePerProcess) {
    const tavro_test::ChildResult child = tavro_test::RunTestChild(
        "GfxVulkanPicaSequenceTest.WorldDebugLinesChild", {"TAVRO_TEST_WORLD_LINES_CHILD=1"}, {});
    ASSERT_TRUE(child.passed) << child.output;
    // The first draw succeeds: that is the line, with no reason.
    const std::string line = "CORVANE_WORLD_DEBUG_LINES drawn=1 lines=1 target=240x400 reason=\n";
    const std::size_t at = child.output.find(line);
    ASSERT_NE(at, std::string::npos) << child.output;
    // Searches backwards for the bare prefix, so a second report with other values would be found
    // too.
    EXPECT_EQ(at, child.output.rfind("CORVANE_WORLD_DEBUG_LINES ")) << child.output;
}

TEST_F(GfxVulkanPicaSequenceTest, TheGrassHookWithoutACameraSkipsAndTheFrameStartClearsItsSets) {
    Start();
    SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
    EXPECT_FALSE(PicaSequenceAccess::TryGrass(*renderer_, target));
    EXPECT_FALSE(PicaSequenceAccess::TryGrass(*renderer_, target));
    const Tavro::EffectGeometryProviderExecutionSummary summary =
        PicaSequenceAccess::FrameSettings(*renderer_).grassGeometryLedger.Summary();
    // Both calls are counted as boundaries and as skipped, so a missing camera shows up in the
    // ledger as a skip and not as a failure.
    EXPECT_EQ(summary.declaredBoundaryInvocations, 2u);
    EXPECT_EQ(summary.skipped, 2u);
    EXPECT_EQ(summary.executed + summary.reused + summary.failed, 0u);
    EXPECT_TRUE(PicaSequenceAccess::GrassAttempted(*renderer_).empty()) << "a skipped call attempts nothing";
    // Filled by hand, as the skipped calls left the sets empty and the clearing at frame start
    // would otherwise have nothing to clear.
    PicaSequenceAccess::GrassAttempted(*renderer_).insert(kTarget);
    PicaSequenceAccess::GrassDrawn(*renderer_).insert(kTarget);
    PicaSequenceAccess::GrassDrawnThisFrame(*renderer_) = true;
    Finish();
    Start();
    EXPECT_TRUE(PicaSequenceAccess::GrassAttempted(*renderer_).empty());
    EXPECT_TRUE(PicaSequenceAccess::GrassDrawn(*renderer_).empty());
    EXPECT_FALSE(PicaSequenceAccess::GrassDrawnThisFrame(*renderer_));
    Finish();
}

TEST_F(GfxVulkanPicaSequenceTest, AnAuthorisedGrassCallAttemptsTheTargetOncePerFrame) {
    Start();
    FrameSettingsStep& frame = PicaSequenceAccess::FrameSettings(*renderer_);
    frame.grassGeometryPlan = Tavro::BuildEffectGeometryProviderPlan(
        Tavro::BuildPicaExtensionGraph({.interactive_grass = true}),
        Tavro::PicaExtensionPassName(Tavro::PicaExtensionPass::InteractiveGrass));
    ASSERT_TRUE(frame.grassGeometryPlan.Valid());
    // The ledger counts against a plan, so it is reset whenever the plan is replaced. Otherwise
    // the call below would be judged by the plan from the start of the frame.
    frame.grassGeometryLedger.Reset(frame.grassGeometryPlan);
    Tavro::SceneViewRuntime::Instance().PublishPerspectiveCamera(1, 2, -1, 1, -1, 1, 1, 1000, {0, 0, 0}, {0, 0, -1});
    SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
    // Marks the target as holding scene geometry of this frame, which the grass fixtures below do
    // for their targets as well.
    PicaSequenceAccess::SceneGeometryTargets(*renderer_).insert(kTarget);
    // The grass pass prepares nothing in this build, so nothing is drawn and the pass is not retried.
    EXPECT_FALSE(PicaSequenceAccess::TryGrass(*renderer_, target));
    const Tavro::EffectGeometryProviderExecutionSummary first = frame.grassGeometryLedger.Summary();
    EXPECT_EQ(first.declaredBoundaryInvocations, 1u);
    EXPECT_EQ(first.inputUnavailable + first.scheduleRejected, 0u) << "authorised";
    EXPECT_EQ(first.skipped, 1u);
    // The attempt is remembered even though nothing was drawn, so the next call in this frame is
    // skipped at once.
    EXPECT_TRUE(PicaSequenceAccess::GrassAttempted(*renderer_).contains(kTarget));
    EXPECT_FALSE(PicaSequenceAccess::GrassDrawn(*renderer_).contains(kTarget));
    EXPECT_FALSE(PicaSequenceAccess::TryGrass(*renderer_, target));
    const Tavro::EffectGeometryProviderExecutionSummary second = frame.grassGeometryLedger.Summary();
    EXPECT_EQ(second.skipped, 2u);
    EXPECT_EQ(second.reused + second.executed + second.failed, 0u);
    Tavro::SceneViewRuntime::Instance().Reset();
    Finish();
}

// Stands in for the grass pass behind the hook.
struct GrassPassDouble {
    // The state is static because the hook takes plain function addresses. It survives from test
    // to test, so a test sets the results it depends on.
    static inline bool prepareResult = false;
    static inline bool drawResult = false;
    static inline int prepares = 0;
    static inline int draws = 0;
    static inline Tavro::ToonSurfaceParameters toon;
    static inline bool emptyHistory = false;
    static bool Prepare(const Tavro::ToonSurfaceParameters& t, const Tavro::NriDirectionalShadowHistorySnapshot& h) {
        ++prepares;
        toon = t;
        // True only when image, view and sampler are all null, which is how the pass is told that
        // there is no shadow to read.
        emptyHistory = h.atlasImage == nullptr && h.atlasView == nullptr && h.sampler == nullptr;
        return prepareResult;
    }
    static bool Draw() {
        ++draws;
        return drawResult;
    }
};

class GfxVulkanGrassHookTest : public GfxVulkanPicaSequenceTest {
protected:
    // A frame whose grass plan is valid, with a published camera and the double behind the hook.
    void StartAuthorised() {
        Start();
        FrameSettingsStep& frame = PicaSequenceAccess::FrameSettings(*renderer_);
        frame.grassGeometryPlan = Tavro::BuildEffectGeometryProviderPlan(
            Tavro::BuildPicaExtensionGraph({.interactive_grass = true}),
            Tavro::PicaExtensionPassName(Tavro::PicaExtensionPass::InteractiveGrass));
        frame.grassGeometryLedger.Reset(frame.grassGeometryPlan);
        Tavro::SceneViewRuntime::Instance().PublishPerspectiveCamera(1, 2, -1, 1, -1, 1, 1, 1000, {0, 0, 0},
                                                                     {0, 0, -1});
        // The counters are cleared after the frame has started, so they count only the calls the
        // test makes.
        GrassPassDouble::prepares = GrassPassDouble::draws = 0;
        Hooks().grassPass = &calls_;
    }
    SequenceRenderer::NativePicaRenderTarget& TargetOf(std::uint64_t ns) {
        // A namespace of its own gives a target of its own. Targets are tried once per frame, so a
        // test that needs several fresh attempts in one frame uses a new namespace for each.
        SequenceRenderer::NativePicaRenderTargetKey key = kTarget;
        key.render_target_namespace = ns;
        PicaSequenceAccess::SceneGeometryTargets(*renderer_).insert(key);
        return PicaSequenceAccess::Target(*renderer_, key);
    }
    void TearDown() override {
        // The camera and the telemetry are process-wide and would reach the next test. They are
        // cleared before the base takes the renderer down.
        Tavro::SceneViewRuntime::Instance().Reset();
        Tavro::GrassRenderTelemetry::Instance().Reset();
        GfxVulkanPicaSequenceTest::TearDown();
    }
    Tavro::EffectGeometryProviderExecutionSummary Summary() {
        return PicaSequenceAccess::FrameSettings(*renderer_).grassGeometryLedger.Summary();
    }

    NativePicaGrassPassCalls calls_{&GrassPassDouble::Prepare, &GrassPassDouble::Draw};
};

TEST_F(GfxVulkanGrassHookTest, OutcomesFollowPreparationDrawAndTelemetry) {
    struct Case {
        const char* name;
        bool prepared;
        bool drawn;
        std::uint8_t status;
        std::uint32_t executed, skipped, failed;
    } const cases[] = {
        {"nothing prepared", false, false, 0, 0, 1, 0},
        {"nothing prepared, renderer error", false, false, 13, 0, 0, 1},
        {"prepared, not drawn", true, false, 0, 0, 0, 1},
        {"drawn", true, true, 0, 1, 0, 0},
    };
    StartAuthorised();
    std::uint64_t ns = 100;
    for (const Case& c : cases) {
        GrassPassDouble::prepareResult = c.prepared;
        GrassPassDouble::drawResult = c.drawn;
        Tavro::GrassRenderTelemetrySnapshot telemetry;
        telemetry.status = static_cast<Tavro::GrassRenderStatus>(c.status);
        Tavro::GrassRenderTelemetry::Instance().Publish(telemetry);
        // The ledger adds up over the whole frame, so a case is judged by the difference between
        // two summaries.
        const Tavro::EffectGeometryProviderExecutionSummary before = Summary();
        const int draws = GrassPassDouble::draws;
        SequenceRenderer::NativePicaRenderTarget& target = TargetOf(++ns);
        EXPECT_EQ(PicaSequenceAccess::TryGrass(*renderer_, target), c.drawn) << c.name;
        const Tavro::EffectGeometryProviderExecutionSummary after = Summary();
        EXPECT_EQ(after.executed - before.executed, c.executed) << c.name;
        EXPECT_EQ(after.skipped - before.skipped, c.skipped) << c.name;
        EXPECT_EQ(after.failed - before.failed, c.failed) << c.name;
        EXPECT_EQ(GrassPassDouble::draws - draws, c.prepared ? 1 : 0) << c.name << ": drawn only when prepared";
        EXPECT_EQ(PicaSequenceAccess::GrassDrawn(*renderer_).contains(target.key), c.drawn) << c.name;
        // A second call for the target prepares nothing and reuses the first answer.
        const int prepares = GrassPassDouble::prepares;
        EXPECT_EQ(PicaSequenceAccess::TryGrass(*renderer_, target), c.drawn) << c.name;
        EXPECT_EQ(GrassPassDouble::prepares, prepares) << c.name;
        // Only a success is reused. A repeated call after a skip or a failure returns false again
        // without counting as reuse.
        EXPECT_EQ(Summary().reused - after.reused, c.drawn ? 1u : 0u) << c.name;
    }
    EXPECT_TRUE(PicaSequenceAccess::GrassDrawnThisFrame(*renderer_));
    Finish();
}

TEST_F(GfxVulkanGrassHookTest, ThePassReceivesTheToonBandsAndNoShadowWithoutLighting) {
    StartAuthorised();
    GrassPassDouble::prepareResult = false;
    Tavro::GraphicsSettings& settings = PicaSequenceAccess::FrameSettings(*renderer_).settings;
    settings.Grass.Appearance.ReceiveLighting = false;
    // Four band settings need four targets in this frame, 201 to 204, because a target is prepared
    // once only.
    std::uint64_t ns = 200;
    for (const auto& [bands, control] : {std::pair{0, 1.0f}, {1, 1.0f}, {4, 3.0f}, {9, 5.0f}}) {
        settings.Effects.Toon.LightBands = static_cast<std::uint8_t>(bands);
        PicaSequenceAccess::TryGrass(*renderer_, TargetOf(++ns));
        // Bands 0 and 1 both reach the pass as 1, 4 arrives as 3 and 9 as 5, so the pass must not
        // take this value for the setting itself.
        EXPECT_EQ(GrassPassDouble::toon.control[0], control) << bands;
        // With lighting off the pass gets null handles and not the shadow map of an earlier frame.
        EXPECT_TRUE(GrassPassDouble::emptyHistory) << bands;
    }
    EXPECT_EQ(GrassPassDouble::prepares, 4);
    EXPECT_FALSE(PicaSequenceAccess::GrassDrawnThisFrame(*renderer_));
    Finish();
}

// The default logger's lines, bare, for as long as it lives; the previous logger comes back after.
class CapturedGrassLog {
public:
    CapturedGrassLog() : previous_(spdlog::default_logger()) {
        auto logger = std::make_shared<spdlog::logger>("grass", std::make_shared<spdlog::sinks::ostream_sink_mt>(text_));
        // Reduces a line to its message, without time or level, so that the text can be compared
        // literally.
        logger->set_pattern("%v");
        spdlog::set_default_logger(logger);
    }
    // The sink writes into text_ by reference. Restoring the previous logger here, before the
    // members are destroyed, keeps later log lines away from a stream that is gone.
    ~CapturedGrassLog() { spdlog::set_default_logger(previous_); }
    CapturedGrassLog(const CapturedGrassLog&) = delete;
    CapturedGrassLog& operator=(const CapturedGrassLog&) = delete;

    std::string str() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::shared_ptr<spdlog::logger> previous_;
};

// The blade log is written once per process, by the first target that draws.
int BladeLogChecks(const std::function<bool(std::uint64_t)>& tryTarget) {
    // Runs in the child and answers with an exit code: 0 when all is well, otherwise the number of
    // the first check that failed. The later checks are left out once the code is set.
    const CapturedGrassLog log;
    const auto lines = [&log] {
        const std::string text = log.str();
        std::size_t count = 0;
        for (std::size_t at = text.find("TAVRO Vulkan interactive grass drew"); at != std::string::npos;
             at = text.find("TAVRO Vulkan interactive grass drew", at + 1)) {
            ++count;
        }
        return count;
    };
    int code = 0;
    GrassPassDouble::prepareResult = true;
    GrassPassDouble::drawResult = false;
    if (tryTarget(301) || lines() != 0) code = 1;  // nothing drawn yet: nothing to tell
    GrassPassDouble::drawResult = true;
    if (code == 0 && (!tryTarget(302) || lines() != 1)) code = 2;
    // The double draws without making blades, so the count in the line is 0.
    if (code == 0 && log.str().find("TAVRO Vulkan interactive grass drew 0 blades") == std::string::npos) code = 3;
    // Two more targets draw with success and the number of lines stays 1.
    if (code == 0 && (!tryTarget(303) || !tryTarget(304) || lines() != 1)) code = 4;
    return code;
}

TEST_F(GfxVulkanGrassHookTest, TheBladeLogIsWrittenOnceByTheFirstDrawingTarget) {
    // In this style the child runs the test from the start in a new process and does not continue
    // a copy of this one, which suits a test with a live device and worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StartAuthorised();
    // The claim is process-wide: a child process starts with it free.
    const auto tryTarget = [this](std::uint64_t ns) { return PicaSequenceAccess::TryGrass(*renderer_, TargetOf(ns)); };
    // Leaves the child at once, without destructors or exit handlers, so that tearing down the
    // renderer cannot change the exit code.
    EXPECT_EXIT(std::_Exit(BladeLogChecks(tryTarget)), ::testing::ExitedWithCode(0), "");
    Finish();
}

// On the GPU selection route the first drawn frames have no count yet: the log waits for the
// read-back and then tells the real count, still once.
int PendingBladeLogChecks(const std::function<bool(std::uint64_t)>& tryTarget,
                          Tavro::InteractiveGrassPass::Impl& pass) {
    const CapturedGrassLog log;
    int code = 0;
    GrassPassDouble::prepareResult = true;
    GrassPassDouble::drawResult = true;
    pass.lastBladeCount = 0;
    // Drawn, but with a count that is still on its way from the GPU. Writing the line now would
    // report 0 blades and use up the only chance.
    pass.lastBladeCountPending = true;
    if (!tryTarget(401) || log.str().find("interactive grass drew") != std::string::npos) code = 1;
    pass.lastBladeCount = 37;
    pass.lastBladeCountPending = false;
    if (code == 0 && (!tryTarget(402) || log.str() != "TAVRO Vulkan interactive grass drew 37 blades\n")) code = 2;
    // A different count after the line was written. The whole log is compared, so a second line
    // with 5 would be noticed.
    pass.lastBladeCount = 5;
    if (code == 0 && (!tryTarget(403) || log.str() != "TAVRO Vulkan interactive grass drew 37 blades\n")) code = 3;
    return code;
}

TEST_F(GfxVulkanGrassHookTest, TheBladeLogWaitsForTheReadBackCount) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StartAuthorised();
    const auto tryTarget = [this](std::uint64_t ns) { return PicaSequenceAccess::TryGrass(*renderer_, TargetOf(ns)); };
    Tavro::InteractiveGrassPass::Impl& pass = PicaSequenceAccess::GrassPassState(*renderer_);
    EXPECT_EXIT(std::_Exit(PendingBladeLogChecks(tryTarget, pass)), ::testing::ExitedWithCode(0), "");
    pass.lastBladeCountPending = false;
    Finish();
}

// The renderer's own grass pass on its own target: a configured ground surface of this frame in view
// of the published camera draws blades over the floor, where the same frames with grass off leave it.
// The recorded ground is the shared ground draw made 1,000 units wide, 300 below its camera and
// 200 to 1,200 units ahead of it, as a world draw of the target. Its projection keeps clip depth in
// the guest's range, -w to 0, beyond 100 units (depth 1 - 100 / w once the draw negates it): with
// a projection giving about +w there, the negated depth is about -1, and the floor and every blade
// it grows are clipped away.
struct GroundDraw : grass_test::GroundDraw {
    GroundDraw() {
        std::fill(texels.begin(), texels.end(), std::uint8_t{0xFF});  // the whole mask grows grass
        // Depth becomes z + 100 and w becomes -z. At the near edge, z = -200, that gives -100 /
        // 200 = -0.5 and a depth of 0.5 after negation; at the far edge, z = -1200, it gives -1100
        // / 1200 and a depth of about 0.917.
        Rows(0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 100, 0, 0, -1, 0});
        // 1,000 units from x -500 and z -1200, so the ground reaches from 1,200 to 200 units
        // ahead.
        Place(1000.0f, 300.0f, {-500.0f, 0.0f, -1200.0f});
        view.target_namespace = kTarget.render_target_namespace;
        view.color_physical_address = kColor;
        view.depth_physical_address = kDepth;
        view.width = 240;
        view.height = 400;
        view.depth_format = 3;
        view.viewport_extent = {240.0f, 400.0f, 1.0f, 0.0f};
        view.identity.schema_version = 3;
        view.composition_domain = 1;
        view.composition_layer = 1;
        view.composition_provenance = 1;
        view.fragment_hook_layout.sampled_textures = 1;  // the fragment program samples unit 0
        Bind();
    }
    Reference Announcement() const { return Announced(view.submission_id); }
};

class GfxVulkanGrassFrameTest : public GfxVulkanPicaSequenceTest {
protected:
    // The hash that ties the published texture to the grass rule. The recorded ground uses the
    // hash of its own texture.
    static constexpr std::uint64_t kGroundTexture = 0x7E;
    GroundDraw ground_;
    // The grass pipelines are made on the renderer's preparation workers: the first grass frame skips
    // as "preparing" and the next one waits for them, however busy the machine is.
    vulkan_backend_test::ScopedEnv grassPreparation_{"TAVRO_GRASS_PREPARATION_FRAMES", "1"};

    void TearDown() override {
        // Four process-wide instances take part in a grass frame. Any left filled would offer this
        // ground, its texture or its camera to the next test.
        Tavro::SceneViewRuntime::Instance().Reset();
        Tavro::GrassSceneBridge::Instance().Clear();
        Tavro::GrassTextureSourceCache::Instance().Clear();
        Tavro::GrassRenderTelemetry::Instance().Reset();
        GfxVulkanPicaSequenceTest::TearDown();
    }
    // One frame: the grass plan, the camera, grass settings with a rule for the ground's texture, the
    // ground surface as recognition publishes it for this frame and target (or, recorded, the ground
    // drawn into the cleared target), then the grass call.
    bool GrassFrame(bool grassOn, bool recorded = false) {
        Start();
        FrameSettingsStep& frame = PicaSequenceAccess::FrameSettings(*renderer_);
        frame.grassGeometryPlan = Tavro::BuildEffectGeometryProviderPlan(
            Tavro::BuildPicaExtensionGraph({.interactive_grass = true}),
            Tavro::PicaExtensionPassName(Tavro::PicaExtensionPass::InteractiveGrass));
        frame.grassGeometryLedger.Reset(frame.grassGeometryPlan);
        Tavro::InteractiveGrassSettings& grass = frame.settings.Grass;
        // Only the quality differs between a frame with grass and one without. Camera, rule and
        // ground stay the same, so a difference in the picture comes from the blades.
        grass.Quality = grassOn ? Tavro::GrassQuality::Medium : Tavro::GrassQuality::Off;
        grass.Budget.MaxInstancesPerRoom = 20000;
        grass.Budget.DrawDistance = 2000.0f;
        grass.Appearance.ReceiveLighting = false;
        grass.Sources.resize(1);
        grass.Sources[0].RuleId = 3;
        // The rule has to name the texture the ground really carries, or the surface is not taken
        // for grass. The recorded ground also states its size of 32 by 32.
        grass.Sources[0].Target.Rgba8Hash = recorded ? grass_test::kGroundTextureHash : kGroundTexture;
        grass.Sources[0].Target.Width = grass.Sources[0].Target.Height = recorded ? 32 : 0;
        Tavro::SceneViewRuntime::Instance().PublishPerspectiveCamera(1, 2, -1, 1, -1, 1, 1, 4000, {500, 300, -400},
                                                                     {500, 0, 500});
        if (recorded) {
            // The ground as a recorded draw of a cleared target, through the renderer's draw path:
            // recognised, then drawn.
            std::string error;
            // The frame counter serves as the sequence identity, so repeated frames do not reuse
            // one.
            EXPECT_TRUE(Publish(PicaSequenceAccess::FrameCounter(*renderer_), {ground_.Announcement()}, &error)) << error;
            EXPECT_TRUE(renderer_->ClearPicaRenderTarget(kTarget.render_target_namespace, kColor, &error)) << error;
            EXPECT_TRUE(renderer_->SubmitPicaDraw(ground_.view, &error)) << error;
        } else {
            // Stamped with the current frame, so it is published again for every frame and does
            // not count as a leftover of an earlier one.
            Tavro::GrassSceneMesh ground = grass_test::Source(1, PicaSequenceAccess::FrameCounter(*renderer_), 1, 1000.0f);
            ground.targetKey = kTarget.render_target_namespace;
            ground.targetSubKey = kTarget.color_physical_address;
            ground.worldSpaceVertices = true;
            Tavro::GrassSceneBridge::Instance().Publish(ground);
        }
        SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
        PicaSequenceAccess::SceneGeometryTargets(*renderer_).insert(kTarget);
        const bool drawn = PicaSequenceAccess::TryGrass(*renderer_, target);
        // Waits for the GPU, so the caller can read the image right after the frame.
        FinishAndWait();
        return drawn;
    }
    // Colour texels on a grid over the whole target, from one read of the image; the ground fills
    // most of it.
    std::vector<std::uint32_t> Floor() {
        const SequenceRenderer::NativePicaRenderTarget& target = PicaSequenceAccess::Target(*renderer_, kTarget);
        const auto image = vulkan_backend_test::ReadPicaColorImage<PicaSequenceAccess>(*renderer_, target);
        std::vector<std::uint32_t> texels;
        // Starts half a cell in and takes 16 steps each way. For 240 by 400 that is y = 12, 37 up
        // to 387 and x = 7, 22 up to 232: 256 samples.
        for (std::uint32_t y = target.height / 32; y < target.height; y += target.height / 16) {
            for (std::uint32_t x = target.width / 32; x < target.width; x += target.width / 16) {
                const auto& texel = image[static_cast<std::size_t>(y) * target.width + x];
                texels.push_back(texel[0] | texel[1] << 8 | texel[2] << 16 | texel[3] << 24);
            }
        }
        return texels;
    }
};

TEST_F(GfxVulkanGrassFrameTest, AConfiguredGroundDrawsBladesOverTheFloorAndGrassOffLeavesIt) {
    ASSERT_TRUE(PicaSequenceAccess::GrassPassReady(*renderer_)) << "the renderer's grass pass is initialised";
    // 4 by 4 texels of 4 bytes, all 0xFF. The published ground has no draw that would bring its
    // texture along, so it is entered in the cache by hand.
    Tavro::GrassTextureSourceCache::Instance().ObserveDecoded(kGroundTexture, 4, 4,
                                                              std::vector<std::uint8_t>(64, 0xFF));
    EXPECT_FALSE(GrassFrame(false));
    EXPECT_FALSE(GrassFrame(false));
    const std::vector<std::uint32_t> off = Floor();
    // The placement is built off the renderer's thread: a few frames may pass before the first blades.
    bool drawn = false;
    // Ends with the first frame that draws. The limit of 40 turns a placement that does not arrive
    // into a failed assertion and not into an endless loop.
    for (int frame = 0; frame < 40 && !drawn; ++frame) drawn = GrassFrame(true);
    // Two more frames: a count read back from the GPU arrives a frame later.
    for (int frame = 0; frame < 2 && drawn; ++frame) drawn = GrassFrame(true);
    const auto status = static_cast<std::uint8_t>(Tavro::GrassRenderTelemetry::Instance().Snapshot().status);
    ASSERT_TRUE(drawn) << "status " << int{status};
    EXPECT_EQ(status, 12);
    EXPECT_GT(PicaSequenceAccess::BladeCount(*renderer_), 0u);
    const std::vector<std::uint32_t> on = Floor();
    ASSERT_EQ(on.size(), off.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < on.size(); ++i) differing += on[i] != off[i] ? 1 : 0;
    EXPECT_GT(differing, 0u) << "blades cover part of the floor";
    // Grass off again: the pass is not prepared and the target is left as it was.
    EXPECT_FALSE(GrassFrame(false));
    // This path does not clear the target, so the blades of the last frame are still in the image.
    // Equality shows that the grass call wrote nothing.
    EXPECT_EQ(Floor(), on);
}

class GfxVulkanRecordedGrassTest : public GfxVulkanGrassFrameTest {
protected:
    using Picture = std::vector<std::array<std::uint32_t, 4>>;
    Picture Read() { return vulkan_backend_test::ReadPicaColorImage<PicaSequenceAccess>(*renderer_, PicaSequenceAccess::Target(*renderer_, kTarget)); }

    // The ground's programs are not owned draws, which an NRI-owned scope would refuse.
    vulkan_backend_test::ScopedEnv picaScope_{"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0"};
};

// The ground as a recorded draw through the renderer's draw path: recognised, placed, drawn into the
// target, and the blades drawn over the floor it left there; with grass off again the next frame is
// the frame without grass.
TEST_F(GfxVulkanRecordedGrassTest, ARecordedGroundDrawIsRecognisedAndBladesStandOnItsFloor) {
    ASSERT_TRUE(PicaSequenceAccess::GrassPassReady(*renderer_));
    // The picture of the ground alone. It serves as the reference for the blades and again at the
    // end.
    EXPECT_FALSE(GrassFrame(false, true));
    const Picture off = Read();
    bool drawn = false;
    for (int frame = 0; frame < 40 && !drawn; ++frame) drawn = GrassFrame(true, true);
    for (int frame = 0; frame < 2 && drawn; ++frame) drawn = GrassFrame(true, true);
    const Tavro::GrassRenderTelemetrySnapshot snapshot = Tavro::GrassRenderTelemetry::Instance().Snapshot();
    ASSERT_TRUE(drawn) << "status " << int{static_cast<std::uint8_t>(snapshot.status)} << " placements "
                       << snapshot.placements;
    EXPECT_EQ(static_cast<std::uint8_t>(snapshot.status), 12);
    EXPECT_EQ(snapshot.placements, 1u);
    EXPECT_GT(snapshot.anchors, 0u);
    EXPECT_GT(PicaSequenceAccess::BladeCount(*renderer_), 0u);

    const Picture on = Read();
    ASSERT_EQ(on.size(), off.size());
    std::size_t floor = 0;
    std::size_t blades = 0;
    std::size_t bladesOverFloor = 0;
    for (std::size_t i = 0; i < on.size(); ++i) {
        // The target was cleared before the ground was drawn, so a pixel with some colour in the
        // frame without grass belongs to the floor. Alpha is left out of the test.
        const bool isFloor = (off[i][0] | off[i][1] | off[i][2]) != 0;
        floor += isFloor ? 1 : 0;
        // An unchanged pixel shows no blade. A blade of exactly the floor's colour would not be
        // counted either, so the numbers are a lower bound.
        if (on[i] == off[i]) continue;
        ++blades;
        bladesOverFloor += isFloor ? 1 : 0;
    }
    ASSERT_GT(floor, 0u) << "the ground draw reached the target";
    EXPECT_GT(blades, 0u);
    // Blades rise from the floor: only tips at its far edge may stand out against the sky.
    EXPECT_GT(bladesOverFloor * 4, blades * 3) << bladesOverFloor << " of " << blades << " blade pixels";

    EXPECT_FALSE(GrassFrame(false, true));
    // Recorded frames clear the target first, so here the blades must be gone completely, unlike
    // in the test with the published ground.
    EXPECT_TRUE(Read() == off) << "the first frame with grass off is the frame without grass";
}

}  // namespace
}  // namespace Fast
