// Recorders of the display-graph passes, called as each pass runs.
#include <utility>

#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

namespace Fast {
namespace {

// Makes a flag sticky: once true it stays true, so true followed by false leaves true. The
// recorders below use it for facts that should hold if any pass in the frame had them, and plain
// assignment where the last pass decides.
void Or(bool& flag, bool value) { flag = flag || value; }

}  // namespace

// The valid and camera cut counts are independent subsets of the prepare count. The reset reason
// is overwritten on every call, so with several prepares in a frame only the last one's reason
// remains.
void TavroVulkanDiagnostics::RecordTemporalHistory(bool valid, bool cameraCut, std::uint32_t resetReason) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->temporal_prepare_count;
    f->temporal_valid_count += valid;
    f->temporal_camera_cut_count += cameraCut;
    f->temporal_reset_reason = resetReason;
}

// A pass that was not dispatched changes nothing, so its history and ownership arguments are
// ignored and the history count stays at or below the pass count.
void TavroVulkanDiagnostics::RecordMotionVectors(bool dispatched, bool historyValid, bool wrapped, bool outputsOwned,
                                                 bool computeOwned, bool barriersOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !dispatched) return;
    ++f->motion_vector_pass_count;
    f->motion_history_valid_count += historyValid;
    Or(f->motion_nri_wrapped, wrapped);
    Or(f->motion_outputs_nri_owned, outputsOwned);
    Or(f->motion_compute_nri_owned, computeOwned);
    Or(f->motion_barriers_nri_owned, barriersOwned);
}

// Follows the same rule as RecordMotionVectors: valid history counts only for a pass that was
// dispatched.
void TavroVulkanDiagnostics::RecordMxaoTemporal(bool dispatched, bool historyValid) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !dispatched) return;
    ++f->mxao_temporal_pass_count;
    f->mxao_temporal_history_valid_count += historyValid;
}

// Takes no dispatched argument, so the caller must call it only for a pass that ran. The normal
// guide is counted rather than flagged, which shows how many of the frame's passes used it.
void TavroVulkanDiagnostics::RecordAmbientOcclusionPass(bool outputOwned, bool normalGuide) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->ambient_occlusion_pass_count;
    Or(f->ambient_occlusion_output_nri_owned, outputOwned);
    f->ambient_occlusion_normal_guide_pass_count += normalGuide;
}

void TavroVulkanDiagnostics::RecordAmbientOcclusionAmbientComposite() {
    if (TavroVulkanFrameDiagnostics* f = Open()) ++f->ambient_occlusion_ambient_composite_count;
}

// Mip count and depth convention describe the latest pass, while the ownership flags cover the
// whole frame. If two passes differ, these fields do not all describe the same pass.
void TavroVulkanDiagnostics::RecordHiZPass(std::uint32_t mipCount, std::uint32_t depthConvention, bool outputOwned,
                                           bool computeOwned, bool barriersOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->hiz_pass_count;
    f->hiz_mip_count = mipCount;
    f->hiz_depth_convention = depthConvention;
    Or(f->hiz_output_nri_owned, outputOwned);
    Or(f->hiz_compute_nri_owned, computeOwned);
    Or(f->hiz_barriers_nri_owned, barriersOwned);
}

// The filter count is a subset of the reflection count, so the difference gives the unfiltered
// passes. The debug view is the latest one, as with the wrapped flag below.
void TavroVulkanDiagnostics::RecordHiZReflection(bool filtered, std::uint32_t debugView, bool wrapped,
                                                 bool outputsOwned, bool computeOwned, bool barriersOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->hiz_reflection_count;
    f->hiz_reflection_filter_count += filtered;
    f->reflection_debug_view = debugView;
    f->reflection_nri_wrapped = wrapped;  // the last pass decides, not any pass
    Or(f->reflection_outputs_nri_owned, outputsOwned);
    Or(f->reflection_compute_nri_owned, computeOwned);
    Or(f->reflection_barriers_nri_owned, barriersOwned);
}

// The source flag is sticky as well: with one sRGB and one non-sRGB source in a frame it reads
// true, so it means "at least one" and not "all".
void TavroVulkanDiagnostics::RecordLinearWorkingColor(bool sourceSrgb, bool outputOwned, bool computeOwned,
                                                      bool barriersOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->linear_working_color_count;
    Or(f->linear_working_color_source_srgb, sourceSrgb);
    Or(f->linear_working_color_output_nri_owned, outputOwned);
    Or(f->linear_working_color_compute_nri_owned, computeOwned);
    Or(f->linear_working_color_barriers_nri_owned, barriersOwned);
}

// Counts only calls made here; a frame that fell back is reported through
// RecordFidelityFxSssrFallback, which has its own counter. Neither method touches the other's
// fields, so one frame can show both.
void TavroVulkanDiagnostics::RecordFidelityFxSssr(bool wrapped, bool outputOwned, bool historyValid, bool linearInput) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->fidelityfx_sssr_count;
    f->fidelityfx_sssr_history_valid_count += historyValid;
    Or(f->fidelityfx_sssr_nri_wrapped, wrapped);
    Or(f->fidelityfx_sssr_output_nri_owned, outputOwned);
    Or(f->fidelityfx_sssr_linear_input, linearInput);
}

