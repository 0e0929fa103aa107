/*
 * Connects the frame settings step to this renderer. PrepareFrameSettings builds a ports object
 * over the passes, caches and targets, gathers what the device can do, and hands both to
 * FrameSettingsStep::Run. The step then calls back through the ports to read settings, drop
 * histories, build the effect graph and ask whether held effects are ready. The ports keep no
 * state of their own: they forward to the referenced objects or to process-wide runtimes.
 */
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_steps.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"
#include "fast/backends/vulkan_pica/nri_pica_scanout_pass.h"

namespace Fast {
namespace {

using namespace Tavro;

// The step's view of this renderer and of the process-wide services.
class RendererFrameSettingsPorts final : public FrameSettingsPorts {
public:
    using TargetMap = std::map<Renderer3ds::NativePicaRenderTargetKey, Renderer3ds::NativePicaRenderTarget>;

    // Only references are stored, so everything passed in must outlive the object.
    // PrepareFrameSettings meets this by keeping it on the stack for a single run.
    RendererFrameSettingsPorts(TemporalAaPass& taa, NriDirectionalShadowPass& shadows, BrixelizerGiPass& gi,
                               BrixelizerScene& giScene, PicaShaderPipelineCache& pipelines, TargetMap& targets,
                               VulkanPreparationState& preparation, NriPicaPipelineBridge& bridge,
                               SceneCompositePass& composite, NriPicaScanoutPass& scanout)
        : taa_(taa), shadows_(shadows), gi_(gi), giScene_(giScene), pipelines_(pipelines), targets_(targets),
          preparation_(preparation), bridge_(bridge), composite_(composite), scanout_(scanout) {}

    GraphicsSettings CurrentSettings() override { return GraphicsSettingsRuntime::Instance().Snapshot(); }
    void ApplySettings(GraphicsSettings settings) override {
        GraphicsSettingsRuntime::Instance().Apply(std::move(settings), true);
    }
    // Unlike CurrentSettings, this returns the settings together with a revision, which lets the
    // step tell whether they changed.
    VersionedGraphicsSettings RenderingSnapshot() override {
        return GraphicsSettingsRuntime::Instance().SnapshotForRendering();
    }
    GraphicsCapabilities Capabilities() override { return GraphicsSettingsRuntime::Instance().Capabilities(); }
    std::vector<GrassTextureSelector> GrassTextures() override { return GrassSceneBridge::Instance().AvailableTextures(); }
    std::size_t GrassMeshCount() override { return GrassSceneBridge::Instance().Size(); }
    void ResetTaaHistory() override { taa_.ResetHistory(); }
    void InvalidateDirectionalShadowHistory() override { shadows_.InvalidateHistory(); }
    // The pass history and the scene it works from are dropped together, so neither is left
    // holding data from before the reset.
    void ResetGlobalIlluminationHistory() override {
        gi_.ResetHistory();
        giScene_.Reset();
    }
    void BeginPipelineCacheFrame(std::uint64_t revision) override { pipelines_.BeginFrame(revision); }
    void ConfigureTexturePacks(::Tavro::Renderer::RaziziTexturePackConfiguration configuration) override {
        ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Configure(std::move(configuration));
    }
    std::uint64_t TexturePackGeneration() override {
        return ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Generation();
    }
    std::uint64_t MaterialRevision() override {
        return ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().MaterialRevision();
    }
    CompiledEffectGraph BuildExtensionGraph(const Renderer3ds::PicaAttachmentFeatureRequests& requests) override {
        return BuildPicaExtensionGraph(requests);
    }
    // Those guides are cleared again when next prepared; nothing is reallocated.
    void MarkRenderTargetGuidesStale(std::uint8_t guides) override {
        // The bits are added to those already set, so a target that was not prepared since an
        // earlier call keeps its marks: 0b001 with a new 0b100 becomes 0b101.
        for (auto& [key, target] : targets_) target.stale_guides |= guides;
    }

    // Without workers every program is made when it is asked for: nothing is held.
    bool HeldEffectsReady(std::uint32_t heldFrames, std::uint32_t fixedFrames) override {
        if (preparation_.mPreparationQueue == nullptr) return true;
        // At least one frame must have run without the effects, since those frames prepare the
        // programs. With a fixed count of 3, held frames 1 and 2 answer false and frame 3 goes on.
        // With a count of 0, the first held frame already goes on.
        if (heldFrames == 0 || heldFrames < fixedFrames) return false;
        // A fixed count makes the checks below wait for unfinished work, so the effects start on
        // the same frame number in each run. Without one they only ask, and a later frame asks
        // again.
        const bool wait = fixedFrames != 0;
        // The first two results are stored and the scan-out is asked first in the return, so all
        // three are asked on each pass through here. Chaining the calls with && would skip the
        // later ones while an earlier one is not ready.
        const bool programs = preparation_.mHeldEffectPrograms.Ready(wait, bridge_);
        const bool composite = composite_.PreparationDone(wait);
        return scanout_.PreparationDone(wait) && composite && programs;
    }

private:
    TemporalAaPass& taa_;
    NriDirectionalShadowPass& shadows_;
    BrixelizerGiPass& gi_;
    BrixelizerScene& giScene_;
    PicaShaderPipelineCache& pipelines_;
    TargetMap& targets_;
    VulkanPreparationState& preparation_;
    NriPicaPipelineBridge& bridge_;
    SceneCompositePass& composite_;
    NriPicaScanoutPass& scanout_;
};

}  // namespace

// Reduces the adapter and pass state to the few facts the step needs, so the step does not depend
// on Vulkan objects. The sample counts stay a bit mask: support for 1 and 4 samples is 1 | 4 = 5.
FrameDeviceFacts VulkanFrameSteps::FrameSettingsDeviceFacts(const VulkanAdapterFacts& adapter,
                                                            const VulkanEffectPasses& passes) {
    return {.depthResolve = adapter.mDepthResolveMode != VK_RESOLVE_MODE_NONE,
            .supportedSampleCounts = static_cast<std::uint32_t>(adapter.mSupportedSampleCounts),
            .uiOverlayAvailable = passes.mNativeUiOverlay.Available(),
            .interactiveGrassAvailable = passes.mInteractiveGrassReady};
}

// Runs at frame start, before the frame is opened. An exception from Run, thrown when the effect
// graph cannot be used, passes through to the caller.
void GfxRenderingAPIVulkan::PrepareFrameSettings() {
    RendererFrameSettingsPorts ports(mPasses->mTemporalAa, mPasses->mDirectionalShadows, mPasses->mBrixelizerGi,
                                     mPasses->mBrixelizerScene, mPicaDraw->mPicaShaderPipelineCache,
                                     VulkanPicaTargetCalls::Targets(*mPicaTargets), *mPreparation,
                                     mPicaPipelines->mNriPicaPipelineBridge, mPasses->mSceneComposite,
                                     mDisplayPath->mNriPicaScanout);
    // The device facts are gathered anew on each call, so a change in whether the overlay or the
    // grass pass is available reaches the next frame's features.
    mFrameSettings->Run(ports, VulkanFrameSteps::FrameSettingsDeviceFacts(*mAdapter, *mPasses));
}

}  // namespace Fast
