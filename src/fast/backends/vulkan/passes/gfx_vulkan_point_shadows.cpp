/*
 * Runs the point-light shadow pass for one target at one composition anchor. The anchor becomes a
 * schedule boundary, and only an authorized boundary not yet handled for this target goes on to
 * publish the scene view, end the open passes and fill a descriptor from the frame's settings. The
 * return value is the shadow pass's own result, or false when an earlier step turns the request
 * away, so false alone does not tell a skip from a failed execution.
 */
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
#include "fast/tavro/shadows/nri_point_shadow_execute_desc.h"

namespace Fast {

bool GfxRenderingAPIVulkan::TryRenderPointShadowMaps(NativePicaRenderTarget& target,
                                                     const Tavro::GraphicsSettings& settings,
                                                     const Renderer3ds::PicaCompositionStageAnchor& anchor) {
    Renderer3ds::SlowStepTrace trace("point_shadows");
    const SlowStepTotalMark total(trace);

    const Renderer::ExtensionScheduleBoundary boundary =
        Renderer3ds::BuildPicaExtensionScheduleBoundary(*mPicaCompositionSchedule, anchor);
    const Renderer::ExtensionScheduleResolution invocation = mFrameSettings->pointShadowSchedule.Resolve(boundary);
    if (invocation.status != Renderer::ExtensionScheduleStatus::Authorized || !invocation.authorization.Valid()) {
        return false;
    }
    // The pair goes in before the view is checked, so an attempt that stops at the inactive view
    // below still uses it up. A later call with the same sequence and target finds the duplicate
    // and returns false.
    if (!mPicaScene->mPointShadowsScheduled.emplace(boundary.sequence_id, target.key).second) return false;

    Tavro::NativeSceneView& view = mDisplayPath->mNativeSceneView;
    view.Publish(mFrame->mFrameCounter, mPicaScene->mSceneFrames[0], SamplePerspective(&target));
    if (!view.Active()) return false;

    // An open overlay pass is a legacy render pass too: both end before the shadow pass records.
    EndNativePicaAndLegacyPasses();
    const std::uint32_t slot = mFrame->Slot();
    VkCommandBuffer commandBuffer = mFrame->CommandBuffer();
    mGpuProfiler->Mark(slot, "point_shadows", commandBuffer);

    const Tavro::PointShadowSettings& points = settings.Effects.PointShadows;
    Tavro::NriPointShadowExecuteDesc desc;
    desc.frameSlot = slot;
    desc.frameId = mFrame->mFrameCounter;
    desc.targetIdentity = target.key.render_target_namespace;
    desc.targetId = target.key.color_physical_address;
    desc.authorization = invocation.authorization;
    desc.surface = boundary.surface;
    desc.mode = static_cast<std::uint8_t>(points.Mode);
    desc.resolution = points.Resolution;
    desc.maxLights = points.MaxLights;
    desc.range = points.Range;
    desc.strength = points.Strength;
    desc.environment = mFrameSettings->environment;
    Tavro::NriDirectionalShadowPass& pass = mPasses->mDirectionalShadows;
    const bool rendered = pass.ExecutePointMaps(desc, view, mFrameSettings->pointShadowBarriers);
    // Telemetry is read straight after the execution it describes and is recorded even when that
    // returned false. The early returns above record nothing, so diagnostics count attempts that
    // reached the pass.
    const Tavro::NriPointShadowTelemetry& telemetry = pass.LastPointTelemetry();
    mDiagnostics->RecordNriPointShadowMap(rendered, telemetry.candidateLights, telemetry.validSlots,
                                          telemetry.renderedSlots, telemetry.casterDraws, telemetry.alphaCasterDraws);
    return rendered;
}

}  // namespace Fast
