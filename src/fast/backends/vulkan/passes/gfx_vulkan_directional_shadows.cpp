#include <string>

#include <vulkan/vulkan.h>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/gfx_vulkan_trace_total.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/pica/pica_extension_schedule.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/shadows/directional_shadow_light_text.h"
#include "fast/tavro/shadows/nri_directional_shadow_execute_desc.h"

namespace Fast {

bool GfxRenderingAPIVulkan::TryRenderDirectionalShadowMap(NativePicaRenderTarget& target,
                                                          const Tavro::GraphicsSettings& settings,
                                                          const Renderer3ds::PicaCompositionStageAnchor& anchor) {
    Renderer3ds::SlowStepTrace trace("directional_shadows");
    const SlowStepTotalMark total(trace);

    const Renderer::ExtensionScheduleBoundary boundary =
        Renderer3ds::BuildPicaExtensionScheduleBoundary(*mPicaCompositionSchedule, anchor);
    const Renderer::ExtensionScheduleResolution invocation = mFrameSettings->directionalShadowSchedule.Resolve(boundary);
    if (invocation.status != Renderer::ExtensionScheduleStatus::Authorized || !invocation.authorization.Valid()) {
        mDiagnostics->RecordNriDirectionalShadowSchedule(false, false, boundary.target_end);
        return false;
    }
    if (!mPicaScene->mDirectionalShadowsScheduled.emplace(boundary.sequence_id, target.key).second) {
        mDiagnostics->RecordNriDirectionalShadowSchedule(true, true, boundary.target_end);
        return false;
    }
    mDiagnostics->RecordNriDirectionalShadowSchedule(true, false, boundary.target_end);

    const auto camera = SamplePerspective(&target);
    mDisplayPath->mNativeSceneView.Publish(mFrame->mFrameCounter, mPicaScene->mSceneFrames[0], camera);
    Tavro::NativeSceneView& sequenceView = mPicaScene->mSequenceSceneView;
    sequenceView.Publish(mFrame->mFrameCounter, mPicaScene->mSceneFrames[1], camera);
    mDiagnostics->RecordNriDirectionalShadowPreparedMap(boundary.stage == Renderer::ExtensionStage::PreLighting);

    // An open overlay pass is a legacy render pass too: both end before the shadow pass records.
    EndNativePicaAndLegacyPasses();
    const std::uint32_t slot = mFrame->Slot();
    VkCommandBuffer commandBuffer = mFrame->CommandBuffer();
    mGpuProfiler->Mark(slot, "directional_shadows", commandBuffer);

    Tavro::NriDirectionalShadowPass& pass = mPasses->mDirectionalShadows;
    bool result = false;
    if (sequenceView.Active()) {
        const Renderer3ds::PicaEnvironmentLighting& environment = mFrameSettings->environment;
        Tavro::NriDirectionalShadowExecuteDesc desc;
        desc.frameSlot = slot;
        desc.frameId = mFrame->mFrameCounter;
        desc.surfaceNamespace = target.key.render_target_namespace;
        desc.surfaceValue = target.key.color_physical_address;
        desc.authorization = invocation.authorization;
        desc.surface = boundary.surface;
        desc.settings = settings.Effects.DirectionalShadows;
        Tavro::FillDirectionalShadowEnvironment(desc, environment);
        const bool depth = target.depth.image != VK_NULL_HANDLE;
        desc.sceneDepthWidth = depth ? target.width : 0;
        desc.sceneDepthHeight = depth ? target.height : 0;
        // The contact rays' noise follows the jitter sequence while it runs.
        desc.temporalSampleIndex = mFrameSettings->features.temporalAa ? mFrameSettings->jitterSequenceFrame : 0;
        desc.profileMark = [this, slot](const char* name) {
            mGpuProfiler->Mark(slot, name, mFrame->CommandBuffer(slot));
        };
        result = pass.ExecuteMap(desc, sequenceView, mFrameSettings->directionalShadowBarriers);
        desc.profileMark = nullptr;
        if (settings.Effects.DirectionalShadows.ContactShadows.Enabled) {
            mGpuProfiler->Mark(slot, "directional_shadows", commandBuffer);
        }
        const Tavro::EffectPassBarrierExecution& barriers = pass.LastShadowMapBarrierExecution();
        mDiagnostics->RecordEffectGraphInternalImageTransitions(
            barriers.PlannedGraphTransitionCount(), barriers.EmittedGraphTransitionCount(),
            barriers.PlannedPrivateTransitionCount(), barriers.EmittedPrivateTransitionCount());
        mDiagnostics->RecordNriDirectionalShadowGraphTransitions(barriers.PlannedGraphTransitionCount(),
                                                                 barriers.EmittedGraphTransitionCount());
    }

    const Tavro::PicaSceneFrameStats stats = mPicaScene->mSceneFrames[1].Stats();
    using Counter = Tavro::PicaSceneFrameCounter;
    const std::uint32_t casters = stats.counters[static_cast<std::size_t>(Counter::CasterDraws)];
    mDiagnostics->RecordNriDirectionalShadowAttempt(
        casters, stats.counters[static_cast<std::size_t>(Counter::CasterDrawsWithCompleteLighting)],
        pass.LastExecutionStage());
    // The settings page says when the light hides every shadow under its caster, or nothing casts one.
    // The casters are the frame's, not the draws the map issued: a map whose pages are kept issues none.
    std::string lightText = Tavro::DescribeDirectionalShadowLight(result, casters,
                                                                   !pass.LastExecutionUsedNativeLight(),
                                                                   pass.LastLightTelemetry().direction);
    if (mDisplayPath->mLastDirectionalShadowLight != lightText) {
        mDisplayPath->mLastDirectionalShadowLight = lightText;
        Tavro::GraphicsSettingsRuntime::Instance().PublishDirectionalShadowLight(std::move(lightText));
    }
    if (result) {
        const Tavro::DirectionalShadowLightTelemetry& light = pass.LastLightTelemetry();
        const Tavro::DirectionalShadowKeyframeTelemetry& keyframe = pass.LastKeyframeTelemetry();
        mDiagnostics->RecordNriVirtualShadowPages(light.pages, light.pageUpdates, light.atlasBytes);
        mDiagnostics->RecordNriVirtualShadowKeyframes(
            keyframe.displayedLayouts, keyframe.weight, keyframe.constructionPages, keyframe.constructionBudget,
            keyframe.cut, keyframe.rotation, keyframe.direction.data(), keyframe.lagDegrees,
            keyframe.unboundedConstruction);
        mDiagnostics->RecordNriDirectionalShadowLightSelection(light.candidateCount, light.clusterCount,
                                                               light.geometryWeight, light.direction[0],
                                                               light.direction[1], light.direction[2]);
        mDiagnostics->RecordNriDirectionalShadow(pass.LastCasterCount(), pass.LastExecutionUsedNativeLight(),
                                                 pass.LastAlphaCasterCount());
    }
    return result;
}

}  // namespace Fast
