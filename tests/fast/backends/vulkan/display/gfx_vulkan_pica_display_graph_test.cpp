#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "immerse_module_script.h"
#include "platform/executable_path.h"
#include "fast/tavro/interop/scene_surface_registry.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/pica/pica_water_surface.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/effects/depth/hiz_pyramid.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

namespace Tavro {
struct FidelityFxSssrPassTestAccess {
    // What a device with the SSSR provider would report; the pass itself still records nothing.
    static void ReportReady(FidelityFxSssrPass& pass) {
        pass.available_ = true;
        pass.reason_.clear();
    }
};
}  // namespace Tavro

struct GfxRenderingAPIVulkanDisplayGraphTestAccess {
    using R = GfxRenderingAPIVulkan;
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    static std::uint64_t Frame(R& r) { return r.mFrame->mFrameCounter; }
    // What a render-scale change does between frames: every target made anew, the display images kept.
    static void RebuildTargets(R& r) { r.ResetNativePicaRenderTargets(true); }
    // What a composed scene's transfer records: the display image shows that target's scene.
    static void ShowsScene(R& r, std::uint32_t output, const R::NativePicaRenderTargetKey& key) {
        r.mPicaTargets->mNativePicaDisplayDepth[{key.render_target_namespace, output}] = key;
    }
    // What the transfer entry records for a target that reached its scene anchor: effects may run.
    static void SceneComposed(R& r, std::uint32_t output) {
        R::NativePicaDisplayImage& image = r.mPicaTargets->mNativePicaDisplayImages.at({1, output});
        image.composition_state = 1;
        image.scene_composed = true;
    }
    static bool& WaterOnly(R& r) { return r.mFrameSettings->waterOnlyReflections; }
    // Reflections' first frames wait for their pipelines; a test of the passes starts past them.
    static bool& ReflectionsPrepared(R& r) { return r.mFrameSettings->reflectionsPrepared; }
    static std::uint64_t& WaterFrame(R& r) { return r.mDisplayPath->mWaterFrameSerial; }
    // What a draw with a reflection material records: something in view reflects this frame.
    static void ReflectiveDrawThisFrame(R& r) { r.mDisplayPath->mReflectionMaterialFrameSerial = r.mFrame->mFrameCounter; }
    static const Renderer3ds::PicaWaterMapCache& WaterMaps(R& r) { return r.mDisplayPath->mWaterMapCache; }
    static Renderer3ds::DisplayEffectFrameResults& Results(R& r) { return r.mDisplayPath->mDisplayEffectResults; }
    static Tavro::SceneSurfaceRegistry& Surfaces(R& r) { return *r.mSceneSurfaces; }
    static Renderer3ds::PicaDisplayStageStep& Step(R& r, Tavro::DisplayEffectPass pass) {
        return r.mDisplayPath->mStageSteps[static_cast<std::size_t>(pass)];
    }
    static const Tavro::DisplayEffectExecutionSummary& Summary(R& r) { return r.mDisplayPath->mLastDisplayGraphSummary; }
    static Tavro::GraphicsSettings& Settings(R& r) { return r.mFrameSettings->settings; }
    static void UseGiPort(R& r, Renderer3ds::PicaScreenSpaceGiPort* port) { r.mDisplayPath->mScreenSpaceGiPort = port; }
    static Tavro::NriEffectGraphTransientImageArena& Arena(R& r) { return r.mPasses->mTransientImageArena; }
    static VulkanEffectPasses& Passes(R& r) { return *r.mPasses; }
    static VkImage GeometryGuideFallback(R& r) { return r.mTextureTables->mGeometryGuideFallback.image; }
    static const TavroVulkanFrameDiagnostics* FrameDiagnostics(R& r) { return r.mDiagnostics->CurrentFrame(); }
    static void UseTransients(
        R& r, std::function<const Tavro::NriEffectGraphTransientImageBinding*(Tavro::EffectResource)> lookup) {
        r.mDisplayPath->mTransientLookup = std::move(lookup);
    }
    // A copy composition of the target's unresolved scene, as the texture copy of a composed scene asks it.
    static bool ComposeScene(R& r, R::NativePicaRenderTarget& target, bool preUi, std::string* error) {
        Renderer3ds::PicaDisplayTransferView view;
        view.target_namespace = target.key.render_target_namespace;
        view.input_physical_address = view.output_physical_address = target.key.color_physical_address;
        view.input_width = view.output_width = target.key.framebuffer_width;
        view.input_height = view.output_height = target.key.framebuffer_height;
        R::NativePicaDisplayImage image;
        image.width = image.output_width = target.key.framebuffer_width;
        image.height = image.output_height = target.key.framebuffer_height;
        image.slot = target.color;
        image.initialized = true;
        image.composition_state = 1;
        image.scene_composed = true;
        R::GpuTextureCopySourceImport out;
        return r.ExecuteNativePicaDisplayGraph(view, image, &target, &out, error, preUi);
    }
};

namespace {

using DisplayGraphAccess = GfxRenderingAPIVulkanDisplayGraphTestAccess;
using Key = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;
using Transfer = Renderer3ds::PicaDisplayTransferView;
using vulkan_backend_test::ScopedEnv;

constexpr std::uint32_t kGraphColor = 0x18000000;
constexpr std::uint32_t kGraphOutput = 0x1F000000;
constexpr Key kGraphScreen{1, kGraphColor, 0x18100000, 240, 400, 0, 3, 1000};

Transfer GraphInFrame(bool present) {
    Transfer view;
    view.completion_id = 1;
    view.target_namespace = 1;
    view.input_physical_address = kGraphColor;
    view.output_physical_address = kGraphOutput;
    view.input_width = view.output_width = 240;
    view.input_height = view.output_height = 400;
    view.present = present;
    return view;
}

class GfxVulkanPicaDisplayGraphTest : public vulkan_backend_test::BackendRendererTest {
protected:
    void SetUp() override {
        BackendRendererTest::SetUp();
        DisplayGraphAccess::Requirements(*renderer_) = 0;
        // A perspective camera looking down -z from the origin; the process-wide runtime is reset afterwards.
        Tavro::SceneViewRuntime::Instance().PublishPerspectiveCamera(1, 2, -1, 1, -1, 1, 1, 1000, {0, 0, 0},
                                                                     {0, 0, -1});
    }
    void TearDown() override {
        Tavro::SceneViewRuntime::Instance().Reset();
        BackendRendererTest::TearDown();
    }
    void Present() {
        std::string error;
        ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(GraphInFrame(false), &error)) << error;
        DisplayGraphAccess::ShowsScene(*renderer_, kGraphOutput, kGraphScreen);
        ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(GraphInFrame(true), &error)) << error;
    }

    // Without the NRI scanout the canvas cannot be drawn: the copy composition then names that.
    ScopedEnv plainScanout_{"TAVRO_GRAPHICS_NRI_SCANOUT", "0"};
};

TEST_F(GfxVulkanPicaDisplayGraphTest, WaterMapIsBuiltOncePerSurfaceSet) {
    auto& target = DisplayGraphAccess::Target(*renderer_, kGraphScreen);
    auto lake = std::make_shared<Renderer3ds::PicaWaterTriangles>();
    lake->surfaces.push_back({{{-50, -5, -80}, {50, -5, -80}, {50, -5, -20}}});
    auto pond = std::make_shared<Renderer3ds::PicaWaterTriangles>();
    pond->surfaces.push_back({{{-10, -2, -30}, {10, -2, -30}, {10, -2, -10}}});
    const auto drawWater = [&](std::vector<std::shared_ptr<const Renderer3ds::PicaWaterTriangles>> sets,
                               std::vector<std::uint64_t> keys) {
        target.water_triangles = std::move(sets);
        target.water_triangle_keys = std::move(keys);
        target.water_triangles_frame = DisplayGraphAccess::Frame(*renderer_);
        DisplayGraphAccess::WaterFrame(*renderer_) = DisplayGraphAccess::Frame(*renderer_);
        DisplayGraphAccess::WaterOnly(*renderer_) = true;
    };

    Start();
    drawWater({lake, pond}, {11, 12});
    Present();
    EXPECT_EQ(DisplayGraphAccess::WaterMaps(*renderer_).Generation(), 1u);
    Present();  // a second presentation of the frame reuses the map
    EXPECT_EQ(DisplayGraphAccess::WaterMaps(*renderer_).Generation(), 1u);
    FinishAndWait();

    // The same surfaces drawn in another order next frame keep it; a changed set rebuilds it.
    Start();
    drawWater({pond, lake}, {12, 11});
    Present();
    EXPECT_EQ(DisplayGraphAccess::WaterMaps(*renderer_).Generation(), 1u);
    FinishAndWait();
    Start();
    drawWater({lake}, {11});
    Present();
    EXPECT_EQ(DisplayGraphAccess::WaterMaps(*renderer_).Generation(), 2u);
    FinishAndWait();

    // Outside water-only mode, or without water drawn this frame, no map is needed.
    Start();
    drawWater({pond}, {12});
    DisplayGraphAccess::WaterFrame(*renderer_) = 0;
    Present();
    DisplayGraphAccess::WaterOnly(*renderer_) = false;
    DisplayGraphAccess::WaterFrame(*renderer_) = DisplayGraphAccess::Frame(*renderer_);
    Present();
    EXPECT_EQ(DisplayGraphAccess::WaterMaps(*renderer_).Generation(), 2u);
    FinishAndWait();
}

