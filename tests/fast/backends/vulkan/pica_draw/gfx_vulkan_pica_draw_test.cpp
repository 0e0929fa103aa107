// Draw submission: the entry checks in their order, the lookups, and whole draws through the renderer
// (lavapipe, validation on): what reaches the target, what a refused draw leaves behind, exclusion
// rectangles, the projected-shadow skip, outline coverage and steady frames.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lookup.h"
#include "fast/backends/vulkan_pica/pica_shader_pipeline_cache.h"
#include "fast/tavro/shaders/pipeline/pica_fragment_instrumentation_builder.h"
#include "gfx_vulkan_pica_pipeline_test_support.h"
#include "pica_target_readback.h"
#include "scoped_env.h"
#include "tavro_test/plain_pica_draw_target.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_calibration_trace.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_sequence_state.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// Submits draw views to the Vulkan renderer and checks the error text, the counters and the texels
// that come back. The struct here reaches the renderer's internals for the tests and for the
// readback helpers, which take it as a template argument. The entry and lookup tests call free
// functions on a hand-made view and need no renderer. The whole-draw tests follow one path: fix
// the environment, restart the renderer, open a frame, submit, read the counters, finish and wait,
// then read the target.
struct GfxRenderingAPIVulkanPicaDrawTestAccess {
    using R = GfxRenderingAPIVulkan;
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static VkFormat DepthFormat(R& r) { return r.mSwapchainState->mDepthFormat; }
    static VkCommandBuffer BeginImmediate(R& r) { return r.BeginImmediateCommands(); }
    static void EndImmediate(R& r, VkCommandBuffer commands) { r.EndImmediateCommands(commands); }
    static R::NativePicaRenderTarget& Target(R& r, const Renderer3ds::PicaDrawView& view) {
        // Creates the target when the view has none yet, so calling this can change what a test
        // observes. A test that asks whether a submission made the target has to use TargetExists,
        // which only looks the key up in the map.
        return r.GetOrCreateNativePicaRenderTarget(view, 0, 0);
    }
    static bool TargetExists(R& r, const Renderer3ds::PicaDrawView& view) {
        return r.mPicaTargets->mNativePicaTargets.contains(VulkanPicaTargetSteps::NativePicaTargetKey(r, view));
    }
    static std::uint32_t SceneDraws(R& r) { return r.mPicaScene->mSceneFrames[0].Stats().draws; }
    static Tavro::EffectsSettings& Effects(R& r) { return r.mFrameSettings->settings.Effects; }
    static FrameFeatures& Features(R& r) { return r.mFrameSettings->features; }
    static FrameSettingsStep& FrameSettings(R& r) { return *r.mFrameSettings; }
    static std::uint64_t GrassUnordered(R& r) { return r.mPicaSequence->mPicaSequenceGrassUnordered; }
    static Renderer3ds::PicaSurfaceCalibrationTrace& Calibration(R& r) { return r.mPicaDraw->mSurfaceCalibrationTrace; }
    static Tavro::PicaAotShaderPack& Pack(R& r) { return r.mShaderStores->mAotShaderPack; }
    // Swaps in a whole new pipeline cache around the given builder, so nothing cached before the
    // call is carried over. Call it on the running renderer before the first submission that
    // should see the builder.
    static void UseFragmentBuilder(R& r, Tavro::PicaFragmentInstrumentationBuilder builder) {
        r.mPicaDraw->mPicaShaderPipelineCache = Tavro::PicaShaderPipelineCache(std::move(builder));
    }
};

