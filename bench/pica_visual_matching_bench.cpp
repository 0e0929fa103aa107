// Cost of matching and analysing one pair of visual frames: near-identical frames (the usual step,
// settled by the identity passes) and a frame whose draws share only their pipeline identity (the
// worst case: one alignment over every pair of draws).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tavro_native/planning/tavro_pica_visual_draw_identity.h"
#include "tavro_native/planning/tavro_pica_visual_draw_matching.h"
#include "tavro_native/planning/tavro_pica_visual_transition_analysis.h"

namespace {

using namespace TavroNativeGame;

// Serves both as the colour address of the draws and as the input of the frame's closing transfer,
// so the two must stay equal for the draws to belong to the transferred picture.
constexpr std::uint32_t kTopTarget = 0x18300000u;

// Builds a plan from the index alone, so two calls with one index give equal plans and any
// difference between frames comes from the caller's edits. The keys repeat every 35 draws (index
// 36 has the keys of index 1), while the loader address differs for each index.
TavroPicaVulkanDrawPlan Draw(std::uint32_t index) {
    TavroPicaVulkanDrawPlan plan;
    plan.vertex_shader.key = 1 + index % 7;
    plan.fragment_shader.state_key = 1 + index % 5;
    plan.indexed = true;
    plan.indices_are_16_bit = true;
    plan.vertex_count = 36;
    plan.index_bytes.resize(72);
    // The 72 bytes hold 36 little-endian 16-bit indices, 0 to 35; resize has zeroed the high
    // bytes, so writing the low ones is enough.
    for (std::size_t i = 0; i < plan.index_bytes.size(); i += 2) plan.index_bytes[i] = static_cast<std::uint8_t>(i / 2);
    plan.draw_state.width = 240;
    plan.draw_state.height = 400;
    plan.draw_state.color_physical_address = kTopTarget;
    plan.draw_state.loaders[0].physical_address = 0x18000000u + 0x400u * index;
    plan.draw_state.loaders[0].stride = 24;
    TavroPicaVulkanVertexBinding& vertices = plan.vertex_bindings.emplace_back();
    vertices.stride = 24;
    vertices.bytes.assign(24 * 36, static_cast<std::uint8_t>(index));
    plan.attributes.push_back({0, 0, 3, 3, 0});
    plan.attributes.push_back({1, 0, 3, 3, 12});
    // Every fourth draw carries a temporal identity; adding 1 keeps the instance of draw 0 apart
    // from zero.
    if (index % 4 == 0) {
        plan.temporal_instance = 1 + index;
        plan.temporal_part = 1;
        plan.temporal_lifetime = 1;
    }
    for (std::size_t r = 0; r < 12; ++r) plan.vertex_shader.uniforms.float_uniforms[r] = {1.0f, 0.5f, 0.25f, 1.0f};
    return plan;
}

TavroPicaVisualFrame Frame(std::vector<TavroPicaVulkanDrawPlan> plans, std::uint64_t id) {
    TavroPicaVisualFrame frame;
    frame.frame_id = id;
    frame.closing_transfer.input_physical_address = kTopTarget;
    frame.plans = std::move(plans);
    // Read from frame.plans, since the parameter has been moved from; identity i belongs to plan
    // i.
    for (const auto& plan : frame.plans) frame.draw_identities.push_back(ComputeTavroPicaVisualDrawIdentity(plan));
    return frame;
}

// Times matching and analysis together. The matched count comes from a separate analysis after the
// loop, so the counter costs no measured time.
void Run(benchmark::State& state, const TavroPicaVisualFrame& previous, const TavroPicaVisualFrame& current) {
    std::vector<VisualDrawDeltaFlags> flags;
    for (auto _ : state) {
        const VisualDrawMatching matching = BuildVisualDrawMatching(previous, current);
        const TavroPicaVisualTransitionStats stats =
            AnalyzeVisualTransitionWithMatching(previous, current, matching, &flags);
        benchmark::DoNotOptimize(stats.matched_draws);
    }
    const TavroPicaVisualTransitionStats stats = AnalyzeTavroPicaVisualTransition(previous, current);
    state.counters["matched"] = static_cast<double>(stats.matched_draws);
}

// Every draw moved a little and every tenth changed a vertex.
void BM_MatchNearIdenticalFrames(benchmark::State& state) {
    const auto draws = static_cast<std::uint32_t>(state.range(0));
    std::vector<TavroPicaVulkanDrawPlan> previous;
    std::vector<TavroPicaVulkanDrawPlan> current;
    for (std::uint32_t i = 0; i < draws; ++i) {
        previous.push_back(Draw(i));
        current.push_back(Draw(i));
        current.back().vertex_shader.uniforms.float_uniforms[3][0] += 0.01f;
        // Flips one bit of a vertex byte in draws 0, 10, 20 and so on, 50 of 500. Edits must come
        // before Frame, which computes the identities.
        if (i % 10 == 0) current.back().vertex_bindings[0].bytes[5] ^= 1;
    }
    Run(state, Frame(std::move(previous), 1), Frame(std::move(current), 2));
}
BENCHMARK(BM_MatchNearIdenticalFrames)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Draws with one pipeline but each its own base vertex: nothing but the pipeline alignment pairs them.
void BM_MatchSharedPipelineOnly(benchmark::State& state) {
    const auto draws = static_cast<std::uint32_t>(state.range(0));
    std::vector<TavroPicaVulkanDrawPlan> previous;
    std::vector<TavroPicaVulkanDrawPlan> current;
    for (std::uint32_t i = 0; i < draws; ++i) {
        for (auto* frame : {&previous, &current}) {
            TavroPicaVulkanDrawPlan plan = Draw(0);
            // Draw(0) sets an instance, because 0 % 4 is 0; it is cleared so that the draws do not
            // all share one.
            plan.temporal_instance = 0;
            // The ranges never meet: with 1000 draws the previous frame uses 0 to 999 and the
            // current one 1000 to 1999.
            plan.base_vertex = static_cast<std::int32_t>(frame == &previous ? i : draws + i);
            plan.vertex_shader.uniforms.float_uniforms[3][0] = 0.001f * static_cast<float>(i);
            frame->push_back(std::move(plan));
        }
    }
    Run(state, Frame(std::move(previous), 1), Frame(std::move(current), 2));
}
BENCHMARK(BM_MatchSharedPipelineOnly)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