TEST_F(GfxVulkanPicaDisplayGraphTest, CopyAntiAliasingRunsOnlyForTheTargetThatOwnsTheFramesResults) {
    ScopedEnv taa("TAVRO_GRAPHICS_TAA", "1");
    // The settings that plan TAA also ask for the guides its motion vectors are made from.
    DisplayGraphAccess::Requirements(*renderer_) = 0xFF;
    auto& target = DisplayGraphAccess::Target(*renderer_, kGraphScreen);
    struct Case {
        const char* name;
        bool preUi;
        bool otherTargetSmaa;
        bool antiAliased;
    };
    // TAA runs on the copy only for an anchored copy of the target that owns the frame's results; every
    // copy then reaches the canvas, which this device cannot draw offscreen.
    const Case cases[] = {
        {"anchored copy", true, false, true},
        {"copy without anchor", false, false, false},
        {"SMAA of another target", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        if (c.otherTargetSmaa) {
            Renderer3ds::DisplayEffectFrameResults& results = DisplayGraphAccess::Results(*renderer_);
            results.smaa.producedThisFrame = true;
            results.smaa.nameSpace = 1;
            results.smaa.outputAddress = kGraphColor + 0x100000;
        }
        std::string error;
        EXPECT_FALSE(DisplayGraphAccess::ComposeScene(*renderer_, target, c.preUi, &error));
        EXPECT_EQ(error, "native scene composition pass is unavailable");
        EXPECT_EQ(DisplayGraphAccess::Results(*renderer_).temporalAa.producedThisFrame, c.antiAliased);
        FinishAndWait();
    }
    // A new frame forgets the other target's result.
    Start();
    EXPECT_TRUE(DisplayGraphAccess::Results(*renderer_).AntiAliasingBelongsTo(1, kGraphColor));
    FinishAndWait();
}

TEST_F(GfxVulkanPicaDisplayGraphTest, ReleasingImageClientsRetiresTheGraphsSurfaces) {
    const auto& target = DisplayGraphAccess::Target(*renderer_, kGraphScreen);
    Tavro::SceneSurfaceRegistry& surfaces = DisplayGraphAccess::Surfaces(*renderer_);
    Renderer3ds::DisplayEffectFrameResults& results = DisplayGraphAccess::Results(*renderer_);
    const Tavro::SceneSurfaceKey taa{1, kGraphColor, 10};
    const Tavro::SceneSurfaceKey composite{1, kGraphColor, 9};
    for (const Tavro::SceneSurfaceKey& key : {taa, composite}) {
        Tavro::SceneSurface surface;
        surface.key = key;
        surface.width = target.width;
        surface.height = target.height;
        surfaces.Publish(surface);
    }
    results.temporalAa.surface = {taa, true};
    results.temporalAa.history = true;
    results.composite.surface = {composite, true};
    results.ambientOcclusion.outputValid = true;

    renderer_->ReleaseEffectGraphImageClients();
    EXPECT_EQ(surfaces.Find(taa), nullptr);
    EXPECT_EQ(surfaces.Find(composite), nullptr);
    EXPECT_FALSE(results.temporalAa.surface.valid);
    EXPECT_FALSE(results.temporalAa.history);
    EXPECT_FALSE(results.composite.surface.valid);
    EXPECT_FALSE(results.ambientOcclusion.outputValid);
    // The target's own attachments stay exposed.
    EXPECT_NE(surfaces.Find({1, kGraphColor, 0}), nullptr);
}

using Pass = Tavro::DisplayEffectPass;
constexpr Pass kStagePasses[] = {Pass::Motion,      Pass::AmbientOcclusion, Pass::GlobalIllumination,
                                 Pass::HiZ,         Pass::WorkingColor,     Pass::Reflections,
                                 Pass::Composite,   Pass::TAA,              Pass::TemporalUpscaler,
                                 Pass::NIS,         Pass::SMAA};

std::uint32_t Bit(Pass pass) { return 1u << static_cast<unsigned>(pass); }

// A fake stage's output: the display colour's image under the stage's own resource.
void BindOutput(Renderer3ds::PicaDisplayStageContext& context, Pass pass) {
    using R = Tavro::EffectResource;
    R resource = R::None;
    switch (pass) {
        case Pass::WorkingColor: resource = R::LinearWorkingColor; break;
        case Pass::Reflections: resource = R::ReflectionOutput; break;
        case Pass::Composite: resource = R::SceneCompositeOutput; break;
        case Pass::TAA: resource = R::TemporalAaOutput; break;
        case Pass::SMAA: resource = R::SmaaOutput; break;
        default: return;
    }
    const Tavro::EffectResourceBinding* color = context.table.Find(R::DisplayColor);
    ASSERT_NE(color, nullptr);
    ASSERT_TRUE(context.table.BindImage(resource, color->image, color->view, color->width, color->height,
                                        color->format, context.frameId, color->encoding));
}

TEST_F(GfxVulkanPicaDisplayGraphTest, StageOutcomesFollowTheRecordsTheirStepsLeave) {
    ScopedEnv taa("TAVRO_GRAPHICS_TAA", "1");
    auto& target = DisplayGraphAccess::Target(*renderer_, kGraphScreen);
    struct Script {
        bool attempted;
        bool bound;
        bool reused;
        Tavro::DisplayEffectExecutionOutcome expected;
    };
    using O = Tavro::DisplayEffectExecutionOutcome;
    // Cycled over the stage passes, so each outcome falls on several passes.
    const Script scripts[] = {{true, true, false, O::Executed},
                              {false, true, true, O::Reused},
                              {true, false, false, O::Failed},
                              {false, false, false, O::Skipped}};
    std::vector<Pass> order;
    std::size_t index = 0;
    for (const Pass pass : kStagePasses) {
        const Script script = scripts[index++ % std::size(scripts)];
        DisplayGraphAccess::Step(*renderer_, pass) = [&order, pass, script](Renderer3ds::PicaDisplayStageContext& context) {
            order.push_back(pass);
            Renderer3ds::PicaDisplayStageRecord& record = context.stages[pass];
            record.attempted = script.attempted;
            record.bound = script.bound;
            record.reused = script.reused;
        };
    }
    // The copy composition of a scene declares its scene stages (TAA at least, forced here).
    Start();
    std::string error;
    DisplayGraphAccess::ComposeScene(*renderer_, target, true, &error);
    const Tavro::DisplayEffectExecutionSummary summary = DisplayGraphAccess::Summary(*renderer_);
    FinishAndWait();

    // Every stage step ran once, in the graph's order.
    ASSERT_EQ(order.size(), std::size(kStagePasses));
    for (std::size_t i = 0; i < std::size(kStagePasses); ++i) EXPECT_EQ(order[i], kStagePasses[i]);
    std::uint32_t declaredStages = 0;
    index = 0;
    for (const Pass pass : kStagePasses) {
        const Script script = scripts[index++ % std::size(scripts)];
        if ((summary.declared_mask & Bit(pass)) == 0) continue;
        declaredStages |= Bit(pass);
        SCOPED_TRACE(std::string(Tavro::DisplayEffectPassName(pass)));
        EXPECT_EQ((summary.executed_mask & Bit(pass)) != 0, script.expected == O::Executed);
        EXPECT_EQ((summary.reused_mask & Bit(pass)) != 0, script.expected == O::Reused);
        EXPECT_EQ((summary.failed_mask & Bit(pass)) != 0, script.expected == O::Failed);
        EXPECT_EQ((summary.skipped_mask & Bit(pass)) != 0, script.expected == O::Skipped);
    }
    EXPECT_NE(declaredStages & Bit(Pass::TAA), 0u);
    // One outcome per declared pass, none for a pass the plan lacks; the composition itself is left
    // unrecorded by the unresolved boundary.
    EXPECT_EQ(summary.unresolved_mask & ~Bit(Pass::SceneComposition), 0u);
    EXPECT_EQ(summary.undeclared_record_count, 0u);
    EXPECT_EQ(summary.duplicate_record_count, 0u);
}

TEST_F(GfxVulkanPicaDisplayGraphTest, CopyBoundaryComposesOnceEveryDeclaredStageResolved) {
    ScopedEnv taa("TAVRO_GRAPHICS_TAA", "1");
    auto& target = DisplayGraphAccess::Target(*renderer_, kGraphScreen);
    // Every stage a resolving step: the boundary passes and the canvas is tried (unavailable here).
    for (const Pass pass : kStagePasses) {
        DisplayGraphAccess::Step(*renderer_, pass) = [pass](Renderer3ds::PicaDisplayStageContext& context) {
            Renderer3ds::PicaDisplayStageRecord& record = context.stages[pass];
            record.attempted = record.bound = true;
            BindOutput(context, pass);
            Renderer3ds::PicaDisplayStageFlags& flags = context.stages.flags;
            if (pass == Pass::AmbientOcclusion) flags.ambientOcclusionBound = true;
            if (pass == Pass::Composite) flags.compositeRan = true;
            if (pass == Pass::TAA) flags.temporalAaBound = true;
            if (pass == Pass::SMAA) flags.smaaBound = true;
        };
    }
    Start();
    std::string error;
    EXPECT_FALSE(DisplayGraphAccess::ComposeScene(*renderer_, target, true, &error));
    EXPECT_EQ(error, "native scene composition pass is unavailable");
    FinishAndWait();

    // TAA declared but its step leaves it unresolved.
    DisplayGraphAccess::Step(*renderer_, Pass::TAA) = [](Renderer3ds::PicaDisplayStageContext& context) {
        context.stages[Pass::TAA].attempted = true;
    };
    Start();
    EXPECT_FALSE(DisplayGraphAccess::ComposeScene(*renderer_, target, true, &error));
    EXPECT_EQ(error, "native scene boundary did not resolve every declared scene stage");
    EXPECT_NE(DisplayGraphAccess::Summary(*renderer_).failed_mask & Bit(Pass::TAA), 0u);
    FinishAndWait();
}

TEST_F(GfxVulkanPicaDisplayGraphTest, GlobalIlluminationStatusIsPublishedOncePerChange) {
    Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
    DisplayGraphAccess::Target(*renderer_, kGraphScreen);
    const auto presentInMode = [&](Tavro::GlobalIlluminationMode mode) {
        Start();
        DisplayGraphAccess::Settings(*renderer_).Effects.GlobalIllumination.Mode = mode;
        Present();
        FinishAndWait();
    };
    testing::internal::CaptureStderr();
    presentInMode(Tavro::GlobalIlluminationMode::ScreenSpaceGI);
    presentInMode(Tavro::GlobalIlluminationMode::ScreenSpaceGI);
    const std::string lines = testing::internal::GetCapturedStderr();
    // The first frame starts the provider's pipeline creation; the worker may finish by the second.
    const std::string line = "CORVANE_SCREEN_SPACE_GI ready=0 reason=\"creating pipelines\"\n";
    ASSERT_NE(lines.find(line), std::string::npos) << lines;
    EXPECT_EQ(lines.find(line), lines.rfind(line)) << "an unchanged status is published once";
    Tavro::GlobalIlluminationProviderStatus status = runtime.GlobalIlluminationStatus();
    EXPECT_EQ(status.Mode, Tavro::GlobalIlluminationMode::ScreenSpaceGI);
    if (!status.Available) {
        EXPECT_EQ(status.Reason, "creating pipelines");
    }

    // Leaving the mode publishes the plain status.
    presentInMode(Tavro::GlobalIlluminationMode::Off);
    status = runtime.GlobalIlluminationStatus();
    EXPECT_EQ(status.Mode, Tavro::GlobalIlluminationMode::Off);
    EXPECT_TRUE(status.Reason.empty());
}

// A ready provider whose execution result the test sets.
struct ScriptedGiPort final : Renderer3ds::PicaScreenSpaceGiPort {
    bool executes = true;
    int executions = 0;
    int clears = 0;
    int resets = 0;
    bool Prepare() override { return true; }
    bool KernelsReady() const override { return true; }
    bool Execute(const Tavro::ScreenSpaceGiFrame& frame) override {
        ++executions;
        EXPECT_NE(frame.camera, nullptr);
        EXPECT_NE(frame.temporal, nullptr);
        return executes;
    }
    bool ClearOutput(const Tavro::ScreenSpaceGiFrame& frame) override {
        ++clears;
        EXPECT_EQ(frame.camera, nullptr);
        return true;
    }
    void ResetHistory() override { ++resets; }
    std::string LastError() const override { return ""; }
    Tavro::ScreenSpaceGiProviderStats Stats() const override { return {}; }
};

TEST_F(GfxVulkanPicaDisplayGraphTest, GlobalIlluminationRunsThroughItsPortOrFallsBackToAClearedOutput) {
    auto& target = DisplayGraphAccess::Target(*renderer_, kGraphScreen);
    ScriptedGiPort port;
    DisplayGraphAccess::UseGiPort(*renderer_, &port);
    Tavro::NriEffectGraphTransientImageBinding output;
    output.resource = Tavro::EffectResource::GlobalIlluminationOutput;
    output.texture.image = target.color.image;
    output.texture.sampledView = target.color.view;
    output.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    output.width = target.width;
    output.height = target.height;
    DisplayGraphAccess::UseTransients(*renderer_, [&](Tavro::EffectResource resource) {
        return resource == output.resource ? &output : nullptr;
    });
    const auto compose = [&](bool motionBound) {
        Start();
        DisplayGraphAccess::Settings(*renderer_).Effects.GlobalIllumination.Mode = Tavro::GlobalIlluminationMode::ScreenSpaceGI;
        DisplayGraphAccess::Requirements(*renderer_) = 0xFF;  // every guide, as the GI pass reads them
        // The fake motion stage binds its vectors (the display colour's image stands in).
        DisplayGraphAccess::Step(*renderer_, Pass::Motion) = [motionBound](Renderer3ds::PicaDisplayStageContext& context) {
            context.stages.flags.motionVectorsBound = motionBound;
            if (!motionBound) return;
            const Tavro::EffectResourceBinding color = *context.table.Find(Tavro::EffectResource::DisplayColor);
            for (const Tavro::EffectResourceUse& use : context.plan.Bindings(Pass::GlobalIllumination)) {
                if (context.table.Find(use.resource) != nullptr || !Tavro::EffectAccessReads(use.access)) continue;
                const bool colour = Tavro::IsEffectColorResource(use.resource);
                ASSERT_TRUE(context.table.BindImage(use.resource, color.image, color.view, color.width, color.height,
                                                    color.format, context.frameId,
                                                    colour ? color.encoding : Tavro::SceneColorEncoding{}));
            }
        };
        std::string error;
        DisplayGraphAccess::ComposeScene(*renderer_, target, false, &error);
        const Tavro::DisplayEffectExecutionSummary summary = DisplayGraphAccess::Summary(*renderer_);
        FinishAndWait();
        return summary;
    };

    // Without motion vectors the output is cleared, the fallback counted and the stage skipped.
    const std::uint64_t fallbacks = Renderer3ds::PicaScreenSpaceGiStage::FallbackCount();
    testing::internal::CaptureStderr();
    Tavro::DisplayEffectExecutionSummary summary = compose(false);
    const std::string lines = testing::internal::GetCapturedStderr();
    ASSERT_NE(summary.declared_mask & Bit(Pass::GlobalIllumination), 0u) << "the plan declares the GI pass";
    EXPECT_NE(summary.skipped_mask & Bit(Pass::GlobalIllumination), 0u);
    EXPECT_EQ(port.clears, 1);
    EXPECT_EQ(port.executions, 0);
    EXPECT_EQ(Renderer3ds::PicaScreenSpaceGiStage::FallbackCount(), fallbacks + 1);
    EXPECT_NE(lines.find("CORVANE_SCREEN_SPACE_GI ready=1 reason=\"\"\n"), std::string::npos) << lines;
    if (fallbacks % 300 == 0) {
        EXPECT_NE(lines.find("fallback=" + std::to_string(fallbacks + 1) +
                             " reason=\"motion vectors or temporal view unavailable\""),
                  std::string::npos)
            << lines;
    }

    // With its inputs the provider executes: a first run restarts the history.
    summary = compose(true);
    EXPECT_NE(summary.executed_mask & Bit(Pass::GlobalIllumination), 0u);
    EXPECT_EQ(port.executions, 1);
    EXPECT_EQ(port.resets, 1);
    EXPECT_EQ(port.clears, 1);
    DisplayGraphAccess::UseGiPort(*renderer_, nullptr);
    DisplayGraphAccess::UseTransients(*renderer_, nullptr);
}

// The display path with TAA forced: a fake motion stage (bound or not) and a fake TAA stage that binds its
// output and, when asked, leaves a reusable result of the target.
class GfxVulkanPicaDisplayStagesTest : public GfxVulkanPicaDisplayGraphTest {
protected:
    void SetUp() override {
        GfxVulkanPicaDisplayGraphTest::SetUp();
        DisplayGraphAccess::Target(*renderer_, kGraphScreen);
        DisplayGraphAccess::Step(*renderer_, Pass::Motion) = [this](Renderer3ds::PicaDisplayStageContext& context) {
            if (!motionVectors_) return;
            context.stages[Pass::Motion].attempted = context.stages[Pass::Motion].bound = true;
            context.stages.flags.motionVectorsBound = true;
        };
        DisplayGraphAccess::Step(*renderer_, Pass::TAA) = [this](Renderer3ds::PicaDisplayStageContext& context) {
            context.stages[Pass::TAA].attempted = context.stages[Pass::TAA].bound = true;
            context.stages.flags.temporalAaBound = true;
            BindOutput(context, Pass::TAA);
            if (!leavesTaaResult_) return;
            Renderer3ds::DisplayEffectFrameResults::TemporalAa& taa = DisplayGraphAccess::Results(*renderer_).temporalAa;
            taa.producedThisFrame = taa.history = true;
            taa.surface = {{1, kGraphColor, 10}, true};
        };
    }
    // The presentation of a composed scene.
    void PresentScene() {
        DisplayGraphAccess::Requirements(*renderer_) = 0xFF;  // every guide, as the composite reads them
        DisplayGraphAccess::ReflectiveDrawThisFrame(*renderer_);  // the scene's floor carries a reflection material
        std::string error;
        ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(GraphInFrame(false), &error)) << error;
        DisplayGraphAccess::ShowsScene(*renderer_, kGraphOutput, kGraphScreen);
        DisplayGraphAccess::SceneComposed(*renderer_, kGraphOutput);
        ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(GraphInFrame(true), &error)) << error;
    }
    // Outcome bits of the last invocation.
    std::uint32_t Executed() const { return DisplayGraphAccess::Summary(*renderer_).executed_mask; }
    std::uint32_t Reused() const { return DisplayGraphAccess::Summary(*renderer_).reused_mask; }
    std::uint32_t Skipped() const { return DisplayGraphAccess::Summary(*renderer_).skipped_mask; }

    ScopedEnv taa_{"TAVRO_GRAPHICS_TAA", "1"};
    bool motionVectors_ = true;
    bool leavesTaaResult_ = false;
};

