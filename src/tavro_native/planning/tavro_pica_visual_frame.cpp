/*
 * Turns a closed frame into a sample that can be executed, and gathers the texture copy references
 * of its draws. ViewTavroPicaVisualFrame first narrows the spans of plans, fills and transfers,
 * then resets the counters and points one draw view at each remaining plan. The views start
 * without overrides; once some are set, Overrides() exposes them as pointers. Plans, fills and
 * transfers are viewed in place, while the closing transfer is copied.
 */
#include "tavro_native/planning/tavro_pica_visual_frame.h"

#include <algorithm>

namespace TavroNativeGame {

namespace {

// Null stands for "no override". The pointer leads into the optional itself, so it must not be
// called on a temporary.
template <typename T>
const T* Engaged(const std::optional<T>& value) {
    return value ? &*value : nullptr;
}

// Points the sample's draw views at `plans`, reusing the views it already holds.
void ViewPlans(std::span<const TavroPicaVulkanDrawPlan> plans, TavroPicaVisualFrameViewSample& out) {
    // Resizing keeps the existing views, so their old overrides have to be reset one by one below;
    // otherwise they would be applied to a different plan.
    out.draws.resize(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        TavroPicaVisualDrawView& view = out.draws[i];
        view.plan = &plans[i];
        view.vertex_uniforms.reset();
        view.fragment_uniforms.reset();
        view.viewport.reset();
        view.blend_constant.reset();
        view.light_binding.reset();
        view.vertex_bindings.reset();
    }
}

}  // namespace

TavroPicaVulkanDrawOverrides TavroPicaVisualDrawView::Overrides() const {
    // The values are matched by position, so this order must follow the fields of
    // TavroPicaVulkanDrawOverrides.
    return {Engaged(vertex_uniforms), Engaged(fragment_uniforms), Engaged(light_binding),
            Engaged(viewport),        Engaged(blend_constant),    Engaged(vertex_bindings)};
}

void TavroPicaVisualFrameViewSample::ZeroCounters() {
    matched_draws = 0;
    strict_unique_matched_draws = 0;
    strict_ordinal_matched_draws = 0;
    structural_ordinal_matched_draws = 0;
    pipeline_ordinal_matched_draws = 0;
    interpolated_draws = 0;
    interpolated_per_instance_vertex_draws = 0;
    interpolated_per_vertex_draws = 0;
}

bool ViewTavroPicaVisualFrame(const TavroPicaVisualFrame& frame, TavroPicaVisualFrameViewSample& out,
                              bool skip_executed) {
    std::span<const TavroPicaVulkanDrawPlan> plans = frame.plans;
    std::span<const TavroPicaMemoryFillSubmission> fills = frame.fills;
    std::span<const TavroPicaDisplayTransferSubmission> transfers = frame.transfers;
    if (skip_executed && frame.completed_raw_copy_after_draw) {
        const std::uint64_t executed = *frame.completed_raw_copy_after_draw;
        // Relies on rising submission ids: with ids 4, 5, 6, 7 and 5 executed, the view starts at
        // 6. If no id is greater, the search ends at the end and the span becomes empty.
        const auto first_plan = std::ranges::find_if(
            plans, [executed](const TavroPicaVulkanDrawPlan& plan) { return plan.submission_id > executed; });
        plans = plans.subspan(static_cast<std::size_t>(first_plan - plans.begin()));
        const auto first_fill = std::ranges::find_if(fills, [executed](const TavroPicaMemoryFillSubmission& fill) {
            // A fill that precedes draw 5 is done once draw 5 is; one that precedes draw 6 is
            // kept.
            return fill.before_draw_submission_id > executed;
        });
        fills = fills.subspan(static_cast<std::size_t>(first_fill - fills.begin()));
        // The count is capped at the size because subspan must not start past the end.
        transfers = transfers.subspan(
            static_cast<std::size_t>(std::min<std::uint64_t>(transfers.size(), frame.completed_raw_copy_transfers)));
    }
    out.closing_transfer = frame.closing_transfer;
    out.fills = fills;
    out.transfers = transfers;
    out.ZeroCounters();
    ViewPlans(plans, out);
    return !frame.plans.empty();
}

void CollectTavroPicaPlanCopyReferences(const TavroPicaVulkanDrawPlan& plan,
                                        std::vector<Fast::Renderer3ds::PicaTextureCopyReference>& out) {
    for (const TavroPicaVulkanTextureBinding& binding : plan.texture_bindings) {
        out.insert(out.end(), binding.copy_references.begin(), binding.copy_references.end());
    }
}

// References shared by several draws are appended once per use, without removing duplicates.
void CollectTavroPicaFrameCopyReferences(const TavroPicaVisualFrame& frame,
                                         std::vector<Fast::Renderer3ds::PicaTextureCopyReference>& out) {
    for (const TavroPicaVulkanDrawPlan& plan : frame.plans) CollectTavroPicaPlanCopyReferences(plan, out);
}

}  // namespace TavroNativeGame
