// Draw submission: one planned guest draw through every draw stage in order, recorded into the
// frame's command buffer once per scissor rectangle, plainly or through the pipeline bridge. The
// stages live in the gfx_vulkan_pica_draw_* files; this file keeps their order, what each hands to
// the next, where a draw may end early and how it is counted and timed.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/gfx_vulkan_arithmetic.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_geometry.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lookup.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_work.h"
#include "fast/backends/vulkan/gfx_vulkan_trace_total.h"
#include "fast/backends/vulkan_pica/native_pica_viewport.h"
#include "fast/pica/pica_outline_draw_trace.h"
#include "fast/pica_perspective_projection.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_classify.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_scene.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_textures.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_uniforms.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_constants.h"

namespace Fast {
namespace {

// The fragment operation mode of draws that write the target's shadow storage.
constexpr std::uint8_t kShadowFragmentOperationMode = 3;

using Clock = std::chrono::steady_clock;
using Feature = Tavro::PicaShaderInstrumentationFeature;

// Times one stage into a bucket of the draw's record; nothing when the record is off.
class StageTimer {
public:
    // A null record turns the timer off: the clock is not read, and start_ keeps its default
    // value, which Milliseconds() then never looks at.
    explicit StageTimer(TavroVulkanNativePicaCpuTimings* timings) : on_(timings != nullptr) {
        if (on_) start_ = Clock::now();
    }
    // Reading does not stop the timer, so one timer can be read at several points. With the record
    // off it gives 0.0, which lets callers add up stage times without checking first.
    double Milliseconds() const { return on_ ? MillisecondsSince(start_) : 0.0; }

private:
    bool on_;
    Clock::time_point start_{};
};

}  // namespace

// Turns a failure of any stage into false plus a message. The stages mostly report by throwing,
// and what derives from std::exception ends here; any other exception passes on to the caller
// after the trace mark has been set. The error pointer may be null, in which case the message is
// dropped and just the false remains.
bool GfxRenderingAPIVulkan::SubmitPicaDraw(const Renderer3ds::PicaDrawView& view, std::string* error) {
    Renderer3ds::SlowStepTrace trace("pica_draw");
    // Marked on every way out, a foreign exception included.
    const SlowStepTotalMark total(trace);
    // Declared ahead of the work record, which keeps a raw pointer into it, so the timings outlive
    // that pointer. An empty optional becomes a null pointer below, and that null is what switches
    // timing off in the stages.
    std::optional<TavroVulkanNativePicaCpuTimings> timings;
    if (mDiagnostics->Enabled()) timings.emplace();
    NativePicaDrawWork work;
    work.timings = timings ? &*timings : nullptr;
    try {
        return VulkanPicaDrawSteps::RunNativePicaDraw(*this, view, work, error);
    } catch (const std::exception& failure) {
        if (error != nullptr) *error = failure.what();
        return false;
    }
}

// Runs the stages in a fixed order, each leaving its outcome in the work record for later ones. A
// texture that cannot be made is the one failure returned as false; other failures travel as
// exceptions to SubmitPicaDraw. True means the draw was handled, which includes a projected shadow
// that was passed over without being drawn.
bool VulkanPicaDrawSteps::RunNativePicaDraw(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                            NativePicaDrawWork& work, std::string* error) {
    TavroVulkanNativePicaCpuTimings* const timings = work.timings;
    const StageTimer callTimer(timings);
    // Started at entry rather than at step 6, so texture_ms covers everything up to and including
    // the relief unit: entry checks, schedule, classification and surface lighting as well as the
    // textures.
    const StageTimer textureTimer(timings);

    // 1. Entry checks.
    CheckNativePicaDrawEntry(view, r.mFrame->mFrameActive, r.mShaderStores->mAotShaderPack.Loaded(),
                             r.mShaderStores->mAotShaderPack.DescriptorSchemaVersion());
    // The draw may sample any other target: what their fills hold clears first.
    r.FlushHeldNativePicaClearsBeside(view);

    // 2. The draw's entry of the composition schedule.
    if (r.mPicaCompositionSchedule->Valid()) {
        std::string message;
        const bool consumed = r.mPicaCompositionSchedule->ConsumeDraw(PicaCompositionDrawReferenceOf(view), &message);
        // Recorded before the throw, so that a mismatch is counted as well as a match.
        r.mDiagnostics->RecordPicaCompositionScheduleDraw(consumed);
        if (!consumed) throw std::runtime_error(message);
    }

    // 3. Purpose, and the projected shadows the renderer draws itself.
    const bool flush = r.mPicaCompositionSchedule->Purpose() == Renderer3ds::PicaCompositionSchedule::kDependencyFlush;
    // Kept in the work record, not in a local, because RecordNativePicaDrawCommands reads it again
    // once the stages here are done.
    work.classification = VulkanPicaDrawStages::ClassifyNativePicaDraw(r, view);
    const PicaDrawClassification& classification = work.classification;
    if (!flush && classification.projectedShadowSkip) {
        if (r.mPicaDraw->mSurfaceCalibrationTrace.capturing) {
            // The two adjacent literals join into one key, so skipped shadows gather in a single
            // class, with their vertex counts summed in elements.
            auto& entry = r.mPicaDraw->mSurfaceCalibrationTrace.classes
                              ["domain=scene replay=presentation path=skipped admitted=0 "
                               "reason=native-projected-shadow"];
            ++entry.draws;
            entry.elements += view.vertex_count;
            ++r.mPicaDraw->mNativePicaDrawCounters.projectedShadowSkips;
        }
        // The guest draw is left out, but its place in the frame still matters: passes anchored
        // before this draw have to run, and they need the target. The two times are required by
        // the call and then dropped, since a skipped draw returns before any timings are recorded.
        NativePicaRenderTarget& target = r.GetOrCreateNativePicaRenderTarget(view, 0, 0);
        double shadowMs = 0.0;
        double grassMs = 0.0;
        r.ExecuteNativePicaBeforeDrawAnchors(target, view, shadowMs, grassMs);
        return true;
    }

    // 4. Classification: reflection profile, water surface, point shadows.
    work.reflection = ResolveNativePicaReflectionProfile(r, view, classification);
    // A draw that is no water candidate leaves work.water as constructed. Later stages read it
    // either way, so the default has to mean that no water was found.
    if (classification.waterCandidate) work.water = r.ResolveNativePicaWaterSurface(view);
    // May come back empty; the lighting stage then receives a null pointer in place of an
    // assignment, so it must accept one.
    work.pointShadows = VulkanPicaDrawStages::NativePicaPointShadowAssignment(r, view, classification);

    // 5. Surface lighting.
    work.lighting = VulkanPicaDrawStages::BuildNativePicaSurfaceLighting(
        r, view, classification, work.water, work.pointShadows ? &*work.pointShadows : nullptr);

    // 6. Textures, lookup table and material; a texture the service cannot make ends the draw with
    // the service's message.
    if (!VulkanPicaDrawStages::ResolveNativePicaDrawTextures(r, view, work.textures, error)) return false;
    // Needs to know whether a lighting block was built, so it runs after step 5 and before the
    // block may be dropped just below.
    ResolveNativePicaDrawMaterial(r, view, work.lighting.block.has_value(), view.fragment_features.ExcludedUnit(),
                                  work.textures);
    // The decision waits for the material, because a bound material counts in it along with the
    // setting. Dropping the block here, ahead of the shader inputs, keeps the two in agreement:
    // surface_lighting_built is false whenever the block has gone.
    if (!NativePicaKeepsSurfaceLighting(r.mFrameSettings->settings.Effects.SurfaceLighting,
                                        work.textures.material.Bound())) {
        work.lighting.block.reset();
    }

    // 7. Relief unit, then the shader texts.
    const PicaAoReliefResult relief = VulkanPicaDrawStages::ResolveNativePicaAoRelief(r, view, classification);
    if (timings != nullptr) timings->texture_ms = textureTimer.Milliseconds();
    const StageTimer variantTimer(timings);
    // Gathers what the earlier stages found into the inputs that select the shader variant. They
    // have to be final before ResolveNativePicaDrawShaders, and the same set is reused in step 8
    // to prepare the held program.
    NativePicaShaderDrawInputs inputs;
    inputs.dependency_flush = flush;
    inputs.native_fidelity = r.mFrameSettings->features.nativeFidelity;
    inputs.temporal_effects = r.mFrameSettings->features.temporalHistory;
    inputs.perspective = classification.perspective;
    inputs.directional_shadow_receiver = classification.directionalShadowReceiver;
    inputs.surface_lighting_built = work.lighting.block.has_value();
    inputs.point_shadow_lighting = classification.pointShadowLighting;
    inputs.water_matched = work.water.matchedBody.has_value();
    inputs.water_catalogued = work.water.catalogued;
    inputs.unlit_per_pixel = classification.unlitPerPixel;
    inputs.isolated = classification.isolated;
    // The stamp is a frame number rather than a flag, so it names the frame in which a scene draw
    // was last seen.
    if (classification.scene) r.mDisplayPath->mSceneDrawFrameSerial = r.mFrame->mFrameCounter;
    // Both tests are needed: the resolution is dereferenced inside, and a resolution without a
    // match must not give the shader reflection values.
    if (work.reflection.matched && work.reflection.resolution) {
        inputs.reflection = Tavro::PicaReflectionMaterialValues{work.reflection.resolution->reflectivity,
                                                                work.reflection.resolution->roughness};
        // A reflective surface in view: the display graph runs its reflection passes this frame.
        if (classification.scene) r.mDisplayPath->mReflectionMaterialFrameSerial = r.mFrame->mFrameCounter;
    }
    inputs.material_word = work.textures.material.Word();
    inputs.relief_unit = relief.unit;
    bool cacheHit = false;
    // This is a reference, and its address goes into the work record. The result must therefore
    // stay in place until RecordNativePicaDrawCommands has finished with it, so nothing in between
    // may invalidate it.
    const Tavro::PicaShaderPipelineResult& result =
        VulkanPicaDrawStages::ResolveNativePicaDrawShaders(r, view, inputs, &cacheHit);
    work.result = &result;
    work.appliesMaterialMaps = NativePicaResultAppliesMaterialMaps(result);
    // Whether the shader applies the material maps is known only once the variant is resolved, so
    // the base colour is settled here. The texture slots are final from this point on; step 17
    // copies their texture pointers, and reading them earlier could give the wrong picture.
    RebindNativePicaMaterialBaseColor(work.textures.material, work.appliesMaterialMaps, work.textures.slots);
    // Read after the shaders were resolved, so the numbers already include whatever this draw
    // added to the cache.
    const Tavro::PicaShaderPipelineCacheStats cacheStats = r.mPicaDraw->mPicaShaderPipelineCache.Stats();
    r.mDiagnostics->RecordPicaShaderSelection(
        result.domain == Tavro::PicaShaderDomain::Canonical, result.requested_features != 0,
        Clamp32(cacheStats.canonical_entries), Clamp32(cacheStats.instrumented_entries),
        result.direct_fragment_hooks != 0, Tavro::HasFeature(result.requested_features, Feature::TemporalVertex),
        result.direct_temporal_vertex_program != 0, Clamp32(cacheStats.output_audits),
        Clamp32(cacheStats.output_contract_rejects), Clamp32(cacheStats.compatibility_analyses),
        Clamp32(cacheStats.typed_instrumentation_contract_rejects));
    Tavro::TraceOutlineDraw(r.mFrame->mFrameCounter, view, classification.perspective,
                            result.fragment_outcome.outline_trace != 0);
    // Carries what the resolved variant did to the diagnostics. Some fields tell eligibility and
    // others what was applied, so a draw can be eligible for an effect without having received it.
    PicaDrawDiagnosticOutcome outcome;
    outcome.outlineTrace = result.fragment_outcome.outline_trace;
    outcome.toonEligibility = result.toon_classification;
    outcome.toonApplied = result.toon_application;
    outcome.appliedFeatures = result.applied_features;
    outcome.normalGuide = result.typed_fragment_hooks;
    outcome.ambientGuide = result.fragment_outcome.ambient_guide;
    outcome.reflectionEligibility = result.fragment_outcome.reflection_eligibility;
    outcome.reactiveWorld = result.fragment_outcome.reactive_world;
    outcome.fragmentSource = result.fragment_source;
    RecordNativePicaDrawDiagnostics(*r.mFrame, *r.mFrameSettings, *r.mDiagnostics, view, classification,
                                    work.reflection, outcome);
    if (timings != nullptr) {
        timings->shader_variant_ms = variantTimer.Milliseconds();
        // There is one variant lookup per draw, so hit and miss are a 1 and a 0 in one order or
        // the other.
        timings->shader_variant_cache_hits = cacheHit ? 1 : 0;
        timings->shader_variant_cache_misses = cacheHit ? 0 : 1;
        timings->shader_variant_cache_entries = Clamp32(cacheStats.canonical_entries + cacheStats.instrumented_entries);
    }

    // 8. The native program.
    const StageTimer programTimer(timings);
    NativePicaShaderProgram& program = VulkanPicaDrawStages::ResolveNativePicaDrawProgram(r, view, result);
    if (r.mFrameSettings->heldEffects) VulkanPicaDrawStages::PrepareHeldNativePicaDrawProgram(r, view, inputs);
    if (timings != nullptr) timings->shader_cache_ms = programTimer.Milliseconds();

    // 9. Scene publication.
    const StageTimer grassTimer(timings);
    // The mask keeps bit 0 of the sampled texture set and discards the rest: a value of 5 (binary
    // 101) passes 1, while 6 (binary 110) passes 0.
    PublishNativePicaDrawScene(r, view, classification.opaqueWorldScene,
                               static_cast<std::uint8_t>(view.fragment_hook_layout.sampled_textures & 1u),
                               classification.perspective);
    const double grassSurfaceMs = grassTimer.Milliseconds();

    // 10. Render target, before-draw anchors, reflection environment.
    const StageTimer targetTimer(timings);
    // The target is held by reference from here to the end of the draw, through the anchors, the
    // temporal state, the uploads and the recorded commands.
    NativePicaRenderTarget& target = r.GetOrCreateNativePicaRenderTarget(view, 0, 0);
    const double targetMs = targetTimer.Milliseconds();
    double shadowMs = 0.0;
    double grassRenderMs = 0.0;
    // Has to run before step 16 opens this draw's rendering scope. The skip path above makes the
    // same call but returns straight after, so the anchors run once for a draw on either path.
    r.ExecuteNativePicaBeforeDrawAnchors(target, view, shadowMs, grassRenderMs);
    // Set again by each draw that gets here, so the target carries the depth mode of its latest
    // draw. The later stages that receive the target, temporal state first, see the mode of this
    // draw.
    target.w_buffering = view.z_buffering_disabled;
    const StageTimer reflectionTimer(timings);
    ObserveNativePicaReflectionEnvironment(r.mFrame->mFrameCounter, target, view, classification.scene,
                                           result.fragment_shader_identity);
    const double reflectionMs = reflectionTimer.Milliseconds();

    // 11. Temporal state. The view carries no temporal mode byte of its own yet.
    const StageTimer temporalTimer(timings);
    work.temporal =
        VulkanPicaDrawStages::ResolveNativePicaDrawTemporalState(r, view, target, result, classification.scene, 0);
    if (timings != nullptr) {
        timings->grass_surface_ms = grassSurfaceMs;
        timings->render_target_state_ms = targetMs;
        timings->directional_shadow_ms = shadowMs;
        timings->grass_render_ms = grassRenderMs;
        timings->reflection_environment_ms = reflectionMs;
        // A sum of the four parts stored above, and draw_state_ms below contains it in turn. With
        // 0.1 target, 0.3 shadow, 0.2 grass and 0.1 reflection this is 0.7; with 0.2 temporal and
        // 0.1 grass surface, draw_state_ms is 1.0. Adding parts and sums together would count the
        // same time twice.
        timings->scene_state_ms = targetMs + shadowMs + grassRenderMs + reflectionMs;
        timings->temporal_state_ms = temporalTimer.Milliseconds();
        timings->draw_state_ms = timings->temporal_state_ms + grassSurfaceMs + timings->scene_state_ms;
    }

    // 12. Pipeline.
    const StageTimer pipelineTimer(timings);
    // Taken before the choice so that creation can be told from a lookup by the difference. Going
    // from 40 to 41 gives one creation and no hit; staying at 40 gives a hit and no creation.
    const std::uint64_t pipelinesBefore = r.mShaderStores->mNativePicaPipelinesCreated;
    work.choice = VulkanPicaDrawStages::ChooseNativePicaPipeline(r, view, result, program);
    r.mDiagnostics->RecordNriPicaShaderContract(
        work.choice.program != nullptr && work.choice.program->nri_fragment_available,
        r.mPicaPipelines->mNriPicaPipelineBridge.DescriptorLayoutOwnedByNri());
    if (r.mPicaDraw->mSurfaceCalibrationTrace.capturing) {
        r.TraceSurfaceCalibrationDraw(view, result, work.lighting.block, classification.surfaceLightingCandidate, false,
                                      false, classification.isolated, classification.perspective, work.choice.uber);
    }
    if (timings != nullptr) {
        timings->pipeline_ms = pipelineTimer.Milliseconds();
        const bool created = r.mShaderStores->mNativePicaPipelinesCreated != pipelinesBefore;
        timings->pipeline_lookup_hits = created ? 0 : 1;
        timings->pipeline_creations = Clamp32(r.mShaderStores->mNativePicaPipelinesCreated - pipelinesBefore);
        timings->pipeline_entries = Clamp32(r.mPicaPipelines->mNativePicaPipelineRecords.size());
    }

    // 13. Geometry.
    const StageTimer uploadTimer(timings);
    work.input = BuildPicaDrawVertexInput(view);
    work.owned.owned_draws = r.mPicaPipelines->mNriPicaPipelineBridge.OwnedDrawsEnabled();
    // Can be true only when a pipeline was chosen. The owned branch of the draw loop reads that
    // pipeline's id without testing the pointer again, so an owned draw depends on this check.
    work.owned.owned_pipeline = work.choice.pipeline != nullptr &&
                                r.mPicaPipelines->mNriPicaPipelineBridge.OwnedPipelineReady(work.choice.pipeline->id);
    // Needs both valid barriers and the pass enabled in the effect graph. It feeds the choice of
    // packed geometry below.
    const bool directionalShadowLighting =
        r.mFrameSettings->directionalShadowBarriers.Valid() &&
        Tavro::PicaExtensionPassEnabled(r.mFrameSettings->graph, Tavro::PicaExtensionPass::DirectionalShadowLighting);
    Tavro::PicaGeometryRequest geometryRequest =
        BuildPicaDrawGeometryRequest(view, work.input, r.mFrame->mFrameCounter);
    // Must be set before Resolve, which prepares the geometry from this request. Whether packed
    // data really came out is told later by packedAvailable, and the ownership decision uses that
    // answer, not the request.
    geometryRequest.packedRequested =
        NativePicaWantsPackedGeometry(work.owned, directionalShadowLighting, work.textures.material.seam);
    // The registry's counters run on from draw to draw, so this snapshot is subtracted later to
    // leave the share of this draw.
    const Tavro::PicaGeometryRegistryStats geometryBefore = r.mPicaGeometry->mPicaGeometryRegistry.Stats();
    work.resolved = r.mPicaGeometry->mPicaGeometryRegistry.Resolve(geometryRequest);
    if (work.resolved.geometry == nullptr) throw std::runtime_error("native PICA geometry preparation failed");
    // Resolving may push older geometry out of the registry. What the renderer holds for those
    // identities is retired now, before this draw's own geometry is placed.
    for (const std::uint64_t evicted : r.mPicaGeometry->mPicaGeometryRegistry.TakeEvictedIdentities()) {
        r.RetireNativePicaGeometry(evicted);
    }
    // Runs between resolving and placing, and may leave work.seam null. The report that follows
    // passes on a null status in that case.
    RunNativePicaSeamSoftening(*r.mPicaGeometry, view, work);
    ReportNativePicaDrawMaterialSeams(*r.mPicaDraw, *r.mCore, work.textures,
                                      work.seam != nullptr ? &work.seam->status : nullptr);
    work.placement = r.PlaceNativePicaGeometry(work.resolved, timings);
    if (timings != nullptr) {
        const Tavro::PicaGeometryRegistryStats after = r.mPicaGeometry->mPicaGeometryRegistry.Stats();
        timings->geometry_registry_hits = Clamp32(after.hits - geometryBefore.hits);
        // A build for the cache and a rebuild both count as a miss. From 10 builds and 2 rebuilds
        // to 11 and 2 the result is 13 - 10 - 2 = 1. Uncached builds are kept apart in the next
        // field.
        timings->geometry_registry_misses =
            Clamp32(after.cacheBuilds + after.rebuilds - geometryBefore.cacheBuilds - geometryBefore.rebuilds);
        timings->geometry_dynamic_builds = Clamp32(after.uncachedBuilds - geometryBefore.uncachedBuilds);
        timings->geometry_registry_entries = Clamp32(after.entries);
    }

    // 14. Directional receiver and effects block.
    work.receiver = VulkanPicaDrawStages::BuildNativePicaDirectionalReceiver(
        r, view, classification, Tavro::HasFeature(result.requested_features, Feature::DirectionalShadow) ? 2 : 0,
        work.lighting, work.textures.material.Bound() && work.textures.material.fragment_lighting != 0,
        Tavro::HasFeature(result.applied_features, Feature::SurfaceLighting));
    work.effects = VulkanPicaDrawStages::BuildNativePicaEffectsBlock(r, work.choice.uber, {});

    // 15. Uniform arena and descriptor set.
    UploadNativePicaDrawBlocks(r, view, work, target);
    // Descriptor time noted so far is taken out, since it has its own field. The set that the draw
    // loop writes is not in it yet; that time is added later.
    if (timings != nullptr) timings->upload_ms = uploadTimer.Milliseconds() - timings->descriptor_ms;

    // 16 to 22: scope, placement, records, the draw loop and its reports.
    const StageTimer commandTimer(timings);
    RecordNativePicaDrawCommands(r, view, work, target);
    if (timings != nullptr) {
        // Covers the whole recording call, so it includes the descriptor set written for the first
        // rectangle on the plain Vulkan path, which also appears in descriptor_ms.
        timings->command_ms = commandTimer.Milliseconds();
        timings->total_ms = callTimer.Milliseconds();
        timings->draw_count = 1;
        // Reached only by a draw that completes. Skipped and failed draws leave earlier and record
        // no timings.
        r.mDiagnostics->RecordNativePicaCpuTimings(*timings);
    }
    return true;
}

// Expects the earlier stages to be complete: the shader result and prepared geometry are
// dereferenced without a test, and the uniforms and placement must be filled. It has no return
// value, so a failure leaves as an exception.
void VulkanPicaDrawSteps::RecordNativePicaDrawCommands(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                                       NativePicaDrawWork& work, NativePicaRenderTarget& target) {
    const Tavro::PicaShaderPipelineResult& result = *work.result;
    const PicaDrawClassification& classification = work.classification;
    const VkCommandBuffer commandBuffer = r.mFrame->CommandBuffer();

    // 16. The fills waiting for the target, then its rendering scope, which clears what they hold.
    r.ApplyPendingNativePicaMemoryFills(target);
    r.BeginNativePicaRenderPass(target);
    // A shadow draw writes the storage, so a later fill or clear has to clear it again.
    if (view.fragment_operation_mode == kShadowFragmentOperationMode) target.shadow_storage_word.reset();
    const Tavro::PicaPreparedGeometry& geometry = *work.resolved.geometry;
    // Has to follow the start of the rendering scope, because it compares what this draw can do
    // with who owns the active scope. Owned goes through the bridge, Refused throws with the
    // details of the draw, and the remaining outcome is recorded with plain Vulkan calls.
    const NativePicaDrawOwnership ownership =
        DecideNativePicaDrawOwnership(NativePicaCanOwnDraw(work.owned, geometry.packedAvailable),
                                      VulkanPicaTargetCalls::ActiveScopeOwnedByNri(*r.mPicaTargets));
    if (ownership == NativePicaDrawOwnership::Refused) {
        throw std::runtime_error(NativePicaOwnedDrawRefusalMessage({work.owned, geometry.packedAvailable,
                                                                     view.submission_id, view.vertex_shader_key,
                                                                     view.fragment_shader_key, geometry.packedError}));
    }
    const bool owned = ownership == NativePicaDrawOwnership::Owned;

    // 17. Viewport, scissor, picture.
    const std::array<const TextureRecord*, 3> slots{work.textures.slots[0].texture, work.textures.slots[1].texture,
                                                    work.textures.slots[2].texture};
    const NativePicaDrawPlacement placement = VulkanPicaDrawStages::ApplyNativePicaViewportAndPicture(
        r, view, target, slots, &r.mTextureTables->mWhiteFallbackTexture);

    // 18. Scene records.
    const NativePicaDrawCaster caster = VulkanPicaDrawStages::CaptureNativePicaDrawCaster(
        r, view, classification.opaqueWorldScene, work.input, work.resolved);
    // Fills work.ownedDesc for the bridge. Its scissor and pipeline are set again in the loop,
    // since they vary while the rest of the description is reused for each rectangle.
    if (owned) BuildNativePicaOwnedDraw(*r.mFrame, *r.mTextureTables, *r.mDiagnostics, view, work, target);
    VulkanPicaDrawStages::RecordNativePicaSceneTargetStatistics(r, target, view, classification.scene,
                                                                classification.opaqueWorldScene, work.water);
    VulkanPicaDrawStages::SubmitNativePicaSceneDistanceField(r, view, work.input, work.resolved);
    std::vector<Renderer3ds::PicaSceneVertexBufferBinding> vertexBindings;
    vertexBindings.reserve(geometry.bindings.size());
    for (const Tavro::PicaPreparedGeometryBinding& binding : geometry.bindings) {
        // Binding offsets are relative to the prepared geometry, so the placement is added to get
        // offsets within the buffer: geometry placed at 4096 with a binding at 256 gives 4352. The
        // draw loop does the same sum when it binds.
        vertexBindings.push_back({binding.binding, work.placement.offset + binding.offset, binding.size, binding.stride});
    }
    const auto range = [&](NativePicaDrawSegment segment) {
        // Within this lambda r is the arena range and hides the renderer of the same name.
        const NativePicaArenaRange& r = work.uniforms[segment];
        return Renderer3ds::PicaUniformRange{r.offset, r.length};
    };
    NativePicaSceneRecordInputs record;
    record.uniform_buffer = work.uniforms.buffer;
    record.uniform_buffer_size = work.uniforms.capacity;
    record.vertex_uniforms = range(NativePicaDrawSegment::Vertex);
    record.previous_vertex_uniforms = range(NativePicaDrawSegment::PreviousVertex);
    record.fragment_uniforms = range(NativePicaDrawSegment::Fragment);
    record.effect_uniforms = range(NativePicaDrawSegment::Effects);
    // Without a bound lighting block the field keeps its default instead of pointing at a segment
    // that was not filled for this draw.
    if (work.uniforms.surface_lighting_bound) {
        record.surface_lighting_uniforms = range(NativePicaDrawSegment::SurfaceLighting);
    }
    record.effective_domain = placement.picture.effective_domain;
    record.current_viewport = r.mFrame->mStoredViewport;
    // Taken before the loop, which overwrites the stored scissor with one rectangle after another.
    // The record thus holds the scissor of the whole draw and not that of a part.
    record.current_scissor = r.mFrame->mStoredScissor;
    record.caster_anchor = caster.anchor;
    record.caster_eligible = caster.eligible;
    record.shader = &result;
    record.geometry_persistent = work.resolved.persistent;
    record.packed_bindings = work.input.layout.bindings;
    record.packed_attributes = work.input.layout.attributes;
    record.temporal = &work.temporal;
    record.vertex_buffer = work.placement.buffer;
    record.vertex_buffer_size = work.placement.bufferSize;
    record.vertex_bindings = vertexBindings;
    record.indexed = geometry.indexed;
    // An offset within the whole buffer, like the vertex bindings: placement plus the index
    // position inside the geometry.
    record.index_offset = work.placement.offset + geometry.indexOffset;
    record.element_count = geometry.elementCount;
    record.perspective = classification.perspective;
    const std::array<bool, 3> shadowSlots{work.textures.slots[0].shadow, work.textures.slots[1].shadow,
                                          work.textures.slots[2].shadow};
    VulkanPicaDrawStages::RecordNativePicaSceneDraw(
        r, view, record, target, slots, shadowSlots,
        work.textures.lookup_table_present ? work.textures.lookup_table : nullptr);

    // 19. The outline coverage pipeline.
    const Renderer3ds::PicaDevicePipelineRecord* coverage =
        VulkanPicaDrawStages::NativePicaCoveragePipeline(r, work.choice, result, owned);

    // 20 and 21. One draw per rectangle.
    const NativePicaScissorRects rects = VulkanPicaDrawStages::NativePicaDrawScissorRects(r, view, placement);
    const std::array<std::uint8_t, 32> push = NativePicaTemporalPushBytes(work.temporal.push);
    bool bridgeBound = false;
    bool ownedRecorded = false;
    // The null handle also marks that the plain path is not prepared yet. Pipeline lookup and
    // descriptor set are done for the first rectangle and reused for the others; an owned draw
    // never needs them.
    VkPipeline mainPipeline = VK_NULL_HANDLE;
    VkPipeline coveragePipeline = VK_NULL_HANDLE;
    for (std::uint32_t rectIndex = 0; rectIndex < rects.count; ++rectIndex) {
        const VkRect2D& rect = rects.rects[rectIndex];
        // Keeps the frame's stored scissor equal to the rectangle being drawn. It is not put back
        // afterwards, so the last rectangle remains stored.
        r.mFrame->mStoredScissor = rect;
        if (owned) {
            Renderer3ds::NriPicaOwnedDrawDesc& desc = work.ownedDesc;
            const VkRect2D rows = Renderer3ds::NativePicaVulkanScissor(rect, target.height);
            desc.scissor = {rows.offset.x, rows.offset.y, rows.extent.width, rows.extent.height};
            // Has to be set anew for each rectangle, because the coverage branch below leaves the
            // main pipeline's id in the description.
            desc.pipeline = coverage != nullptr ? coverage->id : work.choice.pipeline->id;
            // Without coverage this is the one bridge call made for the rectangle. A failure
            // throws and does not turn to the plain path, because the open scope belongs to NRI.
            if (!r.mPicaPipelines->mNriPicaPipelineBridge.BindOwnedDraw(desc)) {
                throw std::runtime_error("NRI PICA draw binding failed in an NRI-owned rendering scope");
            }
            if (coverage != nullptr) {
                // The geometry is already bound by the call above, so just the pipeline changes
                // for the second draw over it.
                desc.pipeline = work.choice.pipeline->id;
                if (!r.mPicaPipelines->mNriPicaPipelineBridge.DrawBoundGeometry(desc)) {
                    throw std::runtime_error("NRI native draw after outline coverage failed");
                }
            }
            ownedRecorded = true;
            continue;
        }
        if (mainPipeline == VK_NULL_HANDLE) {
            // Asks for the pipeline with blocking acquisition. If there is still no record or no
            // Vulkan handle, the draw ends with an exception, since there is nothing to bind.
            const Renderer3ds::PicaDevicePipelineRecord* main = NativePicaDrawPipelineServices(r, result).pipeline(
                work.choice.view, *work.choice.program,
                {!work.choice.uber, false, true, NativePicaDrawAcquisition::Blocking}, nullptr);
            if (main == nullptr || main->pipeline == VK_NULL_HANDLE) {
                throw std::runtime_error("native PICA draw has no Vulkan pipeline");
            }
            mainPipeline = main->pipeline;
            // A coverage record may lack a Vulkan handle. The handle then stays null and the
            // rectangle gets its main draw alone.
            if (coverage != nullptr) coveragePipeline = coverage->pipeline;
            const auto start = std::chrono::steady_clock::now();
            work.descriptorSet =
                VulkanPicaDrawStages::WriteNativePicaDrawDescriptorSet(r, work.uniforms, work.descriptorImages);
            if (work.timings != nullptr) {
                work.timings->descriptor_ms +=
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            }
        }
        // The bridge is tried first and plain Vulkan binds the pipeline if it declines. The flag
        // is overwritten for each rectangle, so the report after the loop tells how the last one
        // was bound.
        bridgeBound = r.mPicaPipelines->mNriPicaPipelineBridge.Bind(r.mFrame->Slot(), mainPipeline);
        if (!bridgeBound) vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, mainPipeline);
        for (const Tavro::PicaPreparedGeometryBinding& binding : geometry.bindings) {
            const VkDeviceSize offset = work.placement.offset + binding.offset;
            vkCmdBindVertexBuffers(commandBuffer, binding.binding, 1, &work.placement.buffer, &offset);
        }
        // Bound once per rectangle and not repeated when the pipeline switches to coverage and
        // back. The coverage pipeline must therefore be compatible with this layout, or the set
        // and the push constants would not carry over. Viewport, scissor and blend constants are
        // likewise set once for both, so both pipelines must take them as dynamic state.
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                r.mPicaPipelines->mNativePicaPipelineLayout, 0, 1, &work.descriptorSet, 0, nullptr);
        // The owned draw's bottom-left origin, so both paths store guest rows alike.
        const VkViewport viewport = Renderer3ds::NativePicaVulkanViewport(r.mFrame->mStoredViewport, target.height);
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        const VkRect2D rows = Renderer3ds::NativePicaVulkanScissor(rect, target.height);
        vkCmdSetScissor(commandBuffer, 0, 1, &rows);
        vkCmdSetBlendConstants(commandBuffer, view.blend_constant.data());
        vkCmdPushConstants(commandBuffer, r.mPicaPipelines->mNativePicaPipelineLayout,
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           static_cast<std::uint32_t>(push.size()), push.data());
        const bool withCoverage = coveragePipeline != VK_NULL_HANDLE;
        if (geometry.indexed) {
            // Indices are 16 bits wide and count from the base vertex: index 5 with a base vertex
            // of 100 fetches vertex 105. The vertex bindings therefore stay the same whatever the
            // base.
            vkCmdBindIndexBuffer(commandBuffer, work.placement.buffer, work.placement.offset + geometry.indexOffset,
                                 VK_INDEX_TYPE_UINT16);
            if (withCoverage) {
                vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, coveragePipeline);
                vkCmdDrawIndexed(commandBuffer, geometry.elementCount, 1, 0, view.base_vertex, 0);
                // The main pipeline has to be bound again, or the main draw would run with the
                // coverage pipeline.
                vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, mainPipeline);
            }
            vkCmdDrawIndexed(commandBuffer, geometry.elementCount, 1, 0, view.base_vertex, 0);
        } else {
            // The same coverage-then-main order without an index buffer. The count is the view's
            // vertex count and starts at vertex 0, so the base vertex plays no part.
            if (withCoverage) {
                vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, coveragePipeline);
                vkCmdDraw(commandBuffer, view.vertex_count, 1, 0, 0);
                vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, mainPipeline);
            }
            vkCmdDraw(commandBuffer, view.vertex_count, 1, 0, 0);
        }
    }

    // 22. Counters and reports.
    if (coverage != nullptr) {
        // Counts the coverage pass as a draw of its own, on top of the increment further down: a
        // draw with coverage adds 2 and a plain one adds 1. Rectangles do not matter, so a plain
        // draw split into three still adds 1.
        ++r.mPicaDraw->mNativePicaDrawCounters.draws;
        r.mDiagnostics->RecordOutlineOcclusionDraw();
    }
    r.mDiagnostics->RecordNriPicaPipelineBind(bridgeBound);
    // Asked again after the loop rather than taken from work.owned, so the report gives the
    // pipeline's state after recording.
    r.mDiagnostics->RecordNriPicaOwnedPipeline(
        work.choice.pipeline != nullptr &&
        r.mPicaPipelines->mNriPicaPipelineBridge.OwnedPipelineReady(work.choice.pipeline->id));
    r.mDiagnostics->RecordNriPicaOwnedDraw(ownedRecorded,
                                           r.mPicaPipelines->mNriPicaPipelineBridge.DescriptorsOwnedByNri(),
                                           r.mPicaPipelines->mNriPicaPipelineBridge.LastDrawUploadsOwnedByNri(),
                                           r.mPicaPipelines->mNriPicaPipelineBridge.LastDrawUploadedBytes());
    // Notes the target as holding opaque world geometry, and only while there is a valid grass
    // plan.
    if (classification.opaqueWorldScene && r.mFrameSettings->grassGeometryPlan.Valid()) {
        r.mDisplayPath->mSceneGeometryTargets.insert(target.key);
    }
    if (view.composition_domain == kPicaDrawSceneDomain && view.depth_write_enabled) {
        ++r.mPicaDraw->mNativePicaDrawCounters.sceneDepthWrites;
    }
    ++r.mPicaDraw->mNativePicaDrawCounters.draws;
    // An indexed draw reports the prepared element count, and any other draw the guest's vertex
    // count, matching the counts passed to the Vulkan draw calls.
    const std::uint32_t elements = view.indexed ? geometry.elementCount : view.vertex_count;
    r.mDiagnostics->RecordNativePicaDraw(
        view.submission_id, view.target_namespace, elements, view.indexed, view.color_physical_address,
        view.depth_physical_address, view.width, view.height, view.viewport_extent[2], view.viewport_extent[3],
        view.depth_test_enabled, view.depth_write_enabled, view.alpha_test_enabled,
        NativePicaDrawAlphaToCoverage(view, NativePicaViewBlendState(view),
                                      static_cast<std::uint32_t>(VulkanPicaTargetCalls::SampleCount(*r.mPicaTargets))));
}

// Returns a reference to the live counters, not a snapshot. The values go on changing with later
// draws, so a caller that wants a difference has to copy them first.
const GfxRenderingAPIVulkan::NativePicaDrawCounters& GfxRenderingAPIVulkan::NativePicaDrawCounts() const {
    return mPicaDraw->mNativePicaDrawCounters;
}

}  // namespace Fast