TEST_F(GfxVulkanPicaDisplayStagesTest, CompositeRunsWhenALaterStageWantsItAndThereIsSomethingToCompose) {
    using O = Tavro::DisplayEffectExecutionOutcome;
    struct Case {
        const char* what;
        bool outline;
        bool ambientOcclusion;  // planned, and bound by a fake stage when `aoBound`
        bool aoBound;
        bool motionVectors;
        bool taaResultBefore;  // this frame's TAA result of the target exists already
        O expected;
    };
    const Case cases[] = {
        {"outline for TAA", true, false, false, true, false, O::Executed},
        {"TAA without motion vectors", true, false, false, false, false, O::Skipped},
        {"TAA result reusable", true, false, false, true, true, O::Skipped},
        {"occlusion planned, not bound", false, true, false, true, false, O::Skipped},
        {"occlusion bound", false, true, true, true, false, O::Executed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        motionVectors_ = c.motionVectors;
        DisplayGraphAccess::Step(*renderer_, Pass::AmbientOcclusion) = [&c](Renderer3ds::PicaDisplayStageContext& context) {
            if (!c.aoBound) return;
            const Tavro::EffectResourceBinding color = *context.table.Find(Tavro::EffectResource::DisplayColor);
            ASSERT_TRUE(context.table.BindImage(Tavro::EffectResource::AmbientOcclusionOutput, color.image, color.view,
                                                color.width, color.height, color.format, context.frameId,
                                                Tavro::SceneColorEncoding{}));
            context.stages[Pass::AmbientOcclusion].attempted = context.stages[Pass::AmbientOcclusion].bound = true;
            context.stages.flags.ambientOcclusionBound = true;
        };
        Start();
        Tavro::GraphicsSettings& settings = DisplayGraphAccess::Settings(*renderer_);
        settings.Effects.Toon.Mode = c.outline ? Tavro::ToonMode::PicaMaterial : Tavro::ToonMode::Off;
        settings.Effects.Toon.OutlineEnabled = c.outline;
        settings.Effects.AO.Mode = c.ambientOcclusion ? Tavro::AmbientOcclusionMode::GTAO : Tavro::AmbientOcclusionMode::Off;
        if (c.taaResultBefore) {
            Renderer3ds::DisplayEffectFrameResults::TemporalAa& taa = DisplayGraphAccess::Results(*renderer_).temporalAa;
            taa.producedThisFrame = taa.history = true;
            taa.surface = {{1, kGraphColor, 10}, true};
        }
        // A composite that produced nothing leaves the colour it read: the scanout still shows a picture.
        PresentScene();
        const Tavro::DisplayEffectExecutionSummary summary = DisplayGraphAccess::Summary(*renderer_);
        ASSERT_NE(summary.declared_mask & Bit(Pass::Composite), 0u);
        EXPECT_EQ((summary.executed_mask & Bit(Pass::Composite)) != 0, c.expected == O::Executed);
        EXPECT_EQ((summary.skipped_mask & Bit(Pass::Composite)) != 0, c.expected == O::Skipped);
        const Tavro::SceneSurface* surface = DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 9});
        if (c.expected == O::Executed) {
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(surface->format, static_cast<std::uint32_t>(VK_FORMAT_R16G16B16A16_SFLOAT));
            EXPECT_EQ(surface->encoding, static_cast<std::uint8_t>(Tavro::SceneColorEncoding::Srgb));
            EXPECT_TRUE(DisplayGraphAccess::Results(*renderer_).composite.producedThisFrame);
        } else {
            EXPECT_FALSE(DisplayGraphAccess::Results(*renderer_).composite.producedThisFrame);
        }
        FinishAndWait();
        renderer_->ReleaseEffectGraphImageClients();
    }
    DisplayGraphAccess::Step(*renderer_, Pass::AmbientOcclusion) = nullptr;
}

