/*
 * Declares the recorder that passes call during a frame and the store for facts that outlive one.
 * A frame runs from BeginFrame to EndFrame: between them the recorders reach the open record
 * through Open, and afterwards the record is kept in frames_, where GPU timings can still be
 * added. Set operations work at any moment, and what they store is copied into later frames or
 * written once at the root of the report. Presentation transactions are also taken outside a frame
 * and wait as pending counts for the next BeginFrame. There is no locking, so all calls must stay
 * on one thread.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/records/virtual_shadow_page_statistics.h"
#include "fast/renderer_validation_telemetry.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics_records.h"
#include "fast/tavro/diagnostics/tavro_vulkan_frame_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"

namespace Fast::Renderer3ds {
// Used only by reference in this header, so a declaration is enough; code that reads its members
// has to include the full definition.
struct PicaCompositionScheduleStats;
// The fixed underlying type makes the enum complete here, which lets RecordPicaDisplayComposition
// take it by value. The full definition must name the same type, or the two declarations conflict.
enum class PicaCompositionDomain : std::uint8_t;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {
// These summaries are taken by const reference only, which keeps their headers out of everything
// that includes this one.
struct PicaSceneFrameStats;
struct EffectGeometryProviderExecutionSummary;
struct DisplayEffectExecutionSummary;
struct EffectResourceBindingValidation;
struct EffectPhysicalPlanSummary;
struct EffectTransientAllocationSummary;
}  // namespace Fast::Tavro

namespace Fast {

// The renderer's opt-in per-frame diagnostics report "tavro_vulkan_diagnostics_v1". While disabled no
// frame opens, so every recorder returns at once and Flush writes nothing; the Set operations still
// store their facts. The renderer and its passes call it unconditionally, on the renderer's thread.
class TavroVulkanDiagnostics {
public:
    // The default argument is evaluated at each construction that passes no config, so the
    // environment is read then and not at program start. A caller that passes its own config
    // bypasses the environment until ReloadFromEnvironment runs.
    explicit TavroVulkanDiagnostics(
        TavroVulkanDiagnosticsConfig config = TavroVulkanDiagnosticsConfig::FromEnvironment());

    // Asks the current config each time, so the answer can change when ReloadFromEnvironment
    // installs an enabled one.
    bool Enabled() const;
    // Reads the configuration again; an enabled one replaces path and limits, a disabled one changes nothing.
    void ReloadFromEnvironment();
    // Rewrites the report whole through a durable replacement; a failure keeps the previous file and is
    // said on standard error, naming the file and the reason, once until a flush writes it or fails otherwise.
    void Flush() const;
    // Why the last flush wrote nothing, or empty.
    const std::string& ReportFailure() const { return reportFailure_; }

    // Frames and facts kept outside the frame.
    void BeginFrame(std::uint64_t frameIndex);
    // Does nothing when no frame is open, so an extra call is harmless. It can write the report
    // file before it returns, when the flush interval is reached.
    void EndFrame();
    // Call it after the frame's EndFrame, while the record is still among the kept ones; the
    // timings replace the whole gpu part of the record.
    void SetGpuTimings(std::uint64_t frameIndex, const TavroVulkanGpuTimings& timings);
    // The newest kept record of that frame, or null.
    const TavroVulkanFrameDiagnostics* FindFrame(std::uint64_t frameIndex) const;
    // Closed records, oldest first, without the one being recorded. The reference follows later
    // changes, but iterators and element pointers do not survive an EndFrame.
    const std::vector<TavroVulkanFrameDiagnostics>& Frames() const { return frames_; }
    // Refers to the live config, so its contents change when a reload replaces it.
    const TavroVulkanDiagnosticsConfig& Config() const { return config_; }
    // The facts stay until the next call and are copied into each frame as it begins. A call in
    // the middle of a frame therefore shows only from the following frame on.
    void SetVulkanAdapter(TavroVulkanAdapterDiagnostics adapter);
    // These values belong to the report and not to a frame, so they are written once at its root.
    void SetNriPipelineStatistics(std::uint64_t initialCacheBytes, std::uint64_t creationAttempts,
                                  std::uint64_t created, std::uint64_t creationNanoseconds);
    // Reason and detail are replaced together and copied into every later frame, the reason as its
    // number. They last until the next call, so a caller has to set them again when the situation
    // changes.
    void SetVulkanPresentationFallback(TavroVulkanPresentationFallbackReason reason, std::string detail);
    // Replaces the whole state; a field left at its default overwrites the earlier value. The
    // frame that is open keeps the state it began with.
    void SetPresentationState(TavroVulkanPresentationStateDiagnostics state);
    // Stores the provider facts and rewrites the report.
    void SetD3d12NgxProvider(TavroD3d12NgxProviderDiagnostics provider);
    // Needs no open frame, but is ignored while diagnostics are disabled. The result is counted in
    // the next frame to begin, even when the call comes during an open one.
    void RecordPresentationTransaction(std::uint8_t kind, bool succeeded, bool rolledBack);

    // Guest draws.
    void RecordNativePicaDraw(std::uint64_t submissionId, std::uint64_t renderTargetNamespace,
                              std::uint32_t vertexCount, bool indexed, std::uint32_t colorAddress,
                              std::uint32_t depthAddress, std::uint16_t framebufferWidth,
                              std::uint16_t framebufferHeight, float depthRange, float nearPlane, bool depthTest,
                              bool depthWrite, bool alphaTest, bool alphaToCoverage);
    void RecordNativePicaCpuTimings(const TavroVulkanNativePicaCpuTimings& timings);
    // The neighbouring bools and counts convert to each other without an error, so swapped
    // arguments would compile and only show as wrong numbers in the report. The same holds for the
    // other recorders with long argument lists.
    void RecordPicaShaderSelection(bool canonical, bool instrumentationRequested, std::uint32_t canonicalCacheEntries,
                                   std::uint32_t instrumentationCacheEntries, bool directFragmentHook,
                                   bool temporalVertexProgramRequested, bool directTemporalVertexProgram,
                                   std::uint32_t canonicalOutputAudits, std::uint32_t canonicalOutputContractRejects,
                                   std::uint32_t compatibilityAnalyses,
                                   std::uint32_t typedInstrumentationContractRejects);
    void RecordNriPicaPipelineBind(bool boundThroughNri);
    void RecordNriPicaShaderContract(bool contractUsed, bool descriptorLayoutOwned);
    void RecordNriPicaOwnedPipeline(bool owned);
    // A draw whose program or pipeline was not ready waited for it.
    void RecordNriPicaBlockingPipelineDraw();
    void RecordNriPicaOwnedDraw(bool owned, bool descriptorsOwned, bool uploadsOwned, std::uint64_t uploadBytes);
    void RecordPicaCompositionScheduleDraw(bool matched);
    void RecordNriPointShadowReceiver(bool shadowMapBound);
    void RecordNriDirectionalShadowReceiver(bool eligible, bool lightingAvailable, bool lightingEnabled,
                                            bool ambientOnly, bool directUnmatched, bool directMatched,
                                            bool historyBound);
    void RecordNriDirectionalShadowPreparation(bool captured, bool transient);
    void RecordNriDirectionalShadowPreparedAlpha(bool accepted);
    void RecordNriDirectionalShadowPreparedReuse();
    void RecordNriDirectionalShadowAttempt(std::uint32_t casterDraws, std::uint32_t casterDrawsWithCompleteLighting,
                                           std::uint32_t stage);
    void RecordNriDirectionalShadowSchedule(bool scheduled, bool duplicate, bool targetEnd);
    void RecordNriDirectionalShadowPreparedMap(bool preLighting);
    void RecordNriDirectionalShadowGraphTransitions(std::uint32_t planned, std::uint32_t emitted);
    void RecordNriVirtualShadowPages(const Renderer3ds::VirtualShadowPageStatistics& pages, std::uint32_t pageUpdates,
                                     std::uint64_t atlasBytes);
    // The array parameter is really a pointer, so the compiler does not check its length; the
    // caller has to supply three floats.
    void RecordNriVirtualShadowKeyframes(std::uint32_t displayedLayouts, float weight, std::uint32_t constructionPages,
                                         std::uint32_t constructionBudget, bool cut, bool rotation,
                                         const float direction[3], float lagDegrees, bool unboundedConstruction);
    void RecordNriDirectionalShadowLightSelection(std::uint32_t candidates, std::uint32_t clusters,
                                                  float geometryWeight, float x, float y, float z);
    void RecordNriDirectionalShadow(std::uint32_t casterDraws, bool nativeLight, std::uint32_t alphaCasterDraws);
    void RecordNriPointShadowMap(bool rendered, std::uint32_t candidateLights, std::uint32_t lights,
                                 std::uint32_t renderedLights, std::uint32_t casterDraws,
                                 std::uint32_t alphaCasterDraws);
    void RecordGrassMotion(std::uint32_t blades);
    void RecordReactiveWorldDraw();
    void RecordWholeTargetUiDraw(bool screenContent);
    void RecordOwnPictureDraw(std::uint32_t barRectangles);
    void RecordPictureOverlayDraw();
    void RecordTemporalCorrespondence(std::uint32_t matchReason, std::uint32_t motionProvenance);
    void RecordTemporalDraw(bool rigid, bool exact, bool deformed, bool repeatedIdentity);
    void RecordNormalGuideDraw(bool typed, bool reliefApplied);
    void RecordAoReliefDraw(bool textured);
    void RecordOutlineOcclusionDraw();
    void RecordToonDraw(bool materialToon);
    void RecordAmbientOcclusionAmbientGuideDraw(bool rgb);
    void RecordReflectionMaterialDraw(bool calibrated, bool profiled, bool noSpecularCombiner, bool unsupported);
    // Width and height are 16 bits wide, so a value above 65535 would be cut when it is converted
    // for the call.
    void RecordReflectionTextureUsage(std::uint64_t textureHash, std::uint16_t width, std::uint16_t height,
                                      std::uint8_t mapperSlot, bool profiled, std::uint32_t ruleId,
                                      std::uint8_t profile, float reflectivity, float roughness);
    // The statistics type is only declared here, so a caller must include its definition to fill
    // one in.
    void RecordPicaSceneFrame(const Tavro::PicaSceneFrameStats& stats);
    void RecordPicaCompositionSchedule(const Renderer3ds::PicaCompositionScheduleStats& stats);

    // Render targets, textures, fills and render passes.
    void RecordRenderResolution(float scale, std::uint32_t outputWidth, std::uint32_t outputHeight,
                                std::uint32_t renderWidth, std::uint32_t renderHeight);
    void RecordNriPicaRenderTarget(bool nriOwned, std::uint32_t images);
    void RecordNriPicaRenderTargetInitialization(bool nriOwned, std::uint32_t clearedImages, std::uint32_t barriers);
    void RecordNriPicaDisplayImage(bool nriOwned);
    void RecordNativePicaDynamicRendering(bool ownedByNri);
    void RecordNriPicaGlobalBarriers(std::uint32_t count);
    void RecordNriPicaTextureUpload(bool owned, std::uint64_t bytes);
    void RecordNriPicaTextureImage(bool owned);
    void RecordMemoryFill();
    void RecordNriPicaMemoryFillClear(bool shadowByNri, bool attachmentsByNri, std::uint32_t shadowBarriers);

    // Composition and display transfers.
    void RecordPicaDisplayComposition(Renderer3ds::PicaCompositionDomain domain, bool sceneResolved);
    void RecordNriPicaDisplayCopy(bool nriOwned, std::uint32_t barriers);
    void RecordSceneBeforeUi(bool snapshot, bool transfer);
    void RecordDisplayTransfer(bool scanout, std::uint32_t spatialAntiAliasingMode, std::uint32_t msaaSamples);
    void RecordOverlay();

    // Effect graph: declared once per frame, executed per display transfer.
    void RecordEffectGraph(std::uint32_t passes, std::uint32_t resources, std::uint32_t declaredBindings,
                           std::uint32_t declaredBarriers);
    void RecordEffectGeometryProvider(const Tavro::EffectGeometryProviderExecutionSummary& summary);
    void RecordEffectGraphGuideImageBarriers(std::uint32_t barriers);
    void RecordEffectGraphInternalImageTransitions(std::uint32_t plannedGraph, std::uint32_t emittedGraph,
                                                   std::uint32_t plannedPrivate, std::uint32_t emittedPrivate);
    void RecordDisplayEffectGraphExecution(const Tavro::DisplayEffectExecutionSummary& summary);
    void RecordDisplayEffectGraphBindings(const Tavro::EffectResourceBindingValidation& validation, bool fallbackUsed);
    void RecordDisplayEffectPhysicalPlan(const Tavro::EffectPhysicalPlanSummary& summary);
    void RecordEffectTransientImageArena(const Tavro::EffectTransientAllocationSummary& summary, bool configured,
                                         std::uint32_t allocatedSlots, bool reusedConfiguration);

    // Display-graph passes, as each runs.
    void RecordTemporalHistory(bool valid, bool cameraCut, std::uint32_t resetReason);
    void RecordMotionVectors(bool dispatched, bool historyValid, bool wrapped, bool outputsOwned, bool computeOwned,
                             bool barriersOwned);
    void RecordMxaoTemporal(bool dispatched, bool historyValid);
    void RecordAmbientOcclusionPass(bool outputOwned, bool normalGuide);
    void RecordAmbientOcclusionAmbientComposite();
    void RecordHiZPass(std::uint32_t mipCount, std::uint32_t depthConvention, bool outputOwned, bool computeOwned,
                       bool barriersOwned);
    void RecordHiZReflection(bool filtered, std::uint32_t debugView, bool wrapped, bool outputsOwned, bool computeOwned,
                             bool barriersOwned);
    void RecordLinearWorkingColor(bool sourceSrgb, bool outputOwned, bool computeOwned, bool barriersOwned);
    void RecordFidelityFxSssr(bool wrapped, bool outputOwned, bool historyValid, bool linearInput);
    // Taken by value, so a caller can move a finished string in and spare a copy.
    void RecordFidelityFxSssrFallback(std::string reason);
    void RecordReflectionIbl(bool profileUpdate, bool picaDerived, std::uint32_t environmentMips, bool environmentOwned,
                             bool brdfOwned, bool computeOwned, bool barriersOwned);
    void RecordReflectionMaterialResolve(bool outputOwned, bool computeOwned, bool barriersOwned);
    void RecordSceneCompositePass(bool outputOwned, bool computeOwned, bool barriersOwned);
    void RecordTemporalAa(bool dispatched, bool historyValid, bool wrapped, bool historyOwned, bool computeOwned,
                          bool barriersOwned);
    void RecordSmaa1x(bool outputsOwned, bool lookupsOwned, bool computeOwned, bool barriersOwned,
                      bool lookupUploadOwned);
    void RecordBeforeUiAntiAliasing(bool applied, bool unavailable);
    void RecordUpscalerGuides(bool resampled, std::uint32_t width, std::uint32_t height);
    void RecordFsrUpscale(bool dispatched, bool historyReset, std::uint32_t inputWidth, std::uint32_t inputHeight,
                          std::uint32_t outputWidth, std::uint32_t outputHeight);
    void RecordDlssUpscale(bool dispatched, bool historyReset, std::uint32_t inputWidth, std::uint32_t inputHeight,
                           std::uint32_t outputWidth, std::uint32_t outputHeight);
    void RecordNisUpscale(bool dispatched, std::uint32_t inputWidth, std::uint32_t inputHeight,
                          std::uint32_t outputWidth, std::uint32_t outputHeight);
    void RecordD3d12NgxFrame(bool requested, bool contractReady, bool prepared, bool splitSubmitted, bool queued,
                             bool outputAcquired, std::uint64_t dispatchCount);
    void RecordUpscalerOutputOwnership(bool dispatched, bool outputOwned, bool barriersOwned);
    void RecordNativeUiOverlay();
    void RecordNriScanout(bool dispatched, bool pipelineOwned, bool descriptorsOwned, bool scopeOwned);
    void RecordLinearScanout(bool srgbEncode);

    // Frame start and finish.
    void RecordPicaShaderProfile(bool nativeFidelity);
    void RecordPicaAttachmentContract(std::uint32_t colorAttachments, std::uint32_t auxiliaryOutputMask);
    void RecordPicaPipelinePrewarm(std::uint32_t pipelineCacheEntries, std::uint32_t manifestEntries,
                                   bool prewarmEnabled, std::uint32_t created, std::uint32_t reused,
                                   std::uint32_t skipped);
    void RecordRendererValidation(const Tavro::RendererValidationSnapshot& snapshot);
    // What the render-interface layer holds at the frame's start, once the slot's retired objects are gone.
    void RecordNriDeviceMemory(std::uint64_t allocations, std::uint64_t bytes);
    void RecordNriSwapchainAcquire(bool acquired, std::uint32_t imageCount, bool synchronizationOwned,
                                   bool presentWorkerBypassed);
    void RecordNriSwapchainPresent(bool presented);

    // The record between BeginFrame and EndFrame, or null while no frame is open.
    const TavroVulkanFrameDiagnostics* CurrentFrame() const { return frameOpen_ ? &current_ : nullptr; }

private:
    // The open record, or null: the one test every recorder makes.
    TavroVulkanFrameDiagnostics* Open() { return frameOpen_ ? &current_ : nullptr; }

    // Holds the report path, the record limit and the flush interval. After construction it is
    // replaced only by a config that is itself enabled.
    TavroVulkanDiagnosticsConfig config_;
    // Oldest first and at most max_kept_frames long after each EndFrame. Records are added at the
    // back and dropped from the front, which is why the searches run backwards to meet the newest
    // first.
    std::vector<TavroVulkanFrameDiagnostics> frames_;
    // Meaningful only while frameOpen_ is true: BeginFrame resets it and EndFrame moves it away.
    TavroVulkanFrameDiagnostics current_;
    // Set by BeginFrame when diagnostics are enabled and cleared by EndFrame. Recorders test this
    // flag through Open rather than the config, so enabling diagnostics in mid-frame records
    // nothing until the next BeginFrame.
    bool frameOpen_ = false;
    // Read from the steady clock, so a change of the system time does not distort the frame's
    // duration.
    std::chrono::steady_clock::time_point frameStart_{};
    // Kept across frames, because each BeginFrame starts from an empty record and has to copy it
    // in again.
    TavroVulkanAdapterDiagnostics adapter_;
    // This and the next three fields hold the last values given to SetNriPipelineStatistics; a
    // report written before that call shows zeros.
    std::uint64_t pipelineInitialCacheBytes_ = 0;
    std::uint64_t pipelineCreationAttempts_ = 0;
    std::uint64_t pipelinesCreated_ = 0;
    // Reported in nanoseconds as it stands, unlike the frame time, which is converted to
    // milliseconds.
    std::uint64_t pipelineCreationNanoseconds_ = 0;
    // Written at the root of every report; until SetD3d12NgxProvider is called the report shows
    // the type's defaults.
    TavroD3d12NgxProviderDiagnostics ngxProvider_;
    // Frames begun before SetVulkanPresentationFallback is called carry this reason with an empty
    // detail.
    TavroVulkanPresentationFallbackReason fallbackReason_ = TavroVulkanPresentationFallbackReason::NriSwapchainInUse;
    std::string fallbackDetail_;
    // Copied field by field in BeginFrame, so a field added to the type reaches the frame records
    // only when a line is added there too.
    TavroVulkanPresentationStateDiagnostics presentation_;
    // Successful calls of kind 1 since the last BeginFrame. The pending counts are separate from
    // current_ because resetting that record would erase what was counted between two frames.
    std::uint32_t pendingApplied_ = 0;
    // Raised by a successful call of kind 2 and by the rolledBack flag of a call with any kind but
    // 0.
    std::uint32_t pendingRolledBack_ = 0;
    // Raised only by a call of kind 1 that did not succeed.
    std::uint32_t pendingApplyFailures_ = 0;
    // Counts closed frames up to the flush interval and stays unchanged while that interval is 0.
    // A Flush called from elsewhere does not reset it, so the rhythm of the interval is kept.
    std::uint64_t framesSinceIntervalFlush_ = 0;
    // A flush runs every frame: a failure that lasts is logged once.
    mutable std::string reportFailure_;
};

}  // namespace Fast
