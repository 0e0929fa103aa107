#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

#include <stdexcept>

namespace Fast {

TavroVulkanDiagnosticsConfig TavroVulkanDiagnosticsConfig::FromEnvironment() { return {}; }

bool TavroVulkanDiagnosticsConfig::Enabled() const { return !report_path.empty() && max_kept_frames != 0; }

TavroVulkanDiagnostics::TavroVulkanDiagnostics(const TavroVulkanDiagnosticsConfig& config) {
    if (config.Enabled()) throw std::invalid_argument("renderer diagnostics report is not available in this build");
}

bool TavroVulkanDiagnostics::Enabled() const { return false; }

void TavroVulkanDiagnostics::ReloadFromEnvironment() {}

void TavroVulkanDiagnostics::Flush() const {}

void TavroVulkanDiagnostics::BeginFrame(std::uint64_t) {}

void TavroVulkanDiagnostics::EndFrame() {}

void TavroVulkanDiagnostics::SetGpuTimings(std::uint64_t, const TavroVulkanGpuTimings&) {}

void TavroVulkanDiagnostics::SetVulkanAdapter(TavroVulkanAdapterDiagnostics) {}

void TavroVulkanDiagnostics::SetNriPipelineStatistics(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) {}

void TavroVulkanDiagnostics::SetVulkanPresentationFallback(TavroVulkanPresentationFallbackReason, std::string) {}

void TavroVulkanDiagnostics::SetPresentationState(TavroVulkanPresentationStateDiagnostics) {}

void TavroVulkanDiagnostics::RecordPresentationTransaction(std::uint8_t, bool, bool) {}

void TavroVulkanDiagnostics::RecordNativePicaDraw(std::uint64_t, std::uint64_t, std::uint32_t, bool, std::uint32_t,
                                                  std::uint32_t, std::uint16_t, std::uint16_t, float, float, bool, bool,
                                                  bool, bool) {}

void TavroVulkanDiagnostics::RecordNativePicaCpuTimings(const TavroVulkanNativePicaCpuTimings&) {}

void TavroVulkanDiagnostics::RecordPicaShaderSelection(bool, bool, std::uint32_t, std::uint32_t, bool, bool, bool,
                                                       std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordNriPicaPipelineBind(bool) {}

void TavroVulkanDiagnostics::RecordNriPicaShaderContract(bool, bool) {}

void TavroVulkanDiagnostics::RecordNriPicaOwnedPipeline(bool) {}

void TavroVulkanDiagnostics::RecordNriPicaOwnedDraw(bool, bool, bool, std::uint64_t) {}

void TavroVulkanDiagnostics::RecordPicaCompositionScheduleDraw(bool) {}

void TavroVulkanDiagnostics::RecordNriPointShadowReceiver(bool) {}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowReceiver(bool, bool, bool, bool, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowPreparation(bool, bool) {}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowPreparedAlpha(bool) {}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowPreparedReuse() {}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowAttempt(std::uint32_t, std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowSchedule(bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowPreparedMap(bool) {}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowGraphTransitions(std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordNriVirtualShadowPages(const Renderer3ds::VirtualShadowPageStatistics&,
                                                         std::uint32_t, std::uint64_t) {}

void TavroVulkanDiagnostics::RecordNriVirtualShadowKeyframes(std::uint32_t, float, std::uint32_t, std::uint32_t, bool,
                                                             bool, const float[3], float, bool) {}

void TavroVulkanDiagnostics::RecordNriDirectionalShadowLightSelection(std::uint32_t, std::uint32_t, float, float,
                                                                      float, float) {}

void TavroVulkanDiagnostics::RecordNriDirectionalShadow(std::uint32_t, bool, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordReactiveWorldDraw() {}

void TavroVulkanDiagnostics::RecordWholeTargetUiDraw(bool) {}

void TavroVulkanDiagnostics::RecordOwnPictureDraw(std::uint32_t) {}

void TavroVulkanDiagnostics::RecordPictureOverlayDraw() {}

void TavroVulkanDiagnostics::RecordTemporalCorrespondence(std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordTemporalDraw(bool, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordNormalGuideDraw(bool, bool) {}

void TavroVulkanDiagnostics::RecordAoReliefDraw(bool) {}

void TavroVulkanDiagnostics::RecordOutlineOcclusionDraw() {}

void TavroVulkanDiagnostics::RecordToonDraw(bool) {}

void TavroVulkanDiagnostics::RecordAmbientOcclusionAmbientGuideDraw(bool) {}

void TavroVulkanDiagnostics::RecordReflectionMaterialDraw(bool, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordReflectionTextureUsage(std::uint64_t, std::uint16_t, std::uint16_t, std::uint8_t,
                                                          bool, std::uint32_t, std::uint8_t, float, float) {}

void TavroVulkanDiagnostics::RecordPicaSceneFrame(const Tavro::PicaSceneFrameStats&) {}

void TavroVulkanDiagnostics::RecordPicaCompositionSchedule(const Renderer3ds::PicaCompositionScheduleStats&) {}

void TavroVulkanDiagnostics::RecordRenderResolution(float, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
}

void TavroVulkanDiagnostics::RecordNriPicaRenderTarget(bool, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordNriPicaRenderTargetInitialization(bool, std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordNriPicaDisplayImage(bool) {}

void TavroVulkanDiagnostics::RecordNativePicaDynamicRendering(bool) {}

void TavroVulkanDiagnostics::RecordNriPicaGlobalBarriers(std::uint32_t) {}

void TavroVulkanDiagnostics::RecordMemoryFill() {}

void TavroVulkanDiagnostics::RecordNriPicaMemoryFillClear(bool, bool, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordPicaDisplayComposition(Renderer3ds::PicaCompositionDomain, bool) {}

void TavroVulkanDiagnostics::RecordNriPicaDisplayCopy(bool, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordSceneBeforeUi(bool, bool) {}

void TavroVulkanDiagnostics::RecordDisplayTransfer(bool, std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordOverlay() {}

void TavroVulkanDiagnostics::RecordEffectGraph(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordEffectGeometryProvider(const Tavro::EffectGeometryProviderExecutionSummary&) {}

void TavroVulkanDiagnostics::RecordEffectGraphGuideImageBarriers(std::uint32_t) {}

void TavroVulkanDiagnostics::RecordEffectGraphInternalImageTransitions(std::uint32_t, std::uint32_t, std::uint32_t,
                                                                       std::uint32_t) {}

void TavroVulkanDiagnostics::RecordDisplayEffectGraphExecution(const Tavro::DisplayEffectExecutionSummary&) {}

void TavroVulkanDiagnostics::RecordDisplayEffectGraphBindings(const Tavro::EffectResourceBindingValidation&, bool) {}

void TavroVulkanDiagnostics::RecordDisplayEffectPhysicalPlan(const Tavro::EffectPhysicalPlanSummary&) {}

void TavroVulkanDiagnostics::RecordEffectTransientImageArena(const Tavro::EffectTransientAllocationSummary&, bool,
                                                             std::uint32_t, bool) {}

void TavroVulkanDiagnostics::RecordTemporalHistory(bool, bool, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordMotionVectors(bool, bool, bool, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordMxaoTemporal(bool, bool) {}

void TavroVulkanDiagnostics::RecordAmbientOcclusionPass(bool, bool) {}

void TavroVulkanDiagnostics::RecordAmbientOcclusionAmbientComposite() {}

void TavroVulkanDiagnostics::RecordHiZPass(std::uint32_t, std::uint32_t, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordHiZReflection(bool, std::uint32_t, bool, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordLinearWorkingColor(bool, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordFidelityFxSssrFallback(std::string) {}

void TavroVulkanDiagnostics::RecordReflectionIbl(bool, bool, std::uint32_t, bool, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordReflectionMaterialResolve(bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordSceneCompositePass(bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordTemporalAa(bool, bool, bool, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordSmaa1x(bool, bool, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordBeforeUiAntiAliasing(bool, bool) {}

void TavroVulkanDiagnostics::RecordUpscalerGuides(bool, std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordFsrUpscale(bool, bool, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordDlssUpscale(bool, bool, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
}

void TavroVulkanDiagnostics::RecordNisUpscale(bool, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordD3d12NgxFrame(bool, bool, bool, bool, bool, bool, std::uint64_t) {}

void TavroVulkanDiagnostics::RecordUpscalerOutputOwnership(bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordNativeUiOverlay() {}

void TavroVulkanDiagnostics::RecordNriScanout(bool, bool, bool, bool) {}

void TavroVulkanDiagnostics::RecordLinearScanout(bool) {}

void TavroVulkanDiagnostics::RecordPicaShaderProfile(bool) {}

void TavroVulkanDiagnostics::RecordPicaAttachmentContract(std::uint32_t, std::uint32_t) {}

void TavroVulkanDiagnostics::RecordPicaPipelinePrewarm(std::uint32_t, std::uint32_t, bool, std::uint32_t, std::uint32_t,
                                                       std::uint32_t) {}

void TavroVulkanDiagnostics::RecordRendererValidation(const Tavro::RendererValidationSnapshot&) {}

void TavroVulkanDiagnostics::RecordNriSwapchainAcquire(bool, std::uint32_t, bool, bool) {}

void TavroVulkanDiagnostics::RecordNriSwapchainPresent(bool) {}

}  // namespace Fast
