// Recorders of the guest draw path, called per draw.
#include <algorithm>
#include <cmath>

#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

namespace Fast {

// Mixes three kinds of field: counters add up over the frame's draws, the last_ fields are
// overwritten so they describe the most recent draw, and the saw_ flags stay true once one draw
// has set them.
void TavroVulkanDiagnostics::RecordNativePicaDraw(std::uint64_t submissionId, std::uint64_t renderTargetNamespace,
                                                  std::uint32_t vertexCount, bool indexed, std::uint32_t colorAddress,
                                                  std::uint32_t depthAddress, std::uint16_t framebufferWidth,
                                                  std::uint16_t framebufferHeight, float depthRange, float nearPlane,
                                                  bool depthTest, bool depthWrite, bool alphaTest,
                                                  bool alphaToCoverage) {
    TavroVulkanFrameDiagnostics* f = Open();
    // Open gives null when there is no frame record to write to. The draw is then dropped without
    // trace, and the other recorders handle a null in the same way.
    if (f == nullptr) return;
    ++f->native_pica_draw_count;
    // A bool converts to 0 or 1, so adding it counts the draws for which it was true without a
    // branch.
    f->native_pica_alpha_test_draw_count += alphaTest;
    f->native_pica_alpha_to_coverage_draw_count += alphaToCoverage;
    f->native_pica_vertex_count += vertexCount;
    f->native_pica_indexed_draw_count += indexed;
    // Zero stands for "not set yet", so the first non-zero id is kept. Ids 0, 7, 8 leave first at
    // 7 and last at 8.
    if (f->first_submission_id == 0) f->first_submission_id = submissionId;
    f->last_submission_id = submissionId;
    f->last_render_target_namespace = renderTargetNamespace;
    f->last_color_physical_address = colorAddress;
    f->last_depth_physical_address = depthAddress;
    f->last_framebuffer_width = framebufferWidth;
    f->last_framebuffer_height = framebufferHeight;
    f->last_depth_range = depthRange;
    f->last_near_plane = nearPlane;
    f->saw_depth_test = f->saw_depth_test || depthTest;
    f->saw_depth_write = f->saw_depth_write || depthWrite;
}

// Folds one set of timings into the frame's running set, so it can be called many times per frame.
void TavroVulkanDiagnostics::RecordNativePicaCpuTimings(const TavroVulkanNativePicaCpuTimings& t) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    TavroVulkanNativePicaCpuTimings& c = f->native_pica_cpu;
    // The visitor hands over a pointer to member and a merge rule for each listed field, so a
    // field missing from that list is not merged here. With 3 stored and 5 arriving, Largest keeps
    // 5 and the other branch stores 8.
    ForEachNativePicaCpuTimingField([&](const char*, auto member, CpuTimingMerge merge) {
        if (merge == CpuTimingMerge::Largest) {
            c.*member = std::max(c.*member, t.*member);
        } else {
            c.*member += t.*member;
        }
    });
}

// Combines per-draw choices, which are counted, with cache and audit figures, of which the frame
// keeps the highest value seen.
void TavroVulkanDiagnostics::RecordPicaShaderSelection(
    bool canonical, bool instrumentationRequested, std::uint32_t canonicalCacheEntries,
    std::uint32_t instrumentationCacheEntries, bool directFragmentHook, bool temporalVertexProgramRequested,
    bool directTemporalVertexProgram, std::uint32_t canonicalOutputAudits, std::uint32_t canonicalOutputContractRejects,
    std::uint32_t compatibilityAnalyses, std::uint32_t typedInstrumentationContractRejects) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    if (canonical) {
        ++f->pica_canonical_shader_draw_count;
    } else {
        ++f->pica_instrumented_shader_draw_count;
    }
    // The direct and legacy counts rise only inside this branch, so together they equal the
    // requested count. A direct hook on a draw that did not request instrumentation is not
    // counted.
    if (instrumentationRequested) {
        ++f->pica_shader_instrumentation_requested_draw_count;
        if (directFragmentHook) {
            ++f->pica_direct_fragment_hook_draw_count;
        } else {
            ++f->pica_legacy_fragment_hook_analysis_draw_count;
        }
    }
    // There is no separate counter for requests here; the sum of the direct and legacy counts
    // gives it.
    if (temporalVertexProgramRequested) {
        if (directTemporalVertexProgram) {
            ++f->pica_direct_temporal_vertex_program_draw_count;
        } else {
            ++f->pica_legacy_temporal_vertex_analysis_draw_count;
        }
    }
    // These figures arrive with every call, so adding them would count the same entries again.
    // Reports of 10, 12 and 12 leave 12, where a sum would give 34.
    f->pica_canonical_shader_cache_entries = std::max(f->pica_canonical_shader_cache_entries, canonicalCacheEntries);
    f->pica_instrumentation_shader_cache_entries =
        std::max(f->pica_instrumentation_shader_cache_entries, instrumentationCacheEntries);
    f->pica_canonical_output_audit_count = std::max(f->pica_canonical_output_audit_count, canonicalOutputAudits);
    f->pica_canonical_output_contract_reject_count =
        std::max(f->pica_canonical_output_contract_reject_count, canonicalOutputContractRejects);
    f->pica_canonical_compatibility_analysis_count =
        std::max(f->pica_canonical_compatibility_analysis_count, compatibilityAnalyses);
    f->pica_typed_instrumentation_contract_reject_count =
        std::max(f->pica_typed_instrumentation_contract_reject_count, typedInstrumentationContractRejects);
}