// With the GPU timeline on, each stage outcome leaves a completed mark named after its pass; the
// profiler reads the names when the slot comes round again, two frames later.
class GfxVulkanPicaDisplayStagesTimelineTest : public GfxVulkanPicaDisplayStagesTest {
protected:
    ScopedEnv timeline_{"CORVANE_GPU_TIMELINE", "1"};
};

TEST_F(GfxVulkanPicaDisplayStagesTimelineTest, StageMarkNamesOutliveTheSlotsReadBack) {
    for (int frame = 0; frame < 4; ++frame) {
        Start();
        DisplayGraphAccess::Settings(*renderer_).Effects.Toon.Mode = Tavro::ToonMode::PicaMaterial;
        PresentScene();
        FinishAndWait();
        renderer_->ReleaseEffectGraphImageClients();
    }
}

TEST_F(GfxVulkanPicaDisplayStagesTest, ASecondTransferToTheSameOutputReusesTheComposite) {
    Start();
    DisplayGraphAccess::Settings(*renderer_).Effects.Toon.Mode = Tavro::ToonMode::PicaMaterial;
    DisplayGraphAccess::Settings(*renderer_).Effects.Toon.OutlineEnabled = true;
    leavesTaaResult_ = true;
    PresentScene();
    EXPECT_NE(Executed() & Bit(Pass::Composite), 0u);
    const std::uint64_t generation = DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 9})->generation;
    // TAA's result now stands: nothing wants a new composite, the stored one is shown.
    PresentScene();
    EXPECT_NE(Reused() & Bit(Pass::Composite), 0u);
    EXPECT_EQ(Executed() & Bit(Pass::Composite), 0u);
    EXPECT_EQ(DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 9})->generation, generation);
    FinishAndWait();
    // A new frame forgets it.
    Start();
    DisplayGraphAccess::Settings(*renderer_).Effects.Toon.Mode = Tavro::ToonMode::PicaMaterial;
    DisplayGraphAccess::Settings(*renderer_).Effects.Toon.OutlineEnabled = true;
    leavesTaaResult_ = false;
    motionVectors_ = false;
    PresentScene();
    EXPECT_NE(Skipped() & Bit(Pass::Composite), 0u);
    FinishAndWait();
}

// Global illumination alone plans the composite as the scanout's picture. A composite that produced
// nothing (here: no output image) records failed, and the scanout shows the colour it would have read.
TEST_F(GfxVulkanPicaDisplayStagesTest, ACompositeThatProducedNothingLeavesThePreviousColour) {
    ScopedEnv noTaa("TAVRO_GRAPHICS_TAA", "0");
    ScriptedGiPort port;
    DisplayGraphAccess::UseGiPort(*renderer_, &port);
    DisplayGraphAccess::UseTransients(*renderer_, [&](Tavro::EffectResource resource) {
        return resource == Tavro::EffectResource::SceneCompositeOutput ? nullptr
                                                                       : DisplayGraphAccess::Arena(*renderer_).Find(resource);
    });
    motionVectors_ = false;  // the provider falls back to a cleared output
    Start();
    DisplayGraphAccess::Settings(*renderer_).Effects.GlobalIllumination.Mode = Tavro::GlobalIlluminationMode::ScreenSpaceGI;
    DisplayGraphAccess::Settings(*renderer_).AA.Mode = Tavro::AntiAliasingMode::Off;  // the forced TAA stays out
    PresentScene();
    const Tavro::DisplayEffectExecutionSummary summary = DisplayGraphAccess::Summary(*renderer_);
    ASSERT_NE(summary.declared_mask & Bit(Pass::Composite), 0u);
    EXPECT_NE(summary.failed_mask & Bit(Pass::Composite), 0u);
    EXPECT_NE(summary.executed_mask & Bit(Pass::Scanout), 0u);
    EXPECT_EQ(DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 9}), nullptr);
    FinishAndWait();
    DisplayGraphAccess::UseGiPort(*renderer_, nullptr);
    DisplayGraphAccess::UseTransients(*renderer_, nullptr);
}