namespace {

using PicaDrawAccess = GfxRenderingAPIVulkanPicaDrawTestAccess;
using Renderer3ds::PicaDrawView;
using vulkan_backend_test::ScopedEnv;

// ---- Entry checks and lookups ----

struct EntryCase {
    const char* name;
    bool frameActive;
    bool packLoaded;
    void (*edit)(PicaDrawView&);
    const char* refusal;  // null: accepted
};

// Builds a view that passes every entry check, lets the case spoil it, and returns the refusal
// text, or an empty string when the check accepts. The view only refers to its sources and arrays,
// which are static here so that they outlive it. Only std::runtime_error counts as a refusal;
// another exception type escapes and fails the test.
std::string EntryRefusal(const EntryCase& c) {
    static const std::string vertex = "v";
    static const std::string fragment = "f";
    static const std::array<std::uint8_t, 16> bytes{};
    static const std::array<Renderer3ds::PicaVertexBindingView, 1> bindings{{{0, 16, false, bytes}}};
    static const std::array<Renderer3ds::PicaVertexAttributeView, 1> attributes{{{0, 0, 3, 4, 0}}};
    PicaDrawView view;
    view.vertex_source = vertex;
    view.fragment_source = fragment;
    view.vertex_count = 3;
    view.vertex_bindings = bindings;
    view.vertex_attributes = attributes;
    view.width = 240;
    view.height = 400;
    // Equal to the 7 handed to the check below as the pack's schema, so the unedited view matches.
    // The cases move away from it with 0 and 8.
    view.identity.schema_version = 7;
    if (c.edit != nullptr) c.edit(view);
    try {
        CheckNativePicaDrawEntry(view, c.frameActive, c.packLoaded, 7);
    } catch (const std::runtime_error& refusal) {
        return refusal.what();
    }
    return {};
}

// The refusal texts are compared as whole strings, so a change of wording in the renderer has to
// be repeated here.
constexpr const char* kOutside = "native PICA draw submitted outside an active Vulkan frame";
constexpr const char* kIncomplete = "native PICA draw is incomplete";
constexpr const char* kSchema = "native PICA draw descriptor schema does not match the AOT shader pack";
constexpr const char* kFragmentMode = "native PICA non-default fragment operation is unsupported";
constexpr const char* kScissor = "invalid native PICA scissor mode";
constexpr const char* kDimensions = "native PICA framebuffer dimensions are zero";

class NativePicaDrawEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(NativePicaDrawEntryTest, RefusesInOrder) {
    const EntryCase& c = GetParam();
    // A null refusal becomes the empty string, which is what EntryRefusal returns for an accepted
    // view. Comparing the text and not just the fact of a refusal is what makes the order of the
    // checks visible.
    EXPECT_EQ(EntryRefusal(c), c.refusal != nullptr ? c.refusal : "");
}

// The order fixed here is frame, completeness, schema, fragment mode, scissor mode, dimensions.
// Each "Beats" row breaks two neighbouring rules at once and expects the earlier one's text, so
// swapping two neighbouring checks fails a row. The single incompleteness rows run without a pack,
// which keeps the schema rule out of them: SchemaZeroWithoutPack shows that schema 0 is accepted
// when no pack is loaded.
const EntryCase kEntryCases[] = {
    {"Accepted", true, true, nullptr, nullptr},
    {"OutsideBeatsIncomplete", false, true, [](PicaDrawView& v) { v.vertex_count = 0; }, kOutside},
    {"EmptyVertexSource", true, false, [](PicaDrawView& v) { v.vertex_source = {}; }, kIncomplete},
    {"EmptyFragmentSource", true, false, [](PicaDrawView& v) { v.fragment_source = {}; }, kIncomplete},
    {"NoVertices", true, false, [](PicaDrawView& v) { v.vertex_count = 0; }, kIncomplete},
    {"NoBindings", true, false, [](PicaDrawView& v) { v.vertex_bindings = {}; }, kIncomplete},
    {"NoAttributes", true, false, [](PicaDrawView& v) { v.vertex_attributes = {}; }, kIncomplete},
    {"IncompleteBeatsSchema", true, true,
     [](PicaDrawView& v) {
         v.vertex_count = 0;
         v.identity.schema_version = 0;
     },
     kIncomplete},
    {"SchemaZeroWithPack", true, true, [](PicaDrawView& v) { v.identity.schema_version = 0; }, kSchema},
    {"SchemaOtherWithPack", true, true, [](PicaDrawView& v) { v.identity.schema_version = 8; }, kSchema},
    {"SchemaZeroWithoutPack", true, false, [](PicaDrawView& v) { v.identity.schema_version = 0; }, nullptr},
    {"FragmentModeThree", true, true, [](PicaDrawView& v) { v.fragment_operation_mode = 3; }, nullptr},
    {"FragmentModeOne", true, true, [](PicaDrawView& v) { v.fragment_operation_mode = 1; }, kFragmentMode},
    {"FragmentModeTwo", true, true, [](PicaDrawView& v) { v.fragment_operation_mode = 2; }, kFragmentMode},
    {"SchemaBeatsFragmentMode", true, true,
     [](PicaDrawView& v) {
         v.identity.schema_version = 0;
         v.fragment_operation_mode = 1;
     },
     kSchema},
    {"ScissorExclude", true, true, [](PicaDrawView& v) { v.scissor_mode = 1; }, nullptr},
    {"ScissorInclude", true, true, [](PicaDrawView& v) { v.scissor_mode = 3; }, nullptr},
    {"ScissorTwo", true, true, [](PicaDrawView& v) { v.scissor_mode = 2; }, kScissor},
    {"ScissorFour", true, true, [](PicaDrawView& v) { v.scissor_mode = 4; }, kScissor},
    {"FragmentModeBeatsScissor", true, true,
     [](PicaDrawView& v) {
         v.fragment_operation_mode = 2;
         v.scissor_mode = 2;
     },
     kFragmentMode},
    {"ZeroWidth", true, true, [](PicaDrawView& v) { v.width = 0; }, kDimensions},
    {"ZeroHeight", true, true, [](PicaDrawView& v) { v.height = 0; }, kDimensions},
    {"ScissorBeatsDimensions", true, true,
     [](PicaDrawView& v) {
         v.scissor_mode = 2;
         v.height = 0;
     },
     kScissor},
};
// GoogleTest builds the test names from these strings, so each row's name must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, NativePicaDrawEntryTest, testing::ValuesIn(kEntryCases),
                         [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// Index 2 and register 5 each appear twice with different contents. The results are compared as
// addresses, so the lookups must return pointers into the view's own arrays, and returning the
// later duplicate fails. Asking for attribute 0 must give null although the first attribute
// carries a 0 in its second field: only the register is matched.
TEST(NativePicaDrawLookupTest, FirstEntryOfAnIndexOrRegisterWins) {
    const std::array<Renderer3ds::PicaVertexBindingView, 3> bindings{{{2, 8, false, {}}, {1, 12, false, {}},
                                                                       {2, 16, false, {}}}};
    const std::array<Renderer3ds::PicaVertexAttributeView, 3> attributes{{{5, 0, 3, 4, 0}, {3, 1, 1, 2, 0},
                                                                           {5, 1, 2, 3, 8}}};
    PicaDrawView view;
    view.vertex_bindings = bindings;
    view.vertex_attributes = attributes;
    EXPECT_EQ(FindNativeBinding(view, 2), &bindings[0]);
    EXPECT_EQ(FindNativeBinding(view, 1), &bindings[1]);
    EXPECT_EQ(FindNativeBinding(view, 0), nullptr);
    EXPECT_EQ(FindNativeAttribute(view, 5), &attributes[0]);
    EXPECT_EQ(FindNativeAttribute(view, 3), &attributes[1]);
    EXPECT_EQ(FindNativeAttribute(view, 0), nullptr);
}

// Starts from a view that qualifies and takes away one condition at a time: a count of 1 in place
// of 4, a write mask without colour, and no depth write. Mask 0x1 shows that a single colour
// channel is enough, while 0x8, alpha alone, is not.
TEST(NativePicaDrawLookupTest, AlphaToCoverageNeedsEveryCondition) {
    PicaDrawView view;
    view.alpha_test_enabled = true;
    view.depth_test_enabled = true;
    view.depth_write_enabled = true;
    view.color_write_mask = 0x1;
    const Renderer3ds::NativeBlendState opaque{};
    EXPECT_TRUE(NativePicaDrawAlphaToCoverage(view, opaque, 4));
    EXPECT_FALSE(NativePicaDrawAlphaToCoverage(view, opaque, 1));
    PicaDrawView alphaOnly = view;
    alphaOnly.color_write_mask = 0x8;
    EXPECT_FALSE(NativePicaDrawAlphaToCoverage(alphaOnly, opaque, 4));
    PicaDrawView noWrite = view;
    noWrite.depth_write_enabled = false;
    EXPECT_FALSE(NativePicaDrawAlphaToCoverage(noWrite, opaque, 4));
}

// ---- Whole draws ----

// One vec4 position per vertex; the fragment program writes a constant colour.
constexpr const char* kVertexText =
    "#version 450\nlayout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }\n";

// std::to_string writes a float with a decimal point, 1.0f as "1.000000", so the pasted values are
// valid GLSL float literals. Alpha is fixed at 1.
std::string FragmentText(float r, float g, float b) {
    return "#version 450\nlayout(location = 0) out vec4 pica_color;\nvoid main() {\n    pica_color = vec4(" +
           std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", 1.0);\n}\n";
}

// A ready-to-submit draw that owns all the storage its view refers to. The view points into the
// object's own members, so copying is deleted, which also rules out moving; a container has to
// hold it by pointer.
struct Draw {
    // One triangle with corners (-1,-1), (3,-1) and (-1,3). Its long edge passes through (1,1), so
    // it covers the whole clip square and, with a full viewport, every pixel of the target without
    // an inner seam.
    std::array<float, 12> positions{-1.0f, -1.0f, 0.0f, 1.0f, 3.0f, -1.0f, 0.0f, 1.0f, -1.0f, 3.0f, 0.0f, 1.0f};
    std::array<std::uint8_t, 48> bytes{};
    std::vector<Renderer3ds::PicaVertexBindingView> bindings;
    std::vector<Renderer3ds::PicaVertexAttributeView> attributes{{0, 0, 3, 4, 0}};
    std::string vertex = kVertexText;
    std::string fragment = FragmentText(1.0f, 0.0f, 0.0f);
    std::vector<std::uint8_t> vertexUniforms = std::vector<std::uint8_t>(1616, 0);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(6112, 0);
    PicaDrawView view;

    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;
    explicit Draw(std::uint64_t submission = 1) {
        // Twelve floats of four bytes fill the 48 bytes exactly, 16 for each of the three
        // vertices. The copy is made once, so a later change to positions would not reach the
        // view.
        std::memcpy(bytes.data(), positions.data(), bytes.size());
        bindings = {{0, 16, false, bytes}};
        view.submission_id = submission;
        tavro_test::SetPlainPicaDrawTarget(view, 64, 64);
        view.vertex_source = vertex;
        view.fragment_source = fragment;
        // The keys are 0x51 and 0x52, 81 and 82 in decimal, and the ownership refusal test looks
        // for them in that form in its message. A draw with another fragment text is given another
        // key.
        view.vertex_shader_key = 0x51;
        view.fragment_shader_key = 0x52;
        view.vertex_bindings = bindings;
        view.vertex_attributes = attributes;
        view.vertex_count = 3;
        view.vertex_uniform_bytes = vertexUniforms;
        view.fragment_uniform_bytes = fragmentUniforms;
    }
    // Must follow any assignment to vertex or fragment: the new text may have another length or
    // another buffer, and the view would still describe the old one.
    void Refresh() {
        view.vertex_source = vertex;
        view.fragment_source = fragment;
    }
};

using Texel = std::array<std::uint32_t, 4>;

constexpr Texel kRed{255, 0, 0, 255};

class GfxVulkanPicaDrawTest : public vulkan_backend_test::BackendRendererTest {
protected:
    // Takes coordinates in the stored image, not guest pixels, so callers multiply by the target's
    // scale. The frame that drew the picture has to be finished first.
    Texel ColorAt(const PicaDrawView& view, std::int32_t x, std::int32_t y) {
        return vulkan_backend_test::ReadPicaTarget<PicaDrawAccess>(*renderer_, PicaDrawAccess::Target(*renderer_, view), x,
                                                           y)[vulkan_backend_test::kColorTexel];
    }
    // Guest pixels 16 to 47 of both axes are left out of the draw's 64 x 64 target.
    static void ExcludeTheCentre(PicaDrawView& view) {
        // Mode 1 keeps the draw out of the rectangle, and both corners belong to it: 16 to 47 is
        // 32 pixels, and pixel 48 is drawn again. The hole is centred, so turning the rows over
        // (63 - 16 = 47) maps it onto itself and the checks need no row conversion.
        view.scissor_mode = 1;
        view.scissor_x1 = 16;
        view.scissor_y1 = 16;
        view.scissor_x2 = 47;
        view.scissor_y2 = 47;
    }
    // Blue, from an earlier draw, inside the left-out centre; the draw's red on all four sides of it.
    void ExpectTheHoleKeptItsContents(const PicaDrawView& view) {
        const GfxRenderingAPIVulkan::NativePicaRenderTarget& target = PicaDrawAccess::Target(*renderer_, view);
        // The target may be stored larger than the guest's 64 pixels. At scale 2 the hole covers
        // texels 32 to 95, so the probes fall on 32 inside it, and on 31 and 96 just outside.
        const std::int32_t scale = static_cast<std::int32_t>(target.width / view.width);
        // A target narrower than the view would give scale 0, and the probes would collapse onto
        // texel 0 or land at -1.
        ASSERT_GE(scale, 1);
        const Texel blue{0, 0, 255, 255};
        EXPECT_EQ(ColorAt(view, 32 * scale, 32 * scale), blue) << "inside the hole";
        EXPECT_EQ(ColorAt(view, 16 * scale, 16 * scale), blue) << "the hole's first pixel";
        EXPECT_EQ(ColorAt(view, 16 * scale - 1, 32 * scale), kRed) << "left of the hole";
        EXPECT_EQ(ColorAt(view, 48 * scale, 32 * scale), kRed) << "right of the hole";
        EXPECT_EQ(ColorAt(view, 32 * scale, 16 * scale - 1), kRed) << "above the hole";
        EXPECT_EQ(ColorAt(view, 32 * scale, 48 * scale), kRed) << "below the hole";
    }
    // Without an error pointer a refusal is itself a test failure and prints the message. With
    // one, the refusal is left to the caller, who checks the returned flag and the text.
    bool Submit(const PicaDrawView& view, std::string* error = nullptr) {
        std::string message;
        const bool accepted = renderer_->SubmitPicaDraw(view, &message);
        if (error != nullptr) *error = message;
        EXPECT_TRUE(accepted || error != nullptr) << message;
        return accepted;
    }

    // As a fixture member it is set before GoogleTest calls SetUp and restored after TearDown, so
    // it covers each start of the renderer that a test makes.
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
};

TEST_F(GfxVulkanPicaDrawTest, OutsideAFrameTheDrawIsRefusedBeforeItIsChecked) {
    Draw draw;
    // The draw is incomplete as well, so getting the frame's text proves that the frame check
    // comes first. The second call shows that a refusal works without a place to put the message.
    draw.view.vertex_count = 0;
    std::string error;
    EXPECT_FALSE(renderer_->SubmitPicaDraw(draw.view, &error));
    EXPECT_EQ(error, kOutside);
    EXPECT_FALSE(renderer_->SubmitPicaDraw(draw.view, nullptr));
}

// With no sequence published a recorded opaque world draw has no order for grass: grass leaves it out
// and counts it, and the draw is recorded all the same.
TEST_F(GfxVulkanPicaDrawTest, ARecordedDrawWithoutASequencePositionSkipsGrassAndIsStillDrawn) {
    // The rendering scope is chosen when the renderer starts, and the fixture's renderer is
    // already running. The variable therefore has to be set first and the renderer restarted after
    // it; set alone, it would not affect this test.
    ScopedEnv scope{"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0"};
    renderer_->Shutdown();
    StartRenderer();
    Draw draw;
    draw.view.composition_domain = 1;
    draw.view.composition_layer = 1;
    Start();
    FrameSettingsStep& frame = PicaDrawAccess::FrameSettings(*renderer_);
    // The grass plan is put into the frame by hand between Start and Submit, and the ledger is
    // reset against that same plan so that the two agree when the draw is classified.
    frame.grassGeometryPlan = Tavro::BuildEffectGeometryProviderPlan(
        Tavro::BuildPicaExtensionGraph({.interactive_grass = true}),
        Tavro::PicaExtensionPassName(Tavro::PicaExtensionPass::InteractiveGrass));
    frame.grassGeometryLedger.Reset(frame.grassGeometryPlan);
    Tavro::SceneViewRuntime::Instance().PublishPerspectiveCamera(1, 2, -1, 1, -1, 1, 1, 1000, {0, 0, 0}, {0, 0, -1});
    // Taken just before the submission and compared as a difference, so the test does not depend
    // on the counter starting at zero.
    const std::uint64_t unordered = PicaDrawAccess::GrassUnordered(*renderer_);
    ASSERT_TRUE(Submit(draw.view));
    EXPECT_EQ(PicaDrawAccess::GrassUnordered(*renderer_), unordered + 1);
    EXPECT_EQ(renderer_->NativePicaDrawCounts().draws, 1u);
    FinishAndWait();
    // The runtime is one process-wide instance, so the camera published above would otherwise stay
    // visible to later tests.
    Tavro::SceneViewRuntime::Instance().Reset();
    EXPECT_EQ(ColorAt(draw.view, 0, 0), kRed);
}

// A shadow draw writes the target's shadow storage: a later fill to the word the storage held before the
// draw clears it again.
TEST_F(GfxVulkanPicaDrawTest, AFillAfterAShadowDrawClearsTheShadowStorageAgain) {
    ScopedEnv scope{"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0"};
    renderer_->Shutdown();
    StartRenderer();
    Draw draw;
    // Mode 3 is the one non-default fragment mode that the entry check accepts. The program stores
    // 7 in the shadow image itself, next to its ordinary colour output.
    draw.view.fragment_operation_mode = 3;
    draw.fragment =
        "#version 450\nlayout(location = 0) out vec4 pica_color;\n"
        "layout(set = 0, binding = 5, r32ui) uniform uimage2D pica_shadow_buffer;\n"
        "void main() {\n    imageStore(pica_shadow_buffer, ivec2(gl_FragCoord.xy), uvec4(7u));\n"
        "    pica_color = vec4(1.0, 0.0, 0.0, 1.0);\n}\n";
    draw.Refresh();
    // The end address is exclusive: 64 x 64 pixels of 4 bytes are 0x4000 bytes, so the fill runs
    // from 0x18000000 up to 0x18004000 and covers the whole colour buffer.
    const std::uint32_t colorEnd = 0x18000000 + 64u * 64u * 4u;
    const auto shadowAt = [&](std::int32_t x, std::int32_t y) {
        return vulkan_backend_test::ReadPicaTarget<PicaDrawAccess>(*renderer_, PicaDrawAccess::Target(*renderer_, draw.view),
                                                           x, y)[vulkan_backend_test::kShadowTexel][0];
    };
    Start();
    std::string error;
    ASSERT_TRUE(renderer_->SubmitPicaMemoryFill({1, 0x18000000, colorEnd, 0x1234, 0x0001}, &error)) << error;
    ASSERT_TRUE(Submit(draw.view));
    FinishAndWait();
    // This step keeps the last check honest. If the draw had not written, the storage would still
    // hold the first fill's word and the final comparison would pass without a second clear.
    ASSERT_EQ(shadowAt(0, 0), 7u) << "the draw wrote the storage";

    Start();
    // The same fill as before, on purpose: were the storage still remembered as holding this word,
    // the fill could be skipped and 7 would remain. The 16-bit value 0x1234 is repeated to fill
    // the 32-bit texel, which gives 0x12341234.
    ASSERT_TRUE(renderer_->SubmitPicaMemoryFill({1, 0x18000000, colorEnd, 0x1234, 0x0001}, &error)) << error;
    FinishAndWait();
    EXPECT_EQ(shadowAt(0, 0), 0x12341234u);
}

TEST_F(GfxVulkanPicaDrawTest, APlainDrawReachesItsTargetAndTheSceneFrame) {
    ScopedEnv scope{"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0"};
    renderer_->Shutdown();
    StartRenderer();
    Draw draw;
    Start();
    ASSERT_TRUE(Submit(draw.view));
    EXPECT_EQ(renderer_->NativePicaDrawCounts().draws, 1u);
    EXPECT_EQ(PicaDrawAccess::SceneDraws(*renderer_), 1u);
    FinishAndWait();
    const GfxRenderingAPIVulkan::NativePicaRenderTarget& target = PicaDrawAccess::Target(*renderer_, draw.view);
    // The first and the last texel are opposite corners of the stored image, so both being red
    // shows that the draw spans the target at its stored size, not just at the guest's 64 x 64.
    EXPECT_EQ(ColorAt(draw.view, 0, 0), kRed);
    EXPECT_EQ(ColorAt(draw.view, static_cast<std::int32_t>(target.width) - 1,
                      static_cast<std::int32_t>(target.height) - 1),
              kRed);
}

// Guest rows count from the bottom of the stored picture: a viewport or scissor that does not start at
// row 0 with the full height lands on the rows the guest chose (image row = height - 1 - guest row), in the
// Vulkan rendering scope and the classic render pass alike. (An NRI-owned scope takes only owned draws,
// which these programs cannot make; their viewport's rows are the NRI layer's test.)
TEST_F(GfxVulkanPicaDrawTest, PartialViewportsAndScissorsLandOnTheGuestsRows) {
    struct Case {
        const char* what;
        std::array<float, 2> corner;
        std::array<float, 2> extent;
        bool scissor = false;  // mode 3 over guest rows [scissorRows[0], scissorRows[1]]
        std::array<std::uint16_t, 2> scissorRows{};
        // The guest rectangle that must be red, [x0, x1) x [y0, y1), in guest pixels from the bottom left.
        std::array<std::int32_t, 4> red;
    };
    // The scissor's last row is included while the red rectangle's end is not, so rows 4 to 11
    // become [4, 12). In the last case the viewport covers rows 32 to 63 and the scissor 40 to 47,
    // and only their overlap, [40, 48), may be red.
    const Case cases[] = {
        {"the bottom quarter", {0, 0}, {64, 16}, false, {}, {0, 64, 0, 16}},
        {"the top rows", {0, 40}, {64, 24}, false, {}, {0, 64, 40, 64}},
        {"a box in between", {8, 16}, {32, 16}, false, {}, {8, 40, 16, 32}},
        {"a scissor over rows 4 to 11", {0, 0}, {64, 64}, true, {4, 11}, {0, 64, 4, 12}},
        {"a scissor inside a partial viewport", {0, 32}, {64, 32}, true, {40, 47}, {0, 64, 40, 48}},
    };
    for (const bool renderPass : {false, true}) {
        SCOPED_TRACE(renderPass ? "the classic render pass" : "the Vulkan rendering scope");
        ScopedEnv scope{"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0"};
        ScopedEnv dynamicRendering{"TAVRO_GRAPHICS_PICA_DYNAMIC_RENDERING", renderPass ? "0" : nullptr};
        // The scope is chosen at start-up: one start per scope, and each case draws into a target of its
        // own, so no case sees another's picture.
        renderer_->Shutdown();
        StartRenderer();
        std::uint32_t targetIndex = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Draw draw;
            // A 64 x 64 colour buffer of 4 bytes per pixel takes 0x4000 bytes, so steps of 0x10000
            // keep the cases' colour ranges apart. Depth moves by the same step.
            draw.view.color_physical_address += targetIndex * 0x10000u;
            draw.view.depth_physical_address += targetIndex * 0x10000u;
            ++targetIndex;
            // Confirms that the shifted addresses really name a new target. It has to run before
            // the first call to Target, which would create one.
            ASSERT_FALSE(PicaDrawAccess::TargetExists(*renderer_, draw.view));
            draw.view.viewport_corner = {c.corner[0], c.corner[1]};
            draw.view.viewport_extent = {c.extent[0], c.extent[1], 1.0f, 0.0f};
            if (c.scissor) {
                draw.view.scissor_mode = 3;
                // The columns span the full width, so in these cases the scissor limits rows only.
                draw.view.scissor_x1 = 0;
                draw.view.scissor_x2 = 63;
                draw.view.scissor_y1 = c.scissorRows[0];
                draw.view.scissor_y2 = c.scissorRows[1];
            }
            Start();
            ASSERT_TRUE(Submit(draw.view));
            FinishAndWait();
            const GfxRenderingAPIVulkan::NativePicaRenderTarget& target = PicaDrawAccess::Target(*renderer_, draw.view);
            const std::int32_t scale = static_cast<std::int32_t>(target.width / draw.view.width);
            ASSERT_GE(scale, 1);
            const std::int32_t rows = static_cast<std::int32_t>(target.height);
            const std::vector<Texel> picture = vulkan_backend_test::ReadPicaColorImage<PicaDrawAccess>(*renderer_, target);
            // Every eighth guest pixel's centre, each compared with the rectangle it should be in.
            std::string wrong;
            // Rows are sampled at 2, 6, 10 and so on, columns at 2, 10, 18. The four-row step puts
            // two samples in each eight-row scissor band, 6 and 10 for rows 4 to 11, with 2 and 14
            // falling just outside it.
            for (std::int32_t gy = 2; gy < 64; gy += 4) {
                for (std::int32_t gx = 2; gx < 64; gx += 8) {
                    const bool inside = gx >= c.red[0] && gx < c.red[1] && gy >= c.red[2] && gy < c.red[3];
                    // Turns a guest row, counted from the bottom, into an image row counted from
                    // the top. With scale 1 and 64 rows, guest pixel (2, 2) is image row 61, index
                    // 61 * 64 + 2 = 3906; with scale 2 and 128 rows it is row 123, column 4.
                    const std::size_t at = static_cast<std::size_t>(rows - 1 - gy * scale) * target.width +
                                           static_cast<std::size_t>(gx * scale);
                    const bool red = picture[at] == kRed;
                    // Misplaced pixels are collected rather than reported one by one, so a single
                    // failure shows the shape of the error, such as a picture that is upside down.
                    if (red != inside) wrong += " (" + std::to_string(gx) + "," + std::to_string(gy) + ")";
                }
            }
            EXPECT_EQ(wrong, "") << "guest pixels of the wrong colour";
        }
        // Shut down before the messages are checked, so that anything the validation layer reports
        // during teardown counts too.
        renderer_->Shutdown();
        ExpectNoValidationMessages(*renderer_);
    }
    // Outside the loop both variables have their former values again, so the fixture is left with
    // a running renderer started in its usual environment.
    StartRenderer();
}

TEST_F(GfxVulkanPicaDrawTest, ARefusedDrawRecordsNothingInTheSceneFrame) {
    Draw draw;
    Start();
    draw.view.scissor_mode = 2;
    std::string error;
    EXPECT_FALSE(Submit(draw.view, &error));
    EXPECT_EQ(error, kScissor);
    draw.view.scissor_mode = 0;
    draw.view.fragment_operation_mode = 1;
    EXPECT_FALSE(Submit(draw.view, &error));
    EXPECT_EQ(error, kFragmentMode);
    // Two refusals in one open frame leave both counters at zero, and the frame can still be
    // finished normally.
    EXPECT_EQ(PicaDrawAccess::SceneDraws(*renderer_), 0u);
    EXPECT_EQ(renderer_->NativePicaDrawCounts().draws, 0u);
    FinishAndWait();
}

TEST_F(GfxVulkanPicaDrawTest, TheExclusionHoleKeepsItsContents) {
    ScopedEnv scope{"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0"};
    renderer_->Shutdown();
    StartRenderer();
    Draw first(1);
    first.fragment = FragmentText(0.0f, 0.0f, 1.0f);
    first.Refresh();
    // The blue program gets a key of its own, so that two different texts are never submitted
    // under the same key.
    first.view.fragment_shader_key = 0x53;
    Draw second(2);
    ExcludeTheCentre(second.view);
    Start();
    ASSERT_TRUE(Submit(first.view));
    ASSERT_TRUE(Submit(second.view));
    FinishAndWait();
    ExpectTheHoleKeptItsContents(second.view);
    EXPECT_EQ(renderer_->NativePicaDrawCounts().draws, 2u);
}

TEST_F(GfxVulkanPicaDrawTest, AWhollyExcludedDrawRecordsNothingYetCounts) {
    ScopedEnv scope{"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0"};
    renderer_->Shutdown();
    StartRenderer();
    Draw draw;
    draw.view.scissor_mode = 1;
    // With the first corner left at its default, the excluded rectangle reaches the last pixel,
    // 63, on both axes and no part of the target is left to draw. The submission is still accepted
    // and both counters go up by one.
    draw.view.scissor_x2 = 63;
    draw.view.scissor_y2 = 63;
    Start();
    ASSERT_TRUE(Submit(draw.view));
    EXPECT_EQ(renderer_->NativePicaDrawCounts().draws, 1u);
    EXPECT_EQ(PicaDrawAccess::SceneDraws(*renderer_), 1u);
    FinishAndWait();
    // Only the draw's own colour is ruled out; what an untouched target holds is not fixed by this
    // test.
    EXPECT_NE(ColorAt(draw.view, 8, 8), kRed);
}

// The variant builder is the only source of the coverage request; this one asks for it and leaves the
// canonical text. The coverage pipeline writes no colour, so red in all four rectangles shows that each
// one went back to the main pipeline after its coverage draw.
TEST_F(GfxVulkanPicaDrawTest, AnOutlinedDrawCountsTwiceAndKeepsTheExclusionHole) {
    ScopedEnv scope{"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0"};
    renderer_->Shutdown();
    StartRenderer();
    std::uint32_t built = 0;
    // Put in after the restart, so it serves the renderer that the test goes on to use. The
    // counter shows how often a variant is requested: not for the plain blue draw, once for the
    // draw in the scene domain.
    PicaDrawAccess::UseFragmentBuilder(*renderer_, [&built](const Tavro::PicaFragmentInstrumentationInput&) {
        ++built;
        Tavro::PicaFragmentInstrumentationOutput output;
        output.outcome.outline_coverage = 1;
        return output;
    });
    Draw first(1);
    first.fragment = FragmentText(0.0f, 0.0f, 1.0f);
    first.Refresh();
    first.view.fragment_shader_key = 0x53;
    Draw outlined(2);
    outlined.view.composition_domain = 1;
    outlined.view.composition_layer = 1;
    ExcludeTheCentre(outlined.view);
    Start();
    PicaDrawAccess::Effects(*renderer_).Toon.Mode = Tavro::ToonMode::PicaMaterial;
    // The outline setting stays off while the material toon mode is on, so the extra coverage draw
    // comes from the builder's outcome alone.
    PicaDrawAccess::Effects(*renderer_).Toon.OutlineEnabled = false;
    PicaDrawAccess::Features(*renderer_).nativeFidelity = false;
    ASSERT_TRUE(Submit(first.view));
    ASSERT_EQ(renderer_->NativePicaDrawCounts().draws, 1u);
    ASSERT_EQ(built, 0u) << "a draw outside the scene domain is never instrumented";
    ASSERT_TRUE(Submit(outlined.view));
    EXPECT_EQ(built, 1u);
    // One from the blue draw plus two from the outlined one, its main draw and its coverage draw.
    // The hole splits the work into four rectangles, but these do not raise the count.
    EXPECT_EQ(renderer_->NativePicaDrawCounts().draws, 3u) << "the outlined draw counts two";
    FinishAndWait();
    ExpectTheHoleKeptItsContents(outlined.view);
}

TEST_F(GfxVulkanPicaDrawTest, AProjectedShadowIsSkippedButItsTargetExists) {
    Draw draw;
    draw.view.composition_domain = 1;
    draw.view.composition_layer = 1;
    draw.view.native_projected_shadow = true;
    PicaDrawAccess::Effects(*renderer_).SurfaceLighting = Tavro::SurfaceLightingMode::PerPixel;
    PicaDrawAccess::Features(*renderer_).nativeFidelity = false;
    Start();
    // Given again inside the frame, so that these values are in force at the submission whatever
    // starting a frame does with the settings.
    PicaDrawAccess::Effects(*renderer_).SurfaceLighting = Tavro::SurfaceLightingMode::PerPixel;
    PicaDrawAccess::Features(*renderer_).nativeFidelity = false;
    // Has to come first: only if the target is absent now does its presence afterwards show that
    // the skipped submission created it. Both look-ups avoid Target, which would make one by
    // itself.
    ASSERT_FALSE(PicaDrawAccess::TargetExists(*renderer_, draw.view));
    ASSERT_TRUE(Submit(draw.view));
    EXPECT_TRUE(PicaDrawAccess::TargetExists(*renderer_, draw.view));
    EXPECT_EQ(renderer_->NativePicaDrawCounts().draws, 0u);
    EXPECT_EQ(PicaDrawAccess::SceneDraws(*renderer_), 0u);
    FinishAndWait();
}

TEST_F(GfxVulkanPicaDrawTest, AnOwnedScopeRefusesADrawItCannotOwn) {
    // Owned draws off: the scope stays NRI's, the draw's pipeline is never the bridge's.
    ScopedEnv draws{"TAVRO_GRAPHICS_NRI_PICA_DRAWS", "0"};
    // Unlike the other tests that restart, this one leaves the scope variable alone and turns off
    // only owned draws, which sets an NRI-owned scope against a draw it cannot own.
    renderer_->Shutdown();
    StartRenderer();
    Draw draw;
    Start();
    std::string error;
    const bool accepted = Submit(draw.view, &error);
    // Whether NRI owns the scope depends on the device. If the draw went through, there is no
    // refusal to examine, so the open frame is finished before the test is skipped.
    if (accepted) {
        FinishAndWait();
        GTEST_SKIP() << "the rendering scope is not owned by NRI on this device";
    }
    // A search with rfind from position 0 can only match at the start, so this is a prefix test.
    // The fields between the prefix and the submission id are left open.
    EXPECT_EQ(error.rfind("NRI PICA draw ownership is unavailable in an NRI-owned rendering scope [owned_draws=0, "
                          "owned_pipeline=0, ",
                          0),
              0u)
        << error;
    EXPECT_NE(error.find(", submission_id=1, vertex_shader=81, fragment_shader=82, packed_error="), std::string::npos)
        << error;
    EXPECT_EQ(PicaDrawAccess::SceneDraws(*renderer_), 0u);
    FinishAndWait();
}

TEST_F(GfxVulkanPicaDrawTest, SteadyFramesAllocateNoDeviceMemory) {
    ScopedEnv scope{"TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0"};
    renderer_->Shutdown();
    StartRenderer();
    // Each draw's view points into the draw itself, so the draws stay where they were made.
    std::vector<std::unique_ptr<Draw>> draws;
    // The eight draws have the submission ids 1 to 8 and are reused unchanged, so each frame asks
    // for exactly the same work.
    for (std::uint64_t i = 0; i < 8; ++i) draws.push_back(std::make_unique<Draw>(i + 1));
    const auto frame = [&] {
        Start();
        for (const auto& draw : draws) ASSERT_TRUE(Submit(draw->view));
        // Finishes without waiting, so successive frames follow each other as in normal running
        // and per-frame resources have to be recycled, not merely freed after an idle device.
        Finish();
    };
    // Four frames let first-use allocations settle before the count is taken. The next hundred
    // submit 800 draws and must not add one allocation, so even a leak of one every hundred frames
    // would show.
    for (int i = 0; i < 4; ++i) frame();
    const std::uint64_t warm = renderer_->DeviceMemoryAllocations();
    for (int i = 0; i < 100; ++i) frame();
    renderer_->WaitForIdle();
    EXPECT_EQ(renderer_->DeviceMemoryAllocations(), warm);
}

}  // namespace
}  // namespace Fast
