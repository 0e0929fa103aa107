#include "tavro_native/planning/tavro_pica_visual_transition.h"

#include <chrono>
#include <cstddef>
#include <ratio>

#include "tavro_native/planning/tavro_pica_visual_light_interpolation.h"
#include "tavro_native/planning/tavro_pica_visual_palette_sharing.h"
#include "tavro_native/planning/tavro_pica_visual_uniform_interpolation.h"
#include "tavro_native/planning/tavro_pica_visual_vertex_interpolation.h"

namespace TavroNativeGame {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t Ticks(Clock::time_point from, Clock::time_point to) { return (to - from).count(); }

const TavroPicaVisualTransitionStats kUnavailable{};

void SampleMatchedDraw(const TavroPicaVulkanDrawPlan& p, const TavroPicaVulkanDrawPlan& c, float alpha,
                       const VisualDrawDeltaFlags& flags, const VisualFactoredPalette* palette,
                       VisualSceneLightInterpolation& scene, TavroPicaVisualDrawView& view,
                       TavroPicaVisualFrameViewSample& out) {
    bool factored = false;
    if (flags.vertex_uniforms) {
        view.vertex_uniforms = c.vertex_shader.uniforms;
        factored = InterpolateVisualVertexUniforms(p, c, alpha, *view.vertex_uniforms, palette);
    }
    if (flags.light_binding) {
        view.light_binding.emplace();
        InterpolateVisualLightBinding(p.light_binding, c.light_binding, alpha, *view.light_binding, scene, factored);
    }
    if (flags.fragment_uniforms) {
        view.fragment_uniforms = c.fragment_shader.uniform_state;
        InterpolateVisualFragmentUniforms(p, c, alpha, *view.fragment_uniforms);
    }
    if (flags.viewport) {
        view.viewport.emplace();
        InterpolateVisualViewport(p, c, alpha, *view.viewport);
    }
    if (flags.blend_constant) {
        view.blend_constant.emplace();
        InterpolateVisualBlendConstant(p, c, alpha, *view.blend_constant);
    }
    if (flags.per_instance_vertex_values || flags.per_vertex_values) {
        view.vertex_bindings = c.vertex_bindings;
        if (flags.per_instance_vertex_values) {
            InterpolateVertexValues(p, c, alpha, TavroPicaVertexInputRate::PerInstance, *view.vertex_bindings);
        }
        if (flags.per_vertex_values) {
            InterpolateVertexValues(p, c, alpha, TavroPicaVertexInputRate::PerVertex, *view.vertex_bindings);
        }
    }
    out.interpolated_draws += flags.changed;
    out.interpolated_per_instance_vertex_draws += flags.per_instance_vertex_values;
    out.interpolated_per_vertex_draws += flags.per_vertex_values;
}

// The view sampler with the palettes of the pair given: none outside 0 < alpha < 1.
bool SampleView(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current, float alpha,
                const VisualDrawMatching& matching, TavroPicaVisualFrameViewSample& out,
                const std::vector<VisualDrawDeltaFlags>& flags, const std::vector<VisualFactoredPalette>* palettes);

}  // namespace

double TavroPicaVisualInterpolationSeconds(std::int64_t ticks) {
    return std::chrono::duration<double>(Clock::duration(ticks)).count();
}

struct TavroPicaPreparedVisualTransition::PreparedState {
    VisualDrawMatching matching;
    std::vector<VisualDrawDeltaFlags> delta_flags;
    TavroPicaVisualTransitionStats stats;
    std::uint64_t previous_frame_id = 0;
    std::uint64_t current_frame_id = 0;
    std::uint64_t previous_draw_count = 0;
    std::uint64_t current_draw_count = 0;
    bool ready = false;
    // Palette sharing does not depend on the fraction: made by the first sample between the frames
    // and kept for the pair.
    mutable std::vector<VisualFactoredPalette> palettes;
    mutable bool palettes_shared = false;

    void Clear() {
        matching = VisualDrawMatching{};
        delta_flags.clear();
        stats = TavroPicaVisualTransitionStats{};
        previous_frame_id = current_frame_id = 0;
        previous_draw_count = current_draw_count = 0;
        ready = false;
        palettes.clear();
        palettes_shared = false;
    }
};

TavroPicaPreparedVisualTransition::TavroPicaPreparedVisualTransition() : state_(std::make_unique<PreparedState>()) {}
TavroPicaPreparedVisualTransition::~TavroPicaPreparedVisualTransition() = default;
TavroPicaPreparedVisualTransition::TavroPicaPreparedVisualTransition(TavroPicaPreparedVisualTransition&&) noexcept =
    default;
TavroPicaPreparedVisualTransition& TavroPicaPreparedVisualTransition::operator=(
    TavroPicaPreparedVisualTransition&&) noexcept = default;

bool TavroPicaPreparedVisualTransition::Prepare(const TavroPicaVisualFrame& previous,
                                                const TavroPicaVisualFrame& current,
                                                TavroPicaVisualInterpolationTiming* timing) {
    if (!state_) state_ = std::make_unique<PreparedState>();
    PreparedState& state = *state_;
    state.Clear();
    const Clock::time_point t0 = Clock::now();
    state.matching = BuildVisualDrawMatching(previous, current);
    const Clock::time_point t1 = Clock::now();
    state.stats = AnalyzeVisualTransitionWithMatching(previous, current, state.matching, &state.delta_flags);
    const Clock::time_point t2 = Clock::now();
    if (timing) {
        timing->matching_duration += Ticks(t0, t1);
        timing->analysis_duration += Ticks(t1, t2);
    }
    state.previous_frame_id = previous.frame_id;
    state.current_frame_id = current.frame_id;
    state.previous_draw_count = previous.plans.size();
    state.current_draw_count = current.plans.size();
    state.ready = !current.plans.empty();
    return state.ready;
}

