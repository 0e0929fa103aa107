// Cost of frame interpolation for a 1,000-draw pair of visual frames with 200 skinned draws (20
// model instances of 10 parts): preparing the pair once per guest frame, and sampling it once per
// host frame; palette sharing, which the first sample between the frames runs, is shown apart.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tavro_native/planning/tavro_pica_visual_draw_identity.h"
#include "tavro_native/planning/tavro_pica_visual_palette_sharing.h"
#include "tavro_native/planning/tavro_pica_visual_transition.h"

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kTopTarget = 0x18300000u;
constexpr std::uint32_t kDraws = 1000;
constexpr std::uint32_t kSkinnedDraws = 200;
constexpr std::uint32_t kPartsPerInstance = 10;
constexpr std::size_t kStride = 16;
constexpr std::size_t kVertices = 36;

std::shared_ptr<const TavroPicaTemporalVertexProgram> SkinnedProgram() {
    auto program = std::make_shared<TavroPicaTemporalVertexProgram>();
    program->standard_program_tag = kTavroStandardProgramTag;
    program->hook_layout.skeleton = {{1, 2, 3, 20, 3, 6, 7, 2}};
    return program;
}

void StoreRigid(std::array<std::array<float, 4>, 96>& f, std::size_t first, double angle, double x) {
    f[first] = {static_cast<float>(std::cos(angle)), static_cast<float>(-std::sin(angle)), 0.0f, static_cast<float>(x)};
    f[first + 1] = {static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle)), 0.0f, 0.0f};
    f[first + 2] = {0.0f, 0.0f, 1.0f, 0.0f};
}

// Draw `index` of a frame at `step`: the first 200 are skinned parts of 20 instances whose transform
// and slots turn with the step; the others move a uniform, every fifth its viewport and every tenth
// a vertex.
TavroPicaVulkanDrawPlan Draw(std::uint32_t index, int step, const std::shared_ptr<const TavroPicaTemporalVertexProgram>& skinned) {
    TavroPicaVulkanDrawPlan plan;
    plan.submission_id = index + 1;
    plan.vertex_shader.key = 1 + index % 7;
    plan.fragment_shader.state_key = 1 + index % 5;
    plan.vertex_count = kVertices;
    plan.draw_state.width = 240;
    plan.draw_state.height = 400;
    plan.draw_state.color_physical_address = kTopTarget;
    plan.draw_state.loaders[0].physical_address = 0x18000000u + 0x400u * index;
    plan.draw_state.loaders[0].stride = kStride;
    plan.draw_state.half_width = 200.0f;
    plan.draw_state.half_height = 120.0f;
    TavroPicaVulkanVertexBinding& vertices = plan.vertex_bindings.emplace_back();
    vertices.stride = kStride;
    vertices.bytes.assign(kStride * kVertices, 0);
    plan.attributes.push_back({0, 0, 3, 3, 0});
    plan.temporal_owner = 1;
    plan.temporal_instance = 1 + index / kPartsPerInstance;
    plan.temporal_part = 1 + index % kPartsPerInstance;
    plan.temporal_lifetime = 1;
    auto& f = plan.vertex_shader.uniforms.float_uniforms;
    for (std::size_t r = 0; r < 12; ++r) f[r] = {1.0f, 0.5f, 0.25f, 1.0f};
    if (index < kSkinnedDraws) {
        plan.vertex_shader.key = 100;
        plan.vertex_shader.temporal_program = skinned;
        plan.attributes.push_back({6, 0, 1, 2, 12});
        for (std::size_t v = 0; v < kVertices; ++v) {
            vertices.bytes[v * kStride + 12] = static_cast<std::uint8_t>((v + index) % 10);
            vertices.bytes[v * kStride + 13] = static_cast<std::uint8_t>((v + index + 3) % 10);
        }
        auto& u = plan.vertex_shader.uniforms;
        u.boolean_mask = (1u << 2) | (1u << 3);
        f[89] = {0.0f, 0.0f, 0.0f, 1.0f};
        f[92] = {0.0f, 0.0f, 0.0f, 2.0f};
        f[93] = {0.0f, 1.0f, 2.0f, 3.0f};
        f[95] = {3.0f, 4.0f, 0.0f, 0.0f};
        const double turn = 0.05 * step;
        StoreRigid(f, 4, turn + 0.01 * plan.temporal_instance, 0.1 * step);
        for (std::size_t k = 0; k < 10; ++k) StoreRigid(f, 20 + 3 * k, turn + 0.1 * k, 0.1 * step + k);
    } else {
        f[3][0] += 0.01f * step;
        if (index % 5 == 0) plan.draw_state.depth_range = -1.0f + 0.01f * step;
        if (index % 10 == 0) vertices.bytes[4] = static_cast<std::uint8_t>(step);
    }
    return plan;
}