// A bind that did not go through NRI leaves the record untouched. The wrapped flag therefore means
// at least one such bind in the frame, not that all binds were.
void TavroVulkanDiagnostics::RecordNriPicaPipelineBind(bool boundThroughNri) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !boundThroughNri) return;
    ++f->nri_pica_pipeline_bind_count;
    f->nri_pica_pipeline_wrapped = true;
}

// The layout flag is looked at only when the contract was used, and one owned layout keeps it true
// for the rest of the frame.
void TavroVulkanDiagnostics::RecordNriPicaShaderContract(bool contractUsed, bool descriptorLayoutOwned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !contractUsed) return;
    ++f->nri_pica_shader_contract_count;
    f->nri_pica_descriptor_layout_owned = f->nri_pica_descriptor_layout_owned || descriptorLayoutOwned;
}

// Draws with a pipeline that is not owned are not counted at all, so the share of owned draws has
// to be worked out against another draw counter.
void TavroVulkanDiagnostics::RecordNriPicaOwnedPipeline(bool owned) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !owned) return;
    ++f->nri_pica_owned_pipeline_draw_count;
}

void TavroVulkanDiagnostics::RecordNriPicaBlockingPipelineDraw() {
    if (TavroVulkanFrameDiagnostics* f = Open(); f != nullptr) ++f->nri_pica_blocking_pipeline_draw_count;
}

// Without owned set, the other arguments are ignored, upload bytes included. The descriptor and
// upload flags tell whether any owned draw had them; the upload draw count tells how many did.
void TavroVulkanDiagnostics::RecordNriPicaOwnedDraw(bool owned, bool descriptorsOwned, bool uploadsOwned,
                                                    std::uint64_t uploadBytes) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !owned) return;
    ++f->nri_pica_owned_draw_count;
    f->nri_pica_descriptors_owned = f->nri_pica_descriptors_owned || descriptorsOwned;
    f->nri_pica_uploads_owned = f->nri_pica_uploads_owned || uploadsOwned;
    f->nri_pica_owned_upload_draw_count += uploadsOwned;
    // Bytes are added for every owned draw, even when uploadsOwned is false, so this total is not
    // tied to the upload draw count.
    f->nri_pica_upload_bytes += uploadBytes;
}

// Each call raises exactly one of the two counters, so their sum is the number of calls made while
// a frame was open.
void TavroVulkanDiagnostics::RecordPicaCompositionScheduleDraw(bool matched) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    if (matched) {
        ++f->pica_composition_consumed_draw_count;
    } else {
        ++f->pica_composition_execution_mismatch_count;
    }
}

void TavroVulkanDiagnostics::RecordReactiveWorldDraw() {
    if (TavroVulkanFrameDiagnostics* f = Open()) ++f->reactive_world_draw_count;
}

// Screen content is a subset of the whole-target draws, so its count cannot exceed the count above
// it.
void TavroVulkanDiagnostics::RecordWholeTargetUiDraw(bool screenContent) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->whole_target_ui_draw_count;
    f->screen_content_draw_count += screenContent;
}

// One draw can bring several bar rectangles, or none, so the rectangle total is independent of the
// draw count. Two draws with 2 and 0 rectangles give 2 draws and 2 rectangles.
void TavroVulkanDiagnostics::RecordOwnPictureDraw(std::uint32_t barRectangles) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->own_picture_draw_count;
    f->picture_bar_rect_count += barRectangles;
}

void TavroVulkanDiagnostics::RecordPictureOverlayDraw() {
    if (TavroVulkanFrameDiagnostics* f = Open()) ++f->picture_overlay_draw_count;
}

// Both arguments are used as array indexes, so a value at or above its limit is skipped rather
// than written. They are checked apart, so one out-of-range value does not lose the other's count.
void TavroVulkanDiagnostics::RecordTemporalCorrespondence(std::uint32_t matchReason, std::uint32_t motionProvenance) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    if (matchReason < kTemporalMatchReasons) ++f->temporal_match_reason_draw_counts[matchReason];
    if (motionProvenance < kMotionProvenances) ++f->motion_provenance_draw_counts[motionProvenance];
}

// The four flags are added independently and one draw may set several or none, so the motion
// counts need not add up to the jitter draw count.
void TavroVulkanDiagnostics::RecordTemporalDraw(bool rigid, bool exact, bool deformed, bool repeatedIdentity) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->temporal_jitter_draw_count;
    f->rigid_motion_draw_count += rigid;
    f->exact_motion_draw_count += exact;
    f->deformed_motion_draw_count += deformed;
    f->repeated_identity_motion_draw_count += repeatedIdentity;
}