bool TavroPicaPreparedVisualTransition::Ready() const { return state_ && state_->ready; }

bool TavroPicaPreparedVisualTransition::Sample(const TavroPicaVisualFrame& previous,
                                               const TavroPicaVisualFrame& current, float alpha,
                                               TavroPicaVisualFrameViewSample& out,
                                               TavroPicaVisualInterpolationTiming* timing) const {
    if (!Ready()) return false;
    const PreparedState& state = *state_;
    if (previous.frame_id != state.previous_frame_id || current.frame_id != state.current_frame_id ||
        previous.plans.size() != state.previous_draw_count || current.plans.size() != state.current_draw_count) {
        return false;
    }
    const Clock::time_point t0 = Clock::now();
    const std::vector<VisualFactoredPalette>* palettes = nullptr;
    if (alpha > 0.0f && alpha < 1.0f) {
        if (!state.palettes_shared) {
            state.palettes = ShareVisualPaletteMotions(previous, current, state.matching.matches);
            state.palettes_shared = true;
        }
        palettes = &state.palettes;
    }
    const bool sampled = SampleView(previous, current, alpha, state.matching, out, state.delta_flags, palettes);
    if (timing) timing->sampling_duration += Ticks(t0, Clock::now());
    return sampled;
}

const TavroPicaVisualTransitionStats& TavroPicaPreparedVisualTransition::Stats() const {
    return state_ ? state_->stats : kUnavailable;
}

void TavroPicaPreparedVisualTransition::Reset() {
    if (state_) state_->Clear();
}

bool SampleVisualFrameViewWithMatching(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current,
                                       float alpha, const VisualDrawMatching& matching,
                                       TavroPicaVisualFrameViewSample& out,
                                       const std::vector<VisualDrawDeltaFlags>& flags) {
    if (!(alpha > 0.0f && alpha < 1.0f)) return SampleView(previous, current, alpha, matching, out, flags, nullptr);
    const std::vector<VisualFactoredPalette> palettes = ShareVisualPaletteMotions(previous, current, matching.matches);
    return SampleView(previous, current, alpha, matching, out, flags, &palettes);
}

namespace {

bool SampleView(const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current, float alpha,
                const VisualDrawMatching& matching, TavroPicaVisualFrameViewSample& out,
                const std::vector<VisualDrawDeltaFlags>& flags, const std::vector<VisualFactoredPalette>* palettes) {
    out.closing_transfer = current.closing_transfer;
    out.fills = current.fills;
    out.transfers = current.transfers;
    out.ZeroCounters();
    out.strict_unique_matched_draws = matching.strict_unique_matched_draws;
    out.strict_ordinal_matched_draws = matching.strict_ordinal_matched_draws;
    out.structural_ordinal_matched_draws = matching.structural_ordinal_matched_draws;
    out.pipeline_ordinal_matched_draws = matching.pipeline_ordinal_matched_draws;
    out.matched_draws = out.strict_unique_matched_draws + out.strict_ordinal_matched_draws +
                        out.structural_ordinal_matched_draws + out.pipeline_ordinal_matched_draws;

    const std::size_t draws = current.plans.size();
    out.draws.resize(draws);
    if (palettes && palettes->size() != draws) palettes = nullptr;
    VisualSceneLightInterpolation scene;

    for (std::size_t i = 0; i < draws; ++i) {
        const TavroPicaVulkanDrawPlan& c = current.plans[i];
        TavroPicaVisualDrawView& view = out.draws[i];
        view.plan = &c;
        view.vertex_uniforms.reset();
        view.fragment_uniforms.reset();
        view.viewport.reset();
        view.blend_constant.reset();
        view.light_binding.reset();
        view.vertex_bindings.reset();
        const VisualFactoredPalette* palette = palettes ? &(*palettes)[i] : nullptr;

        const std::optional<VisualDrawMatch>* match = i < matching.matches.size() ? &matching.matches[i] : nullptr;
        if (match && *match && (*match)->previous_draw < previous.plans.size()) {
            const VisualDrawDeltaFlags none{};
            SampleMatchedDraw(previous.plans[(*match)->previous_draw], c, alpha, i < flags.size() ? flags[i] : none,
                              palette, scene, view, out);
        } else if (palette && palette->carried_uniforms) {
            view.vertex_uniforms = c.vertex_shader.uniforms;
            if (InterpolateCarriedVisualDraw(c, *palette, alpha, *view.vertex_uniforms)) {
                ++out.interpolated_draws;
            } else {
                view.vertex_uniforms.reset();
            }
        }
    }
    return draws != 0;
}

}  // namespace

bool AnalyzeAndSampleTavroPicaVisualFrameView(const TavroPicaVisualFrame& previous,
                                              const TavroPicaVisualFrame& current, float alpha,
                                              TavroPicaVisualTransitionStats& stats,
                                              TavroPicaVisualFrameViewSample& out,
                                              TavroPicaVisualInterpolationTiming* timing) {
    const Clock::time_point t0 = Clock::now();
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    const Clock::time_point t1 = Clock::now();
    std::vector<VisualDrawDeltaFlags> flags;
    stats = AnalyzeVisualTransitionWithMatching(previous, current, matching, &flags);
    const Clock::time_point t2 = Clock::now();
    const bool sampled = SampleVisualFrameViewWithMatching(previous, current, alpha, matching, out, flags);
    if (timing) {
        timing->matching_duration += Ticks(t0, t1);
        timing->analysis_duration += Ticks(t1, t2);
        timing->sampling_duration += Ticks(t2, Clock::now());
    }
    return sampled;
}

}  // namespace TavroNativeGame