// The count covers every fallback but only the last reason is kept, so a count of 3 comes with one
// text.
void TavroVulkanDiagnostics::RecordFidelityFxSssrFallback(std::string reason) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->fidelityfx_sssr_fallback_count;
    // The string is taken by value and moved in, so a caller that passes a temporary pays for no
    // copy of the text.
    f->fidelityfx_sssr_fallback_reason = std::move(reason);
}

// Profile updates are counted as a subset of the calls, so a frame that reuses its environment
// raises only the first counter. The mip count is replaced by each call, even one without a
// profile update, so the caller must pass the current count every time.
void TavroVulkanDiagnostics::RecordReflectionIbl(bool profileUpdate, bool picaDerived, std::uint32_t environmentMips,
                                                 bool environmentOwned, bool brdfOwned, bool computeOwned,
                                                 bool barriersOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->reflection_ibl_count;
    f->reflection_ibl_profile_update_count += profileUpdate;
    Or(f->reflection_ibl_pica_derived, picaDerived);
    f->reflection_ibl_environment_mip_count = environmentMips;
    Or(f->reflection_ibl_environment_nri_owned, environmentOwned);
    Or(f->reflection_ibl_brdf_nri_owned, brdfOwned);
    Or(f->reflection_ibl_compute_nri_owned, computeOwned);
    Or(f->reflection_ibl_barriers_nri_owned, barriersOwned);
}

// The three ownership facts are kept apart, so a resolve with an owned output but foreign barriers
// can still be told from a fully owned one.
void TavroVulkanDiagnostics::RecordReflectionMaterialResolve(bool outputOwned, bool computeOwned, bool barriersOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->reflection_material_resolve_count;
    Or(f->reflection_material_resolve_output_nri_owned, outputOwned);
    Or(f->reflection_material_resolve_compute_nri_owned, computeOwned);
    Or(f->reflection_material_resolve_barriers_nri_owned, barriersOwned);
}

void TavroVulkanDiagnostics::RecordSceneCompositePass(bool outputOwned, bool computeOwned, bool barriersOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->scene_composite_pass_count;
    Or(f->scene_composite_output_nri_owned, outputOwned);
    Or(f->scene_composite_compute_nri_owned, computeOwned);
    Or(f->scene_composite_barriers_nri_owned, barriersOwned);
}

// When the pass was not dispatched the early return keeps all fields as they were, so valid
// history without a dispatch leaves no mark.
void TavroVulkanDiagnostics::RecordTemporalAa(bool dispatched, bool historyValid, bool wrapped, bool historyOwned,
                                              bool computeOwned, bool barriersOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !dispatched) return;
    ++f->temporal_aa_pass_count;
    f->temporal_aa_history_valid_count += historyValid;
    Or(f->temporal_aa_nri_wrapped, wrapped);
    Or(f->temporal_aa_history_nri_owned, historyOwned);
    Or(f->temporal_aa_compute_nri_owned, computeOwned);
    Or(f->temporal_aa_barriers_nri_owned, barriersOwned);
}

// One call stands for all three SMAA stages, so the four counters rise together. Call it once
// after the full sequence, not once per stage, or each stage would be counted three times.
void TavroVulkanDiagnostics::RecordSmaa1x(bool outputsOwned, bool lookupsOwned, bool computeOwned, bool barriersOwned,
                                          bool lookupUploadOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->smaa_1x_pass_count;
    ++f->smaa_edge_pass_count;
    ++f->smaa_blend_weight_pass_count;
    ++f->smaa_neighborhood_pass_count;
    Or(f->smaa_outputs_nri_owned, outputsOwned);
    Or(f->smaa_lookups_nri_owned, lookupsOwned);
    Or(f->smaa_compute_nri_owned, computeOwned);
    Or(f->smaa_barriers_nri_owned, barriersOwned);
    Or(f->smaa_lookup_upload_nri_owned, lookupUploadOwned);
}

// Both arguments are counted separately and both may be false, in which case the call leaves the
// record as it was.
void TavroVulkanDiagnostics::RecordBeforeUiAntiAliasing(bool applied, bool unavailable) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->before_ui_anti_aliasing_count += applied;
    f->before_ui_anti_aliasing_unavailable_count += unavailable;
}

// The guide size is stored even when no resampling took place, so a size with a resample count of
// 0 means the guides were used as they came.
void TavroVulkanDiagnostics::RecordUpscalerGuides(bool resampled, std::uint32_t width, std::uint32_t height) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->upscaler_guide_resample_count += resampled;
    f->upscaler_guide_width = width;
    f->upscaler_guide_height = height;
}