// Typed guides and applied relief are separate subsets of the guide draws and may overlap.
void TavroVulkanDiagnostics::RecordNormalGuideDraw(bool typed, bool reliefApplied) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->normal_guide_draw_count;
    f->typed_normal_guide_draw_count += typed;
    f->ao_relief_applied_draw_count += reliefApplied;
}

// Counts candidates, with textured ones as a subset. Whether relief was really applied is counted
// by RecordNormalGuideDraw.
void TavroVulkanDiagnostics::RecordAoReliefDraw(bool textured) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->ao_relief_candidate_draw_count;
    f->ao_relief_texture_draw_count += textured;
}

void TavroVulkanDiagnostics::RecordOutlineOcclusionDraw() {
    if (TavroVulkanFrameDiagnostics* f = Open()) ++f->outline_occlusion_draw_count;
}

void TavroVulkanDiagnostics::RecordToonDraw(bool materialToon) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->toon_draw_count;
    f->pica_material_toon_draw_count += materialToon;
}

// The RGB and fallback counts split the total exactly, since each recorded draw takes one branch.
void TavroVulkanDiagnostics::RecordAmbientOcclusionAmbientGuideDraw(bool rgb) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->ambient_occlusion_ambient_guide_draw_count;
    if (rgb) {
        ++f->ambient_occlusion_ambient_rgb_guide_draw_count;
    } else {
        ++f->ambient_occlusion_ambient_fallback_guide_draw_count;
    }
}

// Every recorded draw is a candidate; the flags are counted as passed in, with no check that they
// exclude each other.
void TavroVulkanDiagnostics::RecordReflectionMaterialDraw(bool calibrated, bool profiled, bool noSpecularCombiner,
                                                          bool unsupported) {
    TavroVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) return;
    ++f->reflection_material_candidate_draw_count;
    f->reflection_material_calibrated_draw_count += calibrated;
    f->reflection_material_profiled_draw_count += profiled;
    f->reflection_material_no_specular_tev_draw_count += noSpecularCombiner;
    f->reflection_material_unsupported_draw_count += unsupported;
}

// Keeps a small per-frame table of the textures used, keyed by hash, width, height and mapper
// slot. The same texture bound to two slots therefore takes two entries. The search is linear,
// which the cap on entries keeps short.
void TavroVulkanDiagnostics::RecordReflectionTextureUsage(std::uint64_t textureHash, std::uint16_t width,
                                                          std::uint16_t height, std::uint8_t mapperSlot,
                                                          bool profiled, std::uint32_t ruleId, std::uint8_t profile,
                                                          float reflectivity, float roughness) {
    TavroVulkanFrameDiagnostics* f = Open();
    // A zero hash counts as no texture and makes neither an entry nor an overflow.
    if (f == nullptr || textureHash == 0) return;
    for (TavroReflectionTextureUsageDiagnostics& usage : f->reflection_texture_usages) {
        if (usage.texture_hash != textureHash || usage.width != width || usage.height != height ||
            usage.mapper_slot != mapperSlot) {
            continue;
        }
        ++usage.draw_count;
        usage.profiled_draw_count += profiled;
        // Rule values come only from profiled draws, and the latest one wins. An unprofiled draw
        // raises draw_count but must not wipe the values an earlier draw stored.
        if (profiled) {
            usage.rule_id = ruleId;
            usage.profile = profile;
            usage.reflectivity = reflectivity;
            usage.roughness = roughness;
        }
        return;
    }
    // Checked after the search, so textures already in the table keep counting when it is full.
    // The overflow counter rises per draw, not per distinct texture: one new texture drawn five
    // times adds 5.
    if (f->reflection_texture_usages.size() >= kMaxReflectionTextureUsages) {
        ++f->reflection_texture_usage_overflow_count;
        return;
    }
    // Reserves the full cap on first use, so later entries do not reallocate during the draw path.
    // Frames that record no reflection texture skip the allocation.
    if (f->reflection_texture_usages.capacity() == 0) f->reflection_texture_usages.reserve(kMaxReflectionTextureUsages);
    TavroReflectionTextureUsageDiagnostics usage;
    usage.texture_hash = textureHash;
    usage.width = width;
    usage.height = height;
    usage.mapper_slot = mapperSlot;
    usage.draw_count = 1;
    usage.profiled_draw_count = profiled ? 1 : 0;
    // An unprofiled first use leaves the rule fields at their defaults; a later profiled draw with
    // the same key fills them in above.
    if (profiled) {
        usage.rule_id = ruleId;
        usage.profile = profile;
        usage.reflectivity = reflectivity;
        usage.roughness = roughness;
    }
    f->reflection_texture_usages.push_back(usage);
}

}  // namespace Fast
