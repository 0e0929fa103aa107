// The grass pass's frame preparation up to the placement records: the gates and their statuses, the
// interaction step, the placement gathering and resolution, surface lighting, the active list and
// static set, and the motion history. Every exit publishes one telemetry snapshot.

#include <vulkan/vulkan.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/records/pica_resolved_draw_stream_view.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/grass/grass_frame_gathering.h"
#include "fast/tavro/grass/grass_frame_preparation.h"
#include "fast/tavro/grass/grass_interaction_bridge.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_twin_rules.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/tavro/grass/visual_clock.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "fast/tavro/settings/toon_surface_parameters.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"

namespace Fast::Tavro {
namespace {

// The environment is read once, at the first call, so later changes have no effect. Being set is
// enough: even an empty value or 0 turns diagnostics on.
bool GrassDiagnostics() {
    static const bool on = std::getenv("TAVRO_GRASS_DIAGNOSTICS") != nullptr;
    return on;
}

// Uses the steady clock, so a change of the system time cannot distort the result. Fractions of a
// millisecond are kept.
double PrepareMillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Passes the gates first, then steps the interaction, gathers and resolves placements, lights
// their surfaces, refreshes the static set if needed and hands over to FinishPrepare. Returns true
// only for the status Drawing; missing data and standard exceptions end in a status and false, so
// the caller can go on without grass.
bool InteractiveGrassPass::Prepare(VkCommandBuffer_T* commandBuffer, std::uint32_t width, std::uint32_t height,
                                   const Renderer3ds::PicaPerspectiveCameraState& camera,
                                   const InteractiveGrassSettings& settings, const ToonSurfaceParameters& toon,
                                   Renderer3ds::PicaResolvedDrawStreamView drawStream,
                                   std::uint64_t frameIndex, std::uint64_t targetKey, std::uint32_t targetSubKey,
                                   std::uint32_t frameSlot, const EffectGeometryProviderPlan& plan,
                                   const NriDirectionalShadowHistorySnapshot& shadowHistory,
                                   const std::array<float, 2>& jitterPixels, bool applyJitter, bool trackMotion,
                                   TavroVulkanGpuProfiler* profiler) {
    Impl& impl = *impl_;
    GrassStageTimer prepareTimer(GrassStage::Prepare);
    // Reset before the first gate, so a frame that leaves early cannot show or count the blades of
    // the one before.
    impl.prepared = false;
    impl.frameInstanceBuffer = VK_NULL_HANDLE;
    impl.lastBladeCount = 0;
    impl.lastBladeCountPending = false;
    impl.lastMotionBladeCount = 0;
    Renderer3ds::SlowStepTrace trace("grass_prepare");

    GrassSceneBridge& bridge = GrassSceneBridge::Instance();
    GrassRenderTelemetrySnapshot telemetry;
    telemetry.frame = frameIndex;
    telemetry.meshes = bridge.Size();
    telemetry.textures = bridge.AvailableTextures().size();
    telemetry.rules = settings.Sources.size();
    // The builder's counters keep growing, so this reading is subtracted at publication. With 120
    // hits now and 125 then, the frame reports 5. Work finished by the builder's threads during
    // this call is counted too.
    const GrassAsyncPlacementStats baseline = impl.placementCache.builder.Stats();
    const auto start = std::chrono::steady_clock::now();

    // Captures by reference, so it sends whatever the telemetry holds at the moment of the exit.
    // It gives back the drew argument, which lets each exit publish and return in one statement.
    const auto publish = [&](GrassRenderStatus status, bool drew) {
        const GrassAsyncPlacementStats now = impl.placementCache.builder.Stats();
        const std::uint64_t hits = now.readyHits - baseline.readyHits;
        const std::uint64_t misses = now.misses - baseline.misses;
        telemetry.world_cache_hits = hits;
        telemetry.world_cache_misses = misses;
        telemetry.async_builds = {now.builds - baseline.builds, now.failures - baseline.failures};
        telemetry.async_build_ms = now.buildMilliseconds - baseline.buildMilliseconds;
        // The entry and pending counts are present levels, not running totals, so no baseline is
        // subtracted.
        telemetry.world_cache_size = now.entryCount;
        telemetry.pending = now.pendingCount;
        telemetry.cpu_ms = PrepareMillisecondsSince(start);
        telemetry.status = status;
        telemetry.drew = drew ? 1 : 0;
        // The stage profile is added to rather than overwritten, so several Prepare calls that
        // share a profile frame sum up.
        if (GrassStageProfileEnabled()) {
            GrassStageFrame& frame = CurrentGrassStageFrame();
            frame.placement_hit += hits;
            frame.placement_miss += misses;
            frame.disk_hit += now.diskHits - baseline.diskHits;
            frame.disk_miss += now.diskMisses - baseline.diskMisses;
            frame.disk_reject += now.diskRejected - baseline.diskRejected;
            frame.disk_write += now.diskStores - baseline.diskStores;
            frame.worker_ms += telemetry.async_build_ms;
        }
        GrassRenderTelemetry::Instance().Publish(telemetry);
        return drew;
    };

    try {
        // All parts of the contract must hold: a valid plan at stage 6 that both produces and
        // exports the geometry. The exit comes before the pipelines, the clock or the field are
        // touched.
        if (!plan.Valid() || static_cast<std::uint8_t>(plan.Stage()) != 6 || !plan.ProducesExtensionGeometry() ||
            !plan.ExportsExtensionGeometry()) {
            return publish(GrassRenderStatus::GeometryProviderContractUnavailable, false);
        }
        // Tested before EnsurePipelines, so nothing is compiled for grass as long as it stays off.
        if (settings.Quality == GrassQuality::Off) {
            // Blades bent before grass went off have recovered by the time it is on again; the field
            // is not stepped while off, so it would show the old trail.
            if (impl.interactionField.Initialised()) impl.interactionField.Reset();
            return publish(GrassRenderStatus::Disabled, false);
        }
        // EnsurePipelines vouches only for the first pipeline, so the second is tested as well. A
        // task that still exists means the work goes on; without one, the attempt failed or was
        // never possible.
        if (!impl.EnsurePipelines(frameIndex) || impl.pipelines[1] == VK_NULL_HANDLE) {
            // Skipped, not waited for, while the preparation workers make the pipelines.
            return publish(impl.pipelineTask != nullptr ? GrassRenderStatus::PipelinesPreparing
                                                        : GrassRenderStatus::PipelineUnavailable,
                           false);
        }
        // This and the next two gates come after EnsurePipelines on purpose of order: the making
        // of the pipelines starts even while the camera, the rules or the blade budget are
        // missing.
        if (!camera.has_camera) return publish(GrassRenderStatus::CameraUnavailable, false);
        if (settings.Sources.empty()) return publish(GrassRenderStatus::NoTextureRules, false);
        if (settings.Budget.MaxInstancesPerRoom == 0) return publish(GrassRenderStatus::ZeroBladeBudget, false);

        // Only a first answer. The flag is lowered below if a placement lacks its shadow grid, and
        // a forced value replaces it before the static set is built.
        bool shadowFlag = GrassFrameShadowFlag(settings.Appearance.ReceiveLighting,
                                               plan.Requires(EffectResource::PublishedDirectionalShadowMap),
                                               GrassShadowHistoryFactsOf(shadowHistory), frameIndex);

        const std::vector<GrassInteractor> actors = GrassInteractionBridge::Instance().LatestActors();
        const GrassFrameTime time = StepGrassFrameClock(VisualClock::Instance().Snapshot(), frameIndex, impl.clock);
        {
            GrassStageTimer timer(GrassStage::Interaction);
            // Stepped once per call that passes the gates, before any blade is bent, so this
            // frame's blades see the actors' latest effect.
            impl.interactionField.UpdateActors(time.step, settings, actors);
        }

        // A reference to lists kept in the pass between frames, not a copy, so what is gathered
        // here changes the pass's own state.
        GrassGatherLists& lists = impl.frameLists;
        const std::size_t rules = settings.Sources.size();
        // The batches stay: a selection hit reuses them. Until `prepared` is set nothing draws them.
        impl.drawBatches.reserve(4 * rules);
        // Emptied now and filled again after the placements are attached, one record for each
        // prepared placement.
        impl.environmentRecords.clear();
        impl.environmentRecords.reserve(rules);
        lists.prepared.reserve(2 * rules);

        GrassGatherInputs inputs;
        // The inputs point at the caller's settings and toon parameters, so they must not be kept
        // beyond this call.
        inputs.frame.settings = &settings;
        inputs.frame.toon = &toon;
        inputs.frame.view = BuildGrassViewBasis(camera.eye, camera.target);
        inputs.frame.visualTime = static_cast<float>(time.time);
        inputs.cameraPositionToClip = camera.world_to_clip;
        inputs.cameraEye = camera.eye;
        inputs.clipJitter = GrassClipJitter(jitterPixels, width, height, applyJitter);
        inputs.scope = {frameIndex, targetKey, targetSubKey};
        inputs.shadowFlag = shadowFlag;
        {
            GrassStageTimer timer(GrassStage::Requests);
            const std::vector<GrassPlacementRule> frameRules = GrassFrameRules(settings, GrassTwinRules::Instance());
            // Fills the requests, the lighting list, the prepared placements and the counts in one
            // pass over the scene. Later steps match the requests and their results by index, so
            // the request list must not be reordered in between.
            GatherGrassPlacements(inputs, frameRules, GrassTextureSourceCache::Instance(), bridge, lists);
            // What the surfaces of this frame build from stays until the next grass frame: a rebuild may
            // need it at any time, and an evicted texture comes back only when the title uploads it again.
            impl.frameSourceKeys.clear();
            for (const GrassAsyncPlacementRequest& request : lists.requests) {
                impl.frameSourceKeys.push_back(request.maskTexture);
                impl.frameSourceKeys.push_back(request.colorTexture);
            }
            // The new pin is made before the old one is replaced, so a texture needed by both
            // frames is held without a gap.
            impl.frameSources = GrassTextureSourceCache::Instance().Pin(impl.frameSourceKeys);
            trace.Mark("before_placements");
        }
        telemetry.masks = lists.counts.masks;
        telemetry.matches = lists.counts.matches;
        telemetry.scoped = lists.counts.scoped;
        const auto gathered = std::chrono::steady_clock::now();

        std::vector<GrassAsyncPlacementResult> results;
        {
            GrassStageTimer timer(GrassStage::Placement);
            // A result need not carry a placement yet: builds may have just been queued or still
            // be pending. The steps below therefore test each result before using it.
            results = impl.placementCache.Resolve(lists.requests);
        }

        {
            GrassStageTimer timer(GrassStage::Lighting);
            if (profiler != nullptr) profiler->BeginScope(frameSlot, GpuProfileScope::GrassLighting, commandBuffer);
            trace.Mark("placements");
            // One non-empty placement without a shadow grid turns shadows off for the whole frame,
            // because the flag picks a single lighting pass and a single static set for all
            // surfaces. Placements without anchors are ignored, as they draw nothing.
            for (const GrassAsyncPlacementResult& result : results) {
                if (result.placement && !result.placement->anchors.empty() &&
                    !GrassPlacementHasShadowGrid(*result.placement)) {
                    shadowFlag = false;
                }
            }
            // There is one pass for each flag value, and each is started when a frame first needs
            // it. A change of the flag can therefore cost an initialisation in the middle of a
            // run.
            Renderer3ds::PicaSurfaceLightingPass& lighting = impl.surfaceLighting[shadowFlag ? 1 : 0];
            // Runs judged by frame number make the surfaces' pipelines here, so the frames stay countable.
            lighting.SetPreparationQueue(impl.fixedPreparationFrames == 0 ? impl.preparationQueue : nullptr);
            // A sampler is taken as the sign that this pass has been initialised already;
            // otherwise it is done now, which requires a compiler.
            bool ready = lighting.Sampler() != nullptr ||
                         (impl.compiler != nullptr &&
                          lighting.Initialize(impl.physicalDevice, impl.device, *impl.compiler, shadowFlag,
                                              impl.pipelineCache));
            const std::array<float, 3> shadowDirection = shadowHistory.state.lightDirection;
            ready = ready && lighting.Prepare(commandBuffer, frameSlot, frameIndex, drawStream, lists.lighting,
                                              shadowDirection);
            // Ended before the result is tested, so the early exit below does not leave the
            // profiler scope open in the command buffer.
            if (profiler != nullptr) profiler->EndScope(frameSlot, GpuProfileScope::GrassLighting, commandBuffer);
            if (!ready) return publish(GrassRenderStatus::PipelineUnavailable, false);
            trace.Mark("surface_lighting");
            const std::size_t available = ApplyGrassSurfaceLighting(lists.prepared, lists.lighting,
                                                                    settings.Appearance.ReceiveLighting, shadowFlag);
            // Limits the output to frames whose number divides by 30, such as 0, 30 and 60.
            if (GrassDiagnostics() && frameIndex % 30 == 0) {
                std::fprintf(stderr, "Grass native surface lighting: frame=%llu available=%zu requested=%zu\n",
                             static_cast<unsigned long long>(frameIndex), available, lists.prepared.size());
            }
            // Covers the resolution of the placements and the surface lighting together, as the
            // clock was read just after gathering.
            telemetry.placement_ms += PrepareMillisecondsSince(gathered);
        }

        // Result i answers request i. Testing both sizes keeps the loop in bounds should the lists
        // differ in length.
        for (std::size_t i = 0; i < results.size() && i < lists.requests.size(); ++i) {
            // A build this call queued is a placement that was not in memory.
            if (results[i].queued) {
                // The keys below are overwritten by each miss, so after misses at requests 2 and 5
                // the telemetry names request 5.
                ++telemetry.cache_misses;
                telemetry.miss_geometry = lists.requests[i].key.geometry;
                telemetry.miss_content = lists.requests[i].sourceVersion;
            } else if (results[i].state == GrassAsyncPlacementResult::Ready) {
                // A build queued by an earlier call and not finished yet counts neither as a hit
                // nor as a miss.
                ++telemetry.cache_hits;
            }
        }
        // Surfaces whose lighting pipeline the workers still make are left out; the others draw.
        const GrassAttachCounts attached = AttachGrassPlacements(results, lists.prepared, lists.lighting);
        telemetry.placements = attached.placements;
        telemetry.anchors = attached.anchors;
        telemetry.clusters = attached.clusters;
        telemetry.prepared_draw_clusters = static_cast<std::uint32_t>(attached.midrangeClusters);
        telemetry.large_draw_clusters = static_cast<std::uint32_t>(attached.largeMidrangeClusters);
        telemetry.maximum_cluster_members = attached.largestMidrangeCluster;
        telemetry.capacity_limited_ranges = static_cast<std::uint32_t>(attached.capacityLimitedRanges);
        // Passed on because the status of an empty frame is worked out from these counts just
        // below.
        lists.counts.anchors = attached.anchors;
        // Tells apart the reasons for an empty frame. Surfaces waiting for a lighting pipeline
        // come first, since their placements exist; after that the status depends on the gathered
        // counts and on whether builds are still pending.
        if (lists.prepared.empty()) {
            if (attached.awaitingLighting != 0) return publish(GrassRenderStatus::PipelinesPreparing, false);
            const bool pending = impl.placementCache.builder.Stats().pendingCount != 0;
            return publish(static_cast<GrassRenderStatus>(GrassUnplacedStatus(lists.counts, pending)), false);
        }

        if (impl.forcedShadowFlag) shadowFlag = *impl.forcedShadowFlag;
        std::uint64_t anchorCount = 0;
        std::vector<GrassActivePlacement> active;
        try {
            if (!impl.syntheticAnchorCounts.empty()) GrassRootOffsets(impl.syntheticAnchorCounts, anchorCount);
            active = BuildGrassActiveList(lists.prepared, anchorCount);
        } catch (...) {
            impl.activePlacements.clear();  // the next frame rebuilds
            // Goes on to the handler at the end, which publishes the error.
            throw;
        }
        // The static set is kept as long as the same placements are active. The shadow flag is
        // part of the comparison because the rebuild takes it as an input, so a set built for the
        // other value would not fit.
        if (!SameGrassActiveList(active, impl.activePlacements) || shadowFlag != impl.activeShadowFlag) {
            const auto rebuildStart = std::chrono::steady_clock::now();
            // Stored before the rebuild, which is why the handler below has to clear it: otherwise
            // the next frame would find an equal list and keep a set that was never built.
            impl.activePlacements = std::move(active);
            impl.activeShadowFlag = shadowFlag;
            Impl::StaticSet& set = impl.staticSet;
            try {
                RebuildGrassStaticSet(lists.prepared, shadowFlag, anchorCount,
                                      {set.placements, set.rootOffsets, set.anchors, set.anchorCount,
                                       set.shadowGridPoints, set.shadowGridReferences, set.shadowSurfaces});
            } catch (...) {
                // The set is empty now; forgetting the list makes the next frame rebuild it.
                impl.activePlacements.clear();
                throw;
            }
            // Skips zero when the counter wraps, so a rebuilt set never carries generation 0.
            if (++impl.staticGeneration == 0) impl.staticGeneration = 1;
            if (GrassDiagnostics()) {
                std::fprintf(stderr, "[grass-entry] frame=%llu static_rebuild_ms=%.3f sources=%zu anchors=%zu shadow_points=%zu\n",
                             static_cast<unsigned long long>(frameIndex), PrepareMillisecondsSince(rebuildStart),
                             impl.activePlacements.size(), static_cast<std::size_t>(set.anchorCount),
                             set.shadowGridPoints.size());
            }
        }

        // Keeps the environment records in the same order as the prepared placements, as the
        // motion history update takes both lists together.
        for (const GrassPreparedPlacement& prepared : lists.prepared) impl.environmentRecords.push_back(prepared.environment);
        UpdateGrassMotionHistory(impl.motionHistory, lists.prepared, impl.environmentRecords, frameIndex, targetKey,
                                 targetSubKey, static_cast<float>(time.time), trackMotion);

        // Holds pointers to this call's arguments and locals, so it is valid only until Prepare
        // returns and FinishPrepare must not store it.
        Impl::FinishInput finish;
        finish.commandBuffer = commandBuffer;
        finish.settings = &settings;
        finish.frameIndex = frameIndex;
        finish.frameSlot = frameSlot;
        finish.prepared = lists.prepared;
        finish.actors = actors;
        finish.trackMotion = trackMotion;
        finish.shadowFlag = shadowFlag;
        finish.diagnostics = GrassDiagnostics();
        // Uses the same flag as the static set, so the lighting and the shadow data handed over
        // agree.
        finish.lighting = &impl.surfaceLighting[shadowFlag ? 1 : 0];
        finish.drawStream = &drawStream;
        finish.targetKey = targetKey;
        finish.targetSubKey = targetSubKey;
        finish.plan = &plan;
        finish.shadowHistory = &shadowHistory;
        finish.profiler = profiler;
        // Takes the telemetry along as well, so what it adds there is part of the snapshot
        // published below.
        GrassRenderStatus status = impl.FinishPrepare(finish, telemetry);
        // Nothing drew, but a surface still waiting for its lighting may be in view.
        if (status == GrassRenderStatus::AnchorsOutsideVisibilityLimits && attached.awaitingLighting != 0) {
            status = GrassRenderStatus::PipelinesPreparing;
        }
        return publish(status, status == GrassRenderStatus::Drawing);
    } catch (const std::exception& error) {
        // An exception may have come in the middle of an update, so the next frame selects afresh
        // instead of reusing cached results. The pipelines and the static set are not released,
        // which lets a passing error cost one frame only.
        impl.selectionCache.Clear();
        impl.candidateCache.clear();
        impl.unavailableReason = error.what();
        return publish(GrassRenderStatus::RendererError, false);
    }
}

}  // namespace Fast::Tavro