// Sizes are stored even when the dispatch did not happen, so the record still shows what was asked
// for. A pass count of 0 beside non-zero sizes marks such a call.
void TavroVulkanDiagnostics::RecordFsrUpscale(bool dispatched, bool historyReset, std::uint32_t inputWidth,
                                              std::uint32_t inputHeight, std::uint32_t outputWidth,
                                              std::uint32_t outputHeight) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->fsr_upscale_pass_count += dispatched;
    // A reset counts only together with a dispatch, which keeps this count at or below the pass
    // count.
    f->fsr_history_reset_count += dispatched && historyReset;
    f->fsr_input_width = inputWidth;
    f->fsr_input_height = inputHeight;
    f->fsr_output_width = outputWidth;
    f->fsr_output_height = outputHeight;
    Or(f->fsr_nri_dispatched, dispatched);
}

// Works by the same rules as RecordFsrUpscale but on separate fields, so a frame in which both
// were tried keeps both sets of sizes.
void TavroVulkanDiagnostics::RecordDlssUpscale(bool dispatched, bool historyReset, std::uint32_t inputWidth,
                                               std::uint32_t inputHeight, std::uint32_t outputWidth,
                                               std::uint32_t outputHeight) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->dlss_upscale_pass_count += dispatched;
    f->dlss_history_reset_count += dispatched && historyReset;
    f->dlss_input_width = inputWidth;
    f->dlss_input_height = inputHeight;
    f->dlss_output_width = outputWidth;
    f->dlss_output_height = outputHeight;
    Or(f->dlss_nri_dispatched, dispatched);
}

// Takes no history argument, so there is no reset count to compare with the two upscalers above.
// Sizes are again kept without a dispatch.
void TavroVulkanDiagnostics::RecordNisUpscale(bool dispatched, std::uint32_t inputWidth, std::uint32_t inputHeight,
                                              std::uint32_t outputWidth, std::uint32_t outputHeight) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    f->nis_upscale_pass_count += dispatched;
    f->nis_input_width = inputWidth;
    f->nis_input_height = inputHeight;
    f->nis_output_width = outputWidth;
    f->nis_output_height = outputHeight;
    Or(f->nis_nri_dispatched, dispatched);
}

// Writes to two places: provider facts that outlive the frame, and flags in the open frame record.
void TavroVulkanDiagnostics::RecordD3d12NgxFrame(bool requested, bool contractReady, bool prepared,
                                                 bool splitSubmitted, bool queued, bool outputAcquired,
                                                 std::uint64_t dispatchCount) {
    // The provider facts follow every call, frame or not.
    Or(ngxProvider_.frame_bridge_ready, contractReady);
    Or(ngxProvider_.frame_dispatch_requested, requested);
    // Assigned rather than added, so the caller has to pass a running total. Passing 1 per
    // dispatch would leave it at 1.
    ngxProvider_.frame_dispatch_count = dispatchCount;
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    // The stages are flags without counts, so the record tells how far the frame got: requested
    // and prepared without queued shows that it stopped before queuing.
    Or(f->d3d12_ngx_frame_requested, requested);
    Or(f->d3d12_ngx_frame_contract_ready, contractReady);
    Or(f->d3d12_ngx_frame_prepared, prepared);
    Or(f->d3d12_ngx_frame_split_submitted, splitSubmitted);
    Or(f->d3d12_ngx_frame_queued, queued);
    Or(f->d3d12_ngx_output_acquired, outputAcquired);
}

// Not tied to one upscaler, so the flags do not tell which one owned the output. Ownership claimed
// for an upscale that was not dispatched is ignored.
void TavroVulkanDiagnostics::RecordUpscalerOutputOwnership(bool dispatched, bool outputOwned, bool barriersOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    Or(f->upscaler_output_nri_owned, dispatched && outputOwned);
    Or(f->upscaler_barriers_nri_owned, dispatched && barriersOwned);
}

void TavroVulkanDiagnostics::RecordNativeUiOverlay() {
    if (TavroVulkanFrameDiagnostics* f = Open()) ++f->native_ui_overlay_count;
}

// Only dispatched scanouts are counted, and the three ownership flags can become true only through
// one of them.
void TavroVulkanDiagnostics::RecordNriScanout(bool dispatched, bool pipelineOwned, bool descriptorsOwned,
                                              bool scopeOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !dispatched) return;
    ++f->nri_scanout_count;
    Or(f->nri_scanout_pipeline_owned, pipelineOwned);
    Or(f->nri_scanout_descriptors_owned, descriptorsOwned);
    Or(f->nri_scanout_scope_owned, scopeOwned);
}

// The encode count is a subset of the scanout count; the difference is the number of linear
// scanouts that ran without sRGB encoding.
void TavroVulkanDiagnostics::RecordLinearScanout(bool srgbEncode) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->linear_scanout_count;
    f->linear_scanout_srgb_encode_count += srgbEncode;
}

}  // namespace Fast