TEST_F(GfxVulkanPicaDisplayStagesTest, CopyCompositionComposesOnItsOwnSurface) {
    ScopedEnv noTaa("TAVRO_GRAPHICS_TAA", "0");
    auto& target = DisplayGraphAccess::Target(*renderer_, kGraphScreen);
    Start();
    DisplayGraphAccess::Requirements(*renderer_) = 0xFF;
    DisplayGraphAccess::Settings(*renderer_).Effects.Toon.Mode = Tavro::ToonMode::PicaMaterial;
    DisplayGraphAccess::Settings(*renderer_).Effects.Toon.OutlineEnabled = true;
    std::string error;
    EXPECT_FALSE(DisplayGraphAccess::ComposeScene(*renderer_, target, false, &error));
    // The boundary passed, so the composite ran: only the canvas draw (no NRI scanout here) is missing.
    EXPECT_EQ(error, "native scene composition pass is unavailable");
    EXPECT_TRUE(DisplayGraphAccess::Results(*renderer_).composite.producedThisFrame);
    EXPECT_NE(DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 14}), nullptr);
    EXPECT_EQ(DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 9}), nullptr);
    FinishAndWait();
}

// Without effects TAA reads the linear working colour. A second transfer of the frame reuses it unless
// motion vectors ran and were written over its arena slot.
TEST_F(GfxVulkanPicaDisplayStagesTest, WorkingColourIsReusedUnlessMotionVectorsOverwroteItsSlot) {
    struct Case {
        const char* what;
        bool motionVectors;
        bool sharesMotionSlot;
        bool reusedSecond;
    };
    const Case cases[] = {
        {"own slot", true, false, true},
        {"shares the motion-vector slot", true, true, false},
        {"shared slot, motion did not run", false, true, true},
    };
    Tavro::NriEffectGraphTransientImageBinding aliased;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        motionVectors_ = c.motionVectors;
        DisplayGraphAccess::UseTransients(*renderer_, [&](Tavro::EffectResource resource) {
            Tavro::NriEffectGraphTransientImageArena& arena = DisplayGraphAccess::Arena(*renderer_);
            const Tavro::NriEffectGraphTransientImageBinding* found = arena.Find(resource);
            if (resource != Tavro::EffectResource::LinearWorkingColor || found == nullptr || !c.sharesMotionSlot) {
                return found;
            }
            aliased = *found;
            aliased.slot = arena.Find(Tavro::EffectResource::MotionVectors)->slot;
            return static_cast<const Tavro::NriEffectGraphTransientImageBinding*>(&aliased);
        });
        Start();
        PresentScene();
        ASSERT_NE(DisplayGraphAccess::Summary(*renderer_).declared_mask & Bit(Pass::WorkingColor), 0u);
        EXPECT_NE(Executed() & Bit(Pass::WorkingColor), 0u);
        const Tavro::SceneSurface* surface = DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 8});
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->encoding, static_cast<std::uint8_t>(Tavro::SceneColorEncoding::Linear));
        PresentScene();
        EXPECT_EQ((Reused() & Bit(Pass::WorkingColor)) != 0, c.reusedSecond);
        EXPECT_EQ((Executed() & Bit(Pass::WorkingColor)) != 0, !c.reusedSecond);
        FinishAndWait();
    }
    DisplayGraphAccess::UseTransients(*renderer_, nullptr);
}

// The real motion-vector and TAA stages on a target with its guides, TAA forced.
class GfxVulkanPicaTemporalStagesTest : public GfxVulkanPicaDisplayGraphTest {
protected:
    void SetUp() override {
        GfxVulkanPicaDisplayGraphTest::SetUp();
        target_ = &DisplayGraphAccess::Target(*renderer_, kGraphScreen);
    }
    // The scene's in-frame transfer, then its presentation, whose result this is.
    bool Present(std::uint8_t requirements, std::string* error) {
        DisplayGraphAccess::Requirements(*renderer_) = requirements;
        EXPECT_TRUE(renderer_->SubmitPicaDisplayTransfer(GraphInFrame(false), error)) << *error;
        DisplayGraphAccess::ShowsScene(*renderer_, kGraphOutput, kGraphScreen);
        DisplayGraphAccess::SceneComposed(*renderer_, kGraphOutput);
        return renderer_->SubmitPicaDisplayTransfer(GraphInFrame(true), error);
    }
    void PresentScene() {
        DisplayGraphAccess::ReflectiveDrawThisFrame(*renderer_);  // the scene's floor carries a reflection material
        std::string error;
        ASSERT_TRUE(Present(0xFF, &error)) << error;
    }
    using O = Tavro::DisplayEffectExecutionOutcome;
    // The outcome the last invocation recorded for the pass.
    O Outcome(Pass pass) const {
        const Tavro::DisplayEffectExecutionSummary& summary = DisplayGraphAccess::Summary(*renderer_);
        const std::uint32_t bit = Bit(pass);
        if ((summary.declared_mask & bit) == 0) return O::None;
        if ((summary.executed_mask & bit) != 0) return O::Executed;
        if ((summary.reused_mask & bit) != 0) return O::Reused;
        if ((summary.failed_mask & bit) != 0) return O::Failed;
        if ((summary.skipped_mask & bit) != 0) return O::Skipped;
        return O::None;
    }

    ScopedEnv taa_{"TAVRO_GRAPHICS_TAA", "1"};
    vulkan_backend_test::ScopedGraphicsSettings taaSettings_{[](Tavro::GraphicsSettings& s) {
        s.AA.Mode = Tavro::AntiAliasingMode::TAA;
        s.AA.MsaaSamples = 1;
    }};
    GfxRenderingAPIVulkan::NativePicaRenderTarget* target_ = nullptr;
};

TEST_F(GfxVulkanPicaTemporalStagesTest, TaaRunsOncePerFrameAndASecondTransferOfTheTargetReusesIt) {
    // Under per-pixel lighting the texture packs' first configuration and rebuild each move the material
    // revision, which resets the TAA history: the frames whose history is checked come after both.
    vulkan_backend_test::SettleTexturePacks(*renderer_);
    Start();
    PresentScene();
    ASSERT_EQ(Outcome(Pass::Motion), O::Executed);
    ASSERT_EQ(Outcome(Pass::TAA), O::Executed);
    const Tavro::SceneSurface* motion = DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 7});
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->format, static_cast<std::uint32_t>(VK_FORMAT_R16G16B16A16_SFLOAT));
    EXPECT_EQ(motion->width, target_->width);
    const Tavro::SceneSurface* taa = DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 10});
    ASSERT_NE(taa, nullptr);
    const std::uint64_t generation = taa->generation;
    const Renderer3ds::DisplayEffectFrameResults::TemporalAa& result = DisplayGraphAccess::Results(*renderer_).temporalAa;
    EXPECT_TRUE(result.producedThisFrame);
    EXPECT_TRUE(result.history);
    // The first frame of the target has no history to read.
    EXPECT_FALSE(DisplayGraphAccess::Passes(*renderer_).mTemporalAa.HistoryUsedLastExecute());

    // The second transfer shows the stored result: neither motion vectors nor TAA run again.
    PresentScene();
    EXPECT_EQ(Outcome(Pass::TAA), O::Reused);
    EXPECT_EQ(Outcome(Pass::Motion), O::Skipped);
    EXPECT_EQ(DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 10})->generation, generation);
    FinishAndWait();

    // The next frame runs again and reads the history of the frame before.
    Start();
    PresentScene();
    EXPECT_EQ(Outcome(Pass::TAA), O::Executed);
    EXPECT_TRUE(DisplayGraphAccess::Passes(*renderer_).mTemporalAa.HistoryUsedLastExecute());
    FinishAndWait();
}

// A session's frames come with temporal samples; a host frame between two guest frames comes without one
// and shows the last picture again. It shows TAA's stored result (the picture as it was, with neither
// the resolve nor its motion vectors run again), and the next sampled frame reads the history of the
// last resolve as of the frame before.
TEST_F(GfxVulkanPicaTemporalStagesTest, AFrameWithoutASampleShowsTheStoredResultAndTheNextFrameReadsItsHistory) {
    vulkan_backend_test::SettleTexturePacks(*renderer_);
    const auto sampled = [this](std::uint64_t sequence) {
        Renderer3ds::PicaFrameTemporalSample sample;
        sample.currentSequence = sample.previousSequence = sequence;
        sample.historyEpoch = 1;
        sample.simulationRateHz = 30;
        sample.presentationRateHz = 30;
        sample.subframes = 1;
        sample.alpha = 1.0f;
        sample.frameSeconds = 1.0f / 30.0f;
        ASSERT_TRUE(renderer_->PublishPicaFrameTemporalSample(sample));
    };
    Start();
    sampled(1);
    PresentScene();
    ASSERT_EQ(Outcome(Pass::TAA), O::Executed);
    const std::uint64_t generation = DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 10})->generation;
    FinishAndWait();

    Start();
    PresentScene();
    EXPECT_EQ(Outcome(Pass::TAA), O::Reused);
    EXPECT_EQ(DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 10})->generation, generation);
    FinishAndWait();

    Start();
    sampled(2);
    PresentScene();
    EXPECT_EQ(Outcome(Pass::TAA), O::Executed);
    EXPECT_TRUE(DisplayGraphAccess::Passes(*renderer_).mTemporalAa.HistoryUsedLastExecute());
    FinishAndWait();
}

