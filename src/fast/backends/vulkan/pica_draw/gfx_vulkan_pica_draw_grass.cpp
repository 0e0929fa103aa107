// The interactive grass frame hook: at most one grass preparation per target
// and frame, outside any render pass, and the blade draw inside the target's
// native render pass.

#include <spdlog/spdlog.h>
#include <vulkan/vulkan.h>

#include <cstdlib>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_sequence_state.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_smoke_line.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/toon_surface_parameters.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"

namespace Fast {

namespace {

using Outcome = Tavro::EffectGeometryProviderExecutionOutcome;

}  // namespace

// Gives one target its blades and returns whether it has them. The order is: publish the scene,
// ask the plan for permission, claim the target, prepare outside the render pass, draw inside it,
// then record the outcome in the ledger. Each way out records one ledger invocation and marks the
// trace, so an added early return has to do both.
bool GfxRenderingAPIVulkan::TryRenderInteractiveGrass(NativePicaRenderTarget& target,
                                                      const Tavro::GraphicsSettings& settings,
                                                      std::uint8_t invocationKind) {
    Renderer3ds::SlowStepTrace trace("interactive_grass");
    const auto kind = static_cast<Tavro::EffectGeometryProviderInvocationKind>(invocationKind);
    Tavro::EffectGeometryProviderExecutionLedger& ledger = mFrameSettings->grassGeometryLedger;
    const Tavro::EffectGeometryProviderPlan& plan = mFrameSettings->grassGeometryPlan;

    const auto camera = SamplePerspective(&target);
    // The scene publication takes the native scene view as input, so the view is published first.
    // The camera and the table used below are then read from that publication.
    mDisplayPath->mNativeSceneView.Publish(mFrame->mFrameCounter, mPicaScene->mSceneFrames[0], camera);
    mPicaScene->mScenePublication.Publish(mFrame->mFrameCounter, mPicaScene->mSceneFrames[0],
                                          mDisplayPath->mNativeSceneView);
    const Renderer3ds::PicaPerspectiveCameraState* resolved = mPicaScene->mScenePublication.ResolvePerspectiveCamera();

    Tavro::EffectGeometryProviderInvocation invocation;
    invocation.kind = kind;
    invocation.stage = plan.Stage();
    invocation.table = mPicaScene->mScenePublication.View();
    invocation.permitted = mDisplayPath->mSceneGeometryTargets.contains(target.key);
    const Tavro::EffectGeometryProviderDecision decision = plan.ResolveInvocation(invocation);
    // A refused call leaves the target unclaimed, so a later invocation in the frame can still be
    // authorized and do the work. A missing camera skips even an authorized call, because
    // preparation dereferences it.
    if (resolved == nullptr || decision != Tavro::EffectGeometryProviderDecision::Authorized) {
        ledger.RecordInvocation(kind, decision, Outcome::Skipped);
        trace.Mark("total");
        return false;
    }
    // The insert claims the target before any work is done, so a failed attempt is not repeated.
    // If the first call drew blades, a second one reports Reused and returns true; if the first
    // failed, the second reports Skipped and returns false.
    if (!mDisplayPath->mGrassAttemptedTargets.insert(target.key).second) {
        const bool drawn = mDisplayPath->mGrassDrawnTargets.contains(target.key);
        ledger.RecordInvocation(kind, decision, drawn ? Outcome::Reused : Outcome::Skipped);
        trace.Mark("total");
        return drawn;
    }

    const std::uint32_t slot = mFrame->Slot();
    VkCommandBuffer commandBuffer = mFrame->CommandBuffer();
    // Preparation records outside a render pass. The native pass is reopened below only when
    // preparation succeeded, so after a failed one the function returns with it still closed.
    EndNativePicaRenderPass();
    mGpuProfiler->BeginScope(slot, Tavro::GpuProfileScope::Grass, commandBuffer);

    Tavro::InteractiveGrassPass& pass = mPasses->mInteractiveGrass;
    Tavro::NriDirectionalShadowHistorySnapshot history;
    // Without both the lighting setting and the plan's need for the resource, the history stays
    // default-constructed and is handed on in that state.
    if (settings.Grass.Appearance.ReceiveLighting && plan.Requires(Tavro::EffectResource{10})) {
        history = mPasses->mDirectionalShadows.FindLatestHistory(
            target.key.render_target_namespace, target.key.color_physical_address, mFrame->mFrameCounter);
    }
    const Tavro::ToonSurfaceParameters toon = Tavro::BuildToonSurfaceParameters(settings.Effects.Toon);
    const Renderer3ds::PicaResolvedDrawStreamView draws = mPicaScene->mSceneFrames[0].ResolvedDrawStream();
    const std::array<float, 2> jitter = mFrameSettings->jitter;
    const bool jitterActive = jitter[0] != 0.0f || jitter[1] != 0.0f;
    const bool profiling = Tavro::GrassStageProfileEnabled();
    const NativePicaGrassPassCalls* calls = mPicaSequence->mPicaSequenceHooks.grassPass;
    // A hook table, when present, replaces the pass for both preparing and drawing. The pointer is
    // read once, so the two steps cannot be split between the hook and the pass.
    const bool prepared =
        calls != nullptr
            ? calls->prepare(toon, history)
            : pass.Prepare(commandBuffer, target.width, target.height, *resolved, settings.Grass, toon, draws,
                           mFrame->mFrameCounter, target.key.render_target_namespace, target.key.color_physical_address,
                           slot, plan, history, jitter, jitterActive, mFrameSettings->features.temporalHistory,
                           profiling ? mGpuProfiler.get() : nullptr);
    bool drawn = false;
    if (prepared) {
        BeginNativePicaRenderPass(target);
        mGpuProfiler->Mark(slot, "grass_draw", commandBuffer);
        Tavro::GrassStageTimer timer(Tavro::GrassStage::Draw);
        // The blade scope nests inside the grass scope and has to end before it; both of its ends
        // depend on the same profiling flag.
        if (profiling) mGpuProfiler->BeginScope(slot, Tavro::GpuProfileScope::GrassBlades, commandBuffer);
        drawn = calls != nullptr ? calls->drawPrepared()
                                 : pass.DrawPrepared(commandBuffer, target.width, target.height, plan,
                                                     ActivePicaAttachmentRequirements());
        if (profiling) mGpuProfiler->EndScope(slot, Tavro::GpuProfileScope::GrassBlades, commandBuffer);
    }
    mGpuProfiler->EndScope(slot, Tavro::GpuProfileScope::Grass, commandBuffer);
    // The flag accumulates over targets, so one without blades does not erase what an earlier one
    // drew.
    mDisplayPath->mGrassDrawnThisFrame = mDisplayPath->mGrassDrawnThisFrame || drawn;
    if (drawn) {
        mDisplayPath->mGrassDrawnTargets.insert(target.key);
        mDiagnostics->RecordGrassMotion(pass.LastMotionBladeCount());
    }

    const Tavro::GrassRenderTelemetrySnapshot snapshot = Tavro::GrassRenderTelemetry::Instance().Snapshot();
    Outcome outcome = Outcome::Executed;
    if (!drawn) {
        // The condition groups as (prepared or status 13), then chooses. Prepared but not drawn is
        // Failed; not prepared is Skipped unless the telemetry status is 13.
        outcome = prepared || snapshot.status == Tavro::GrassRenderStatus{13} ? Outcome::Failed : Outcome::Skipped;
    }
    ledger.RecordInvocation(kind, decision, outcome);

    // Presence alone enables the line, so a variable set to 0 counts too, unlike the draw trace
    // switches, which want exactly "1".
    if (std::getenv("TAVRO_GRASS_DIAGNOSTICS") != nullptr || std::getenv("TAVRO_GRAPHICS_GRASS_AUTO") != nullptr) {
        // Multiplication binds before the exclusive or: the namespace is mixed first, then the
        // address is folded in. Namespace 0 leaves the plain address.
        const std::uint64_t smokeTarget =
            target.key.render_target_namespace * 0x9E3779B97F4A7C15ull ^ target.key.color_physical_address;
        Tavro::WriteGrassSmokeLine(Tavro::GrassRenderTelemetry::Instance().Snapshot(), resolved->has_camera,
                                   pass.UnavailableReason(), smokeTarget);
    }
    // The GPU route learns its count a frame late; the line waits for a real count.
    if (mDisplayPath->mGrassDrawnThisFrame && !pass.LastBladeCountPending() && Tavro::ClaimGrassBladeLog()) {
        // The claim is tested last, so it is not attempted while nothing was drawn or the count is
        // still pending.
        SPDLOG_INFO("TAVRO Vulkan interactive grass drew {} blades", pass.LastBladeCount());
    }
    trace.Mark("total");
    return drawn;
}

}  // namespace Fast
