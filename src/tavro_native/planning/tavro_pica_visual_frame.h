#pragma once

// A closed guest frame, the view samples the presentation scheduler executes, and the collectors of
// the texture copies a frame's draws read.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/records/pica_texture_copy_reference.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_overrides.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

// One guest frame, from the work after the previous frame up to the display transfer that shows it.
struct TavroPicaVisualFrame {
    std::uint64_t frame_id = 0;
    TavroPicaDisplayTransferSubmission closing_transfer;
    std::vector<TavroPicaVulkanDrawPlan> plans;  // submission order
    std::vector<std::uint64_t> draw_identities;  // one visual identity per plan
    std::vector<TavroPicaMemoryFillSubmission> fills;
    std::vector<TavroPicaDisplayTransferSubmission> transfers;  // normally ending with the closing one
    // What a dependency flush already executed when the frame closed: the plans and fills up to this
    // draw and the first `completed_raw_copy_transfers` transfers.
    std::optional<std::uint64_t> completed_raw_copy_after_draw;
    std::uint64_t completed_raw_copy_transfers = 0;
};

// One draw of a sample: a plan of the frame, and the values that replace the plan's own.
struct TavroPicaVisualDrawView {
    const TavroPicaVulkanDrawPlan* plan = nullptr;
    std::optional<TavroPicaVertexUniformState> vertex_uniforms;
    std::optional<TavroPicaFragmentUniformState> fragment_uniforms;
    std::optional<TavroPicaViewportState> viewport;
    std::optional<std::array<float, 4>> blend_constant;
    std::optional<Fast::Renderer3ds::PicaNativeLightBinding> light_binding;
    std::optional<std::vector<TavroPicaVulkanVertexBinding>> vertex_bindings;

    // Pointers to the engaged overrides; valid while this view lives unchanged.
    TavroPicaVulkanDrawOverrides Overrides() const;
};

// What the scheduler executes. It owns its draw views but points into the frame (or the pending
// work) it was taken from, which must stay alive and unchanged while the sample is used.
struct TavroPicaVisualFrameViewSample {
    TavroPicaDisplayTransferSubmission closing_transfer;
    std::vector<TavroPicaVisualDrawView> draws;
    std::span<const TavroPicaMemoryFillSubmission> fills;
    std::span<const TavroPicaDisplayTransferSubmission> transfers;
    std::uint64_t matched_draws = 0;
    std::uint64_t strict_unique_matched_draws = 0;
    std::uint64_t strict_ordinal_matched_draws = 0;
    std::uint64_t structural_ordinal_matched_draws = 0;
    std::uint64_t pipeline_ordinal_matched_draws = 0;
    std::uint64_t interpolated_draws = 0;
    std::uint64_t interpolated_per_instance_vertex_draws = 0;
    std::uint64_t interpolated_per_vertex_draws = 0;

    void ZeroCounters();
};

// Fills `out` with the frame's plans without overrides. With `skip_executed` it leaves out what a
// dependency flush already executed. True when the frame has a plan, even if every plan was left out.
bool ViewTavroPicaVisualFrame(const TavroPicaVisualFrame& frame, TavroPicaVisualFrameViewSample& out,
                              bool skip_executed);

// Append every copy reference of the plan's (or every plan's) textures, in order; `out` is not cleared.
void CollectTavroPicaPlanCopyReferences(const TavroPicaVulkanDrawPlan& plan,
                                        std::vector<Fast::Renderer3ds::PicaTextureCopyReference>& out);
void CollectTavroPicaFrameCopyReferences(const TavroPicaVisualFrame& frame,
                                         std::vector<Fast::Renderer3ds::PicaTextureCopyReference>& out);

}  // namespace TavroNativeGame