// A test that stops with its frame open (a failed assertion) has the renderer shut down mid-recording:
// the frame's commands hold the pipelines and sets the shut-down destroys, and tear-down expects no
// validation message.
TEST_F(GfxVulkanPicaTemporalStagesTest, AShutDownWithTheFrameOpenLeavesNothingBehind) {
    Start();
    PresentScene();
    ASSERT_EQ(Outcome(Pass::TAA), O::Executed);
    EXPECT_TRUE(renderer_->HasActiveFrame());
}

TEST_F(GfxVulkanPicaTemporalStagesTest, AnotherTargetsTaaOfTheFrameLeavesThisTargetsColourAsItIs) {
    Start();
    Renderer3ds::DisplayEffectFrameResults::TemporalAa& result = DisplayGraphAccess::Results(*renderer_).temporalAa;
    result.producedThisFrame = result.history = true;
    result.surface = {{1, kGraphColor + 0x100000, 10}, true};
    PresentScene();
    EXPECT_EQ(Outcome(Pass::TAA), O::Skipped);
    // Its motion vectors are still wanted: TAA has no result of this target yet.
    EXPECT_EQ(Outcome(Pass::Motion), O::Executed);
    EXPECT_EQ(DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 10}), nullptr);
    EXPECT_NE(Outcome(Pass::Scanout), O::None);
    FinishAndWait();
}

// A target whose draws used W-buffering has linear depth. Motion vectors a frame needs come from the
// target's guides; a target without them breaks the contract and the transfer fails with its reads
// named, rather than showing the picture silently without its temporal stages.
TEST_F(GfxVulkanPicaTemporalStagesTest, MotionFollowsTheTargetsDepthAndATargetWithoutGuidesFailsItsReads) {
    Start();
    std::string error;
    EXPECT_FALSE(Present(0, &error));  // before any guide is made for it
    EXPECT_EQ(error, "display effect pass has unresolved declared reads: Motion");
    FinishAndWait();

    const Tavro::MotionVectorPass& pass = DisplayGraphAccess::Passes(*renderer_).mMotionVectors;
    for (const bool wBuffered : {true, false}) {
        SCOPED_TRACE(wBuffered ? "W-buffered" : "Z-buffered");
        target_->w_buffering = wBuffered;
        Start();
        PresentScene();
        ASSERT_EQ(Outcome(Pass::Motion), O::Executed);
        EXPECT_EQ(pass.LastState().depth_state[2], wBuffered ? 2.0f : 0.0f);
        FinishAndWait();
    }
}

// Two targets presented in one frame: the first takes the frame's TAA, the second gets its own motion
// vectors (their pass is reconfigured for its images mid-recording) and shows its colour untouched.
TEST_F(GfxVulkanPicaTemporalStagesTest, ASecondTargetOfTheFrameGetsMotionVectorsButNoSecondTaa) {
    constexpr std::uint32_t kOtherColor = 0x18200000;
    constexpr std::uint32_t kOtherOutput = 0x1F100000;
    constexpr Key kOther{1, kOtherColor, 0x18300000, 240, 400, 0, 3, 1000};
    DisplayGraphAccess::Target(*renderer_, kOther);
    Start();
    PresentScene();
    ASSERT_EQ(Outcome(Pass::TAA), O::Executed);

    Transfer other = GraphInFrame(false);
    other.input_physical_address = kOtherColor;
    other.output_physical_address = kOtherOutput;
    std::string error;
    ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(other, &error)) << error;
    DisplayGraphAccess::ShowsScene(*renderer_, kOtherOutput, kOther);
    DisplayGraphAccess::SceneComposed(*renderer_, kOtherOutput);
    other.present = true;
    ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(other, &error)) << error;
    EXPECT_EQ(Outcome(Pass::Motion), O::Executed);
    EXPECT_EQ(Outcome(Pass::TAA), O::Skipped);
    // The motion surface follows the target that made it last; the TAA surface stays the first one's.
    EXPECT_EQ(DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 7}), nullptr);
    EXPECT_NE(DisplayGraphAccess::Surfaces(*renderer_).Find({1, kOtherColor, 7}), nullptr);
    EXPECT_NE(DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphColor, 10}), nullptr);
    FinishAndWait();
}

TEST_F(GfxVulkanPicaTemporalStagesTest, TaaWithoutAnImageColourReadIsAContractViolation) {
    // The stage before TAA leaves TAA's colour as a non-image object.
    DisplayGraphAccess::Step(*renderer_, Pass::Composite) = [](Renderer3ds::PicaDisplayStageContext& context) {
        for (const Tavro::EffectResourceUse& use : context.plan.Bindings(Pass::TAA)) {
            if (!Tavro::EffectAccessReads(use.access) || !Tavro::IsEffectColorResource(use.resource)) continue;
            ASSERT_TRUE(context.table.BindSemantic(use.resource, 1, context.frameId));
            return;
        }
    };
    Start();
    std::string error;
    // The transfer entry turns the violation into its failure.
    EXPECT_FALSE(Present(0xFF, &error));
    EXPECT_EQ(error, "TAA pass has no declared color input");
    DisplayGraphAccess::Step(*renderer_, Pass::Composite) = nullptr;
    FinishAndWait();
}

// The real SMAA stage on the display path, its mode chosen after the frame started.
class GfxVulkanPicaSmaaStageTest : public GfxVulkanPicaTemporalStagesTest {
protected:
    void StartWithSmaa() {
        Start();
        DisplayGraphAccess::Settings(*renderer_).AA.Mode = Tavro::AntiAliasingMode::SMAA1x;
    }
};

TEST_F(GfxVulkanPicaSmaaStageTest, SmaaRunsOncePerFrameAndASecondTransferOfTheOutputReusesIt) {
    const Tavro::Smaa1xPass& pass = DisplayGraphAccess::Passes(*renderer_).mSmaa1x;
    ASSERT_TRUE(pass.Available()) << pass.UnavailableReason();
    StartWithSmaa();
    PresentScene();
    ASSERT_EQ(Outcome(Pass::SMAA), O::Executed);
    const Renderer3ds::DisplayEffectFrameResults::Smaa& result = DisplayGraphAccess::Results(*renderer_).smaa;
    EXPECT_TRUE(result.producedThisFrame);
    EXPECT_EQ(result.nameSpace, 1u);
    EXPECT_EQ(result.outputAddress, kGraphOutput);
    EXPECT_EQ(result.width, 240u);
    EXPECT_EQ(result.height, 400u);
    // TAA is forced as well: SMAA smooths the linear working colour.
    EXPECT_EQ(result.outputEncoding, static_cast<std::uint8_t>(Tavro::SceneColorEncoding::Linear));
    EXPECT_FALSE(result.compositeWasSource);
    EXPECT_TRUE(pass.LookupsUploaded());
    EXPECT_TRUE(pass.BarriersOwnedByNri());

    PresentScene();
    EXPECT_EQ(Outcome(Pass::SMAA), O::Reused);
    FinishAndWait();

    StartWithSmaa();
    PresentScene();
    EXPECT_EQ(Outcome(Pass::SMAA), O::Executed);
    EXPECT_FALSE(pass.LookupUploadRecorded());  // uploaded once
    FinishAndWait();
}

// Occlusion bound without a composite that applied it: SMAA does not smooth the uncomposed picture.
TEST_F(GfxVulkanPicaSmaaStageTest, OcclusionWithoutACompositeKeepsSmaaFromRunning) {
    DisplayGraphAccess::Step(*renderer_, Pass::AmbientOcclusion) = [](Renderer3ds::PicaDisplayStageContext& context) {
        const Tavro::EffectResourceBinding color = *context.table.Find(Tavro::EffectResource::DisplayColor);
        ASSERT_TRUE(context.table.BindImage(Tavro::EffectResource::AmbientOcclusionOutput, color.image, color.view,
                                            color.width, color.height, color.format, context.frameId,
                                            Tavro::SceneColorEncoding{}));
        context.stages[Pass::AmbientOcclusion].attempted = context.stages[Pass::AmbientOcclusion].bound = true;
        context.stages.flags.ambientOcclusionBound = true;
    };
    DisplayGraphAccess::Step(*renderer_, Pass::Composite) = [](Renderer3ds::PicaDisplayStageContext& context) {
        BindDisplayStageStandIn(context.plan, context.table, Pass::Composite,
                                Tavro::EffectResource::SceneCompositeOutput, context.frameId);
    };
    StartWithSmaa();
    DisplayGraphAccess::Settings(*renderer_).Effects.AO.Mode = Tavro::AmbientOcclusionMode::GTAO;
    PresentScene();
    EXPECT_EQ(Outcome(Pass::SMAA), O::Skipped);
    EXPECT_FALSE(DisplayGraphAccess::Results(*renderer_).smaa.producedThisFrame);
    EXPECT_EQ(Outcome(Pass::Scanout), O::Executed);
    FinishAndWait();
    DisplayGraphAccess::Step(*renderer_, Pass::AmbientOcclusion) = nullptr;
    DisplayGraphAccess::Step(*renderer_, Pass::Composite) = nullptr;
}