TavroPicaVisualFrame Frame(int step) {
    const auto skinned = SkinnedProgram();
    TavroPicaVisualFrame frame;
    frame.frame_id = static_cast<std::uint64_t>(step);
    frame.closing_transfer.input_physical_address = kTopTarget;
    for (std::uint32_t i = 0; i < kDraws; ++i) frame.plans.push_back(Draw(i, step, skinned));
    // A few skinned parts appear only in the current frame and are carried by their instance.
    if (step == 2) {
        for (std::uint32_t i = 0; i < kSkinnedDraws; i += 40) frame.plans[i].temporal_part += 100;
    }
    for (const auto& plan : frame.plans) frame.draw_identities.push_back(ComputeTavroPicaVisualDrawIdentity(plan));
    return frame;
}

void BM_PrepareVisualTransition(benchmark::State& state) {
    const TavroPicaVisualFrame previous = Frame(1);
    const TavroPicaVisualFrame current = Frame(2);
    TavroPicaPreparedVisualTransition transition;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transition.Prepare(previous, current, nullptr));
    }
    state.counters["matched"] = static_cast<double>(transition.Stats().matched_draws);
    state.counters["changed"] = static_cast<double>(transition.Stats().changed_continuous_draws);
}
BENCHMARK(BM_PrepareVisualTransition)->Unit(benchmark::kMicrosecond);

// One host frame: the view sample the presentation executes.
void BM_SampleVisualTransition(benchmark::State& state) {
    const TavroPicaVisualFrame previous = Frame(1);
    const TavroPicaVisualFrame current = Frame(2);
    TavroPicaPreparedVisualTransition transition;
    transition.Prepare(previous, current, nullptr);
    TavroPicaVisualFrameViewSample sample;
    float alpha = 0.25f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transition.Sample(previous, current, alpha, sample, nullptr));
        alpha = alpha == 0.25f ? 0.75f : 0.25f;
    }
    state.counters["interpolated"] = static_cast<double>(sample.interpolated_draws);
}
BENCHMARK(BM_SampleVisualTransition)->Unit(benchmark::kMicrosecond);

// A new guest frame: the pair prepared and its first sample, which also shares the palette motions.
void BM_PrepareAndFirstSample(benchmark::State& state) {
    const TavroPicaVisualFrame previous = Frame(1);
    const TavroPicaVisualFrame current = Frame(2);
    TavroPicaPreparedVisualTransition transition;
    TavroPicaVisualFrameViewSample sample;
    for (auto _ : state) {
        transition.Prepare(previous, current, nullptr);
        benchmark::DoNotOptimize(transition.Sample(previous, current, 0.5f, sample, nullptr));
    }
}
BENCHMARK(BM_PrepareAndFirstSample)->Unit(benchmark::kMicrosecond);

// Palette sharing alone: made once per prepared pair, since it does not depend on the fraction.
void BM_ShareVisualPaletteMotions(benchmark::State& state) {
    const TavroPicaVisualFrame previous = Frame(1);
    const TavroPicaVisualFrame current = Frame(2);
    const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
    std::size_t carried = 0;
    for (auto _ : state) {
        const std::vector<VisualFactoredPalette> palettes = ShareVisualPaletteMotions(previous, current, matching.matches);
        benchmark::DoNotOptimize(palettes.data());
        carried = 0;
        for (const VisualFactoredPalette& palette : palettes) carried += palette.carried_uniforms.has_value();
    }
    state.counters["carried"] = static_cast<double>(carried);
}
BENCHMARK(BM_ShareVisualPaletteMotions)->Unit(benchmark::kMicrosecond);

}  // namespace