// XeSS is never offered here: its withdrawal is printed and logged once and takes its capability away.
TEST_F(GfxVulkanPicaDisplayGraphTest, XessIsWithdrawnOnceWithItsReason) {
    Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
    testing::internal::CaptureStderr();
    renderer_->WithdrawFailedUpscaler(Tavro::UpscalerProvider::XeSS);
    renderer_->WithdrawFailedUpscaler(Tavro::UpscalerProvider::XeSS);
    const std::string lines = testing::internal::GetCapturedStderr();
    const std::string line =
        "CORVANE_UPSCALER_FALLBACK provider=XeSS withdrawn=1 reason=\"NRI XeSS is unavailable on the Vulkan backend\"\n";
    const std::size_t first = lines.find(line);
    ASSERT_NE(first, std::string::npos) << lines;
    EXPECT_EQ(lines.find(line, first + 1), std::string::npos) << lines;
    const Tavro::GraphicsCapabilities capabilities = runtime.Capabilities();
    const Tavro::GraphicsCapabilityState& state = capabilities.Get(Tavro::GraphicsCapability::UpscalerXess);
    EXPECT_FALSE(state.available);
    EXPECT_EQ(state.reason, "NRI XeSS is unavailable on the Vulkan backend");
}

// The depth stages on a target with its guides and Hi-Z reflections requested.
class GfxVulkanPicaDepthStagesTest : public GfxVulkanPicaTemporalStagesTest {
protected:
    void SetUp() override {
        GfxVulkanPicaTemporalStagesTest::SetUp();
        DisplayGraphAccess::ReflectionsPrepared(*renderer_) = true;
    }
    vulkan_backend_test::ScopedGraphicsSettings hiz_{
        [](Tavro::GraphicsSettings& s) { s.Effects.Reflections.Mode = Tavro::ReflectionMode::HiZ; }};
};

TEST_F(GfxVulkanPicaDepthStagesTest, ASecondTransferOfTheFrameToTheSameOutputReusesThePyramid) {
    Start();
    PresentScene();
    ASSERT_EQ(Outcome(Pass::HiZ), O::Executed);
    const Tavro::HiZDepthPyramidPass& pass = DisplayGraphAccess::Passes(*renderer_).mHiZDepthPyramid;
    EXPECT_EQ(pass.MipCount(), Tavro::ResolveHiZMipCount(target_->width, target_->height));
    EXPECT_TRUE(pass.OutputOwnedByNri());
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    const Renderer3ds::DisplayEffectFrameResults::Output& result = DisplayGraphAccess::Results(*renderer_).hiZ;
    EXPECT_TRUE(result.ranThisFrame);
    EXPECT_TRUE(result.outputValid);
    EXPECT_EQ(result.address, kGraphOutput);

    PresentScene();
    EXPECT_EQ(Outcome(Pass::HiZ), O::Reused);
    FinishAndWait();

    // A new frame builds it again.
    Start();
    PresentScene();
    EXPECT_EQ(Outcome(Pass::HiZ), O::Executed);
    FinishAndWait();
}

// Ambient occlusion alone: the composite then reads the visibility the stage bound.
using GfxVulkanPicaOcclusionStageTest = GfxVulkanPicaTemporalStagesTest;

TEST_F(GfxVulkanPicaOcclusionStageTest, ASecondTransferOfTheFrameToTheSameOutputReusesTheOcclusion) {
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Start();
        DisplayGraphAccess::Settings(*renderer_).Effects.AO.Mode = Tavro::AmbientOcclusionMode::GTAO;
        PresentScene();
        ASSERT_EQ(Outcome(Pass::AmbientOcclusion), O::Executed);
        const Tavro::AmbientOcclusionPass& gtao = DisplayGraphAccess::Passes(*renderer_).mAmbientOcclusion;
        EXPECT_TRUE(gtao.BarriersOwnedByNri());
        EXPECT_EQ(gtao.ScratchExtent(),
                  (std::array<std::uint32_t, 2>{(target_->width + 1) / 2, (target_->height + 1) / 2}));
        EXPECT_TRUE(DisplayGraphAccess::Results(*renderer_).ambientOcclusion.outputValid);
        EXPECT_EQ(Outcome(Pass::Composite), O::Executed);
        PresentScene();
        EXPECT_EQ(Outcome(Pass::AmbientOcclusion), O::Reused);
        FinishAndWait();
    }
}

// CACAO is not in this build: the stage tries, and its output stays invalid and unbound.
TEST_F(GfxVulkanPicaOcclusionStageTest, CacaoLeavesTheOcclusionOutputInvalid) {
    Start();
    DisplayGraphAccess::Settings(*renderer_).Effects.AO.Mode = Tavro::AmbientOcclusionMode::CACAO;
    PresentScene();
    EXPECT_EQ(Outcome(Pass::AmbientOcclusion), O::Failed);
    EXPECT_FALSE(DisplayGraphAccess::Results(*renderer_).ambientOcclusion.outputValid);
    EXPECT_FALSE(DisplayGraphAccess::Passes(*renderer_).mAmbientOcclusion.BarriersOwnedByNri());
    FinishAndWait();
}

// MXAO on the scripted stand-in module beside this program (bound once the renderer initialised it).
class GfxVulkanPicaMxaoStageTest : public GfxVulkanPicaTemporalStagesTest {
protected:
    void SetUp() override {
        GfxVulkanPicaTemporalStagesTest::SetUp();
        const auto folder = tavro_platform::ExecutablePath()->parent_path();
        void* library = dlopen((folder / "corvane_immerse.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << "the scripted module is not bound";
        script_ = reinterpret_cast<immerse_double::ScriptFunction>(dlsym(library, immerse_double::kScriptEntryName))();
        dlclose(library);
        ASSERT_TRUE(DisplayGraphAccess::Passes(*renderer_).mMxao.Available())
            << DisplayGraphAccess::Passes(*renderer_).mMxao.UnavailableReason();
        script_->executes = script_->configures = 0;
    }
    void TearDown() override {
        if (script_ != nullptr) script_->executeResult = 1;
        GfxVulkanPicaTemporalStagesTest::TearDown();
    }
    void StartMxao(bool temporal, Tavro::MxaoNormalSource normals) {
        Start();
        Tavro::AmbientOcclusionSettings& ao = DisplayGraphAccess::Settings(*renderer_).Effects.AO;
        ao.Mode = Tavro::AmbientOcclusionMode::MXAO;
        ao.Mxao.Temporal = temporal;
        ao.Mxao.Normals = normals;
    }
    immerse_double::Script* script_ = nullptr;
};

// Without a declared geometry guide read the module gets the backend's fallback image; its output is
// bound for the composite and a second transfer of the frame reuses it.
TEST_F(GfxVulkanPicaMxaoStageTest, TheModuleRunsOnTheGeometryFallbackAndItsOutputIsBoundAndReused) {
    StartMxao(false, Tavro::MxaoNormalSource::Depth);
    PresentScene();
    ASSERT_EQ(Outcome(Pass::AmbientOcclusion), O::Executed);
    const Tavro::MxaoPass& mxao = DisplayGraphAccess::Passes(*renderer_).mMxao;
    EXPECT_EQ(script_->executes, 1);
    const auto fallback = reinterpret_cast<std::uint64_t>(DisplayGraphAccess::GeometryGuideFallback(*renderer_));
    EXPECT_EQ(script_->configuration.auxiliary, fallback);
    EXPECT_EQ(script_->configuration.motion, 0u);
    EXPECT_EQ(script_->frame.temporalPresent, 0u);
    EXPECT_EQ(script_->frame.frameSerial, DisplayGraphAccess::Frame(*renderer_));
    EXPECT_EQ(script_->configuration.output, reinterpret_cast<std::uint64_t>(mxao.OutputImage()));
    EXPECT_EQ(mxao.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    EXPECT_TRUE(DisplayGraphAccess::Results(*renderer_).ambientOcclusion.outputValid);
    EXPECT_EQ(Outcome(Pass::Composite), O::Executed);
    PresentScene();
    EXPECT_EQ(Outcome(Pass::AmbientOcclusion), O::Reused);
    EXPECT_EQ(script_->executes, 1);
    FinishAndWait();
}

// The temporal filter's motion and the temporal frame go to the module together.
TEST_F(GfxVulkanPicaMxaoStageTest, TemporalMxaoHandsTheMotionAndTheTemporalFrameTogether) {
    StartMxao(true, Tavro::MxaoNormalSource::Geometry);
    PresentScene();
    ASSERT_EQ(Outcome(Pass::AmbientOcclusion), O::Executed);
    EXPECT_NE(script_->configuration.motion, 0u);
    EXPECT_EQ(script_->configuration.motionFormat, static_cast<std::uint32_t>(VK_FORMAT_R16G16B16A16_SFLOAT));
    EXPECT_EQ(script_->frame.temporalPresent, 1u);
    EXPECT_EQ(script_->frame.temporalSerial, DisplayGraphAccess::Frame(*renderer_));
    const auto fallback = reinterpret_cast<std::uint64_t>(DisplayGraphAccess::GeometryGuideFallback(*renderer_));
    EXPECT_NE(script_->configuration.auxiliary, fallback);
    FinishAndWait();
}

// A failed execution leaves the occlusion invalid and unbound.
TEST_F(GfxVulkanPicaMxaoStageTest, AFailedExecutionLeavesTheOcclusionInvalid) {
    StartMxao(false, Tavro::MxaoNormalSource::Depth);
    script_->executeResult = 0;
    PresentScene();
    EXPECT_EQ(Outcome(Pass::AmbientOcclusion), O::Failed);
    EXPECT_FALSE(DisplayGraphAccess::Results(*renderer_).ambientOcclusion.outputValid);
    FinishAndWait();
}

// Hi-Z reflections publish the reflection surface of the output; a second transfer of the frame reuses it.
TEST_F(GfxVulkanPicaDepthStagesTest, HiZReflectionsArePublishedAndReused) {
    Start();
    PresentScene();
    ASSERT_EQ(Outcome(Pass::Reflections), O::Executed);
    const Tavro::SceneSurface* surface = DisplayGraphAccess::Surfaces(*renderer_).Find({1, kGraphOutput, 6});
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->format, static_cast<std::uint32_t>(VK_FORMAT_R16G16B16A16_SFLOAT));
    EXPECT_EQ(DisplayGraphAccess::Results(*renderer_).reflections.provider, 1u);
    EXPECT_TRUE(DisplayGraphAccess::Passes(*renderer_).mHiZReflection.BarriersOwnedByNri());
    PresentScene();
    EXPECT_EQ(Outcome(Pass::Reflections), O::Reused);
    FinishAndWait();
}

// Ambient occlusion and reflections together: the composite reads both outputs.
TEST_F(GfxVulkanPicaDepthStagesTest, OcclusionAndReflectionsFeedTheComposite) {
    Start();
    DisplayGraphAccess::Settings(*renderer_).Effects.AO.Mode = Tavro::AmbientOcclusionMode::GTAO;
    PresentScene();
    EXPECT_EQ(Outcome(Pass::AmbientOcclusion), O::Executed);
    EXPECT_EQ(Outcome(Pass::Reflections), O::Executed);
    EXPECT_EQ(Outcome(Pass::Composite), O::Executed);
    FinishAndWait();
}

// A render-scale change makes every target anew and keeps the display images. A frame that draws nothing
// shows the kept picture again with no target behind it, so no scene effect may read the old target's depth
// or guides (without a composite the scanout reads them itself); the next drawn frame runs them again.
TEST_F(GfxVulkanPicaTemporalStagesTest, AKeptPictureShownAgainAfterTheTargetsAreRebuiltReadsNoGuide) {
    using AA = Tavro::AntiAliasingMode;
    using AO = Tavro::AmbientOcclusionMode;
    using Reflection = Tavro::ReflectionMode;
    struct Case {
        const char* name;
        AA antialiasing;
        AO occlusion;
        Reflection reflections;
    };
    const Case cases[] = {
        {"occlusion on the scanout", AA::Off, AO::GTAO, Reflection::Off},
        {"reflections on the scanout", AA::Off, AO::Off, Reflection::HiZ},
        {"occlusion and reflections on the scanout", AA::Off, AO::GTAO, Reflection::HiZ},
        {"occlusion before TAA", AA::TAA, AO::GTAO, Reflection::Off},
        {"reflections before TAA", AA::TAA, AO::Off, Reflection::HiZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv taa("TAVRO_GRAPHICS_TAA", c.antialiasing == AA::TAA ? "1" : nullptr);
        const auto effectsOn = [&] {
            Tavro::GraphicsSettings& settings = DisplayGraphAccess::Settings(*renderer_);
            settings.AA.Mode = c.antialiasing;
            settings.Effects.AO.Mode = c.occlusion;
            settings.Effects.Reflections.Mode = c.reflections;
        };
        const Pass reader = c.occlusion != AO::Off ? Pass::AmbientOcclusion : Pass::Reflections;
        DisplayGraphAccess::Target(*renderer_, kGraphScreen);
        Start();
        effectsOn();
        PresentScene();
        ASSERT_EQ(Outcome(reader), O::Executed);
        FinishAndWait();

        DisplayGraphAccess::RebuildTargets(*renderer_);
        Start();
        effectsOn();
        DisplayGraphAccess::Requirements(*renderer_) = 0xFF;
        std::string error;
        EXPECT_TRUE(renderer_->SubmitPicaDisplayTransfer(GraphInFrame(true), &error)) << error;
        EXPECT_EQ(Outcome(reader), O::None);
        FinishAndWait();

        DisplayGraphAccess::Target(*renderer_, kGraphScreen);
        Start();
        effectsOn();
        PresentScene();
        EXPECT_EQ(Outcome(reader), O::Executed);
        FinishAndWait();
    }
}

// FidelityFX SSSR is not in this build: each frame falls back to Hi-Z.
class GfxVulkanPicaSssrFallbackTest : public GfxVulkanPicaTemporalStagesTest {
protected:
    void SetUp() override {
        GfxVulkanPicaTemporalStagesTest::SetUp();
        DisplayGraphAccess::ReflectionsPrepared(*renderer_) = true;
    }
    vulkan_backend_test::ScopedGraphicsSettings sssr_{
        [](Tavro::GraphicsSettings& s) { s.Effects.Reflections.Mode = Tavro::ReflectionMode::FidelityFXSSSR; }};

    void ExpectEveryFrameFallsBackToHiZ(const std::string& reason) {
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            Start();
            PresentScene();
            EXPECT_EQ(Outcome(Pass::Reflections), O::Executed);
            EXPECT_EQ(DisplayGraphAccess::Results(*renderer_).reflections.provider, 1u);
            EXPECT_TRUE(DisplayGraphAccess::Passes(*renderer_).mHiZReflection.BarriersOwnedByNri());
            // The reason reaches the frame diagnostics when they are recorded.
            if (const TavroVulkanFrameDiagnostics* diagnostics = DisplayGraphAccess::FrameDiagnostics(*renderer_)) {
                EXPECT_GE(diagnostics->fidelityfx_sssr_fallback_count, 1u);
                EXPECT_EQ(diagnostics->fidelityfx_sssr_fallback_reason, reason);
            }
            FinishAndWait();
        }
    }
};

TEST_F(GfxVulkanPicaSssrFallbackTest, EveryFrameFallsBackToHiZ) {
    const std::string reason = DisplayGraphAccess::Passes(*renderer_).mFidelityFxSssr.UnavailableReason();
    ASSERT_FALSE(reason.empty());
    ExpectEveryFrameFallsBackToHiZ(reason);
}

// A provider that reports itself ready but records no work: the frame still gets the Hi-Z reflections.
TEST_F(GfxVulkanPicaSssrFallbackTest, AReadyProviderWithoutWorkStillFallsBackToHiZ) {
    Tavro::FidelityFxSssrPassTestAccess::ReportReady(DisplayGraphAccess::Passes(*renderer_).mFidelityFxSssr);
    ExpectEveryFrameFallsBackToHiZ("FidelityFX SSSR support was not compiled");
}

TEST_F(GfxVulkanPicaDepthStagesTest, ReflectionsWithoutAnImageColourReadAreAContractViolation) {
    // The stage before the reflections leaves their colour as a non-image object.
    DisplayGraphAccess::Step(*renderer_, Pass::WorkingColor) = [](Renderer3ds::PicaDisplayStageContext& context) {
        for (const Tavro::EffectResourceUse& use : context.plan.Bindings(Pass::Reflections)) {
            if (!Tavro::EffectAccessReads(use.access) || !Tavro::IsEffectColorResource(use.resource)) continue;
            ASSERT_TRUE(context.table.BindSemantic(use.resource, 1, context.frameId));
            return;
        }
    };
    Start();
    DisplayGraphAccess::ReflectiveDrawThisFrame(*renderer_);
    DisplayGraphAccess::Requirements(*renderer_) = 0xFF;
    std::string error;
    ASSERT_TRUE(renderer_->SubmitPicaDisplayTransfer(GraphInFrame(false), &error)) << error;
    DisplayGraphAccess::ShowsScene(*renderer_, kGraphOutput, kGraphScreen);
    DisplayGraphAccess::SceneComposed(*renderer_, kGraphOutput);
    EXPECT_FALSE(renderer_->SubmitPicaDisplayTransfer(GraphInFrame(true), &error));
    EXPECT_EQ(error, "reflection pass has no declared color input");
    DisplayGraphAccess::Step(*renderer_, Pass::WorkingColor) = nullptr;
    FinishAndWait();
}

}  // namespace
}  // namespace Fast
