// µs per display effect plan (the all-zero input: one compilation; the resolved-scene projection
// example: two compilations), ns per barrier plan of a display pass, and µs for the whole display
// planning of one transfer: the plan, the resource table with its read sets and the up to 13 barrier plans.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fast/tavro/effects/display/display_effect_plan.h"
#include "fast/tavro/effects/display/display_effect_resource_table.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"

namespace {

using namespace Fast::Tavro;

// A resolved scene on the window with ambient occlusion, Hi-Z reflections, the toon outline and FSR.
DisplayEffectPlanInput ProjectionExample() {
    // Fields not set here keep their defaults. LargestGraph starts from this input too, so a
    // change here also moves the two benchmarks that use it.
    DisplayEffectPlanInput input;
    input.scene_image = 1;
    input.camera_present = 1;
    input.camera_view_valid = 1;
    input.scene_fully_resolved = 1;
    input.ambient_occlusion_mode = AmbientOcclusionMode::GTAO;
    input.reflection_mode = ReflectionMode::HiZ;
    input.toon_mode = ToonMode::PostProcessPreview;
    input.toon_outline = 1;
    input.antialiasing_mode = AntiAliasingMode::Upscaler;
    input.upscaler_provider = UpscalerProvider::FSR;
    input.upscaler_available = 1;
    input.scene_target_color_available = 1;
    return input;
}

// Everything a window transfer can run at once, without projection: the most display passes.
DisplayEffectPlanInput LargestGraph() {
    DisplayEffectPlanInput input = ProjectionExample();
    // Clearing this flag is what takes the input off the projection path; the lines after it then
    // add passes or swap modes.
    input.scene_fully_resolved = 0;
    input.global_illumination_available = 1;
    input.global_illumination_specular = 1;
    // Asks for TAA while the upscaler chosen in ProjectionExample stays selected.
    input.force_taa = 1;
    // Replaces the GTAO mode copied from ProjectionExample, so this must come after the copy.
    input.ambient_occlusion_mode = AmbientOcclusionMode::MXAO;
    input.mxao_temporal = 1;
    return input;
}

// The passes the transfer benchmark makes barrier plans for. The list is only a set of candidates:
// the loop drops those the plan has not enabled, and an enabled pass missing from it would not be
// counted or timed.
constexpr DisplayEffectPass kBarrierPlannedPasses[] = {
    DisplayEffectPass::Motion,      DisplayEffectPass::AmbientOcclusion, DisplayEffectPass::HiZ,
    DisplayEffectPass::WorkingColor, DisplayEffectPass::Reflections,     DisplayEffectPass::Composite,
    DisplayEffectPass::GlobalIllumination, DisplayEffectPass::TAA,       DisplayEffectPass::TemporalUpscaler,
    DisplayEffectPass::NIS,         DisplayEffectPass::SMAA,             DisplayEffectPass::Scanout,
    DisplayEffectPass::SceneComposition};

void BM_BuildDisplayEffectPlanAllZero(benchmark::State& state) {
    const DisplayEffectPlanInput input;
    for (auto _ : state) {
        // The result is a fresh object in each iteration, so its destruction is timed along with
        // the planning.
        auto plan = BuildDisplayEffectPlan(input);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_BuildDisplayEffectPlanAllZero)->Unit(benchmark::kMicrosecond);

void BM_BuildDisplayEffectPlanProjectionExample(benchmark::State& state) {
    const DisplayEffectPlanInput input = ProjectionExample();
    for (auto _ : state) {
        auto plan = BuildDisplayEffectPlan(input);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_BuildDisplayEffectPlanProjectionExample)->Unit(benchmark::kMicrosecond);

void BM_BuildEffectPassBarrierPlan(benchmark::State& state) {
    // The graph is built once outside the loop, leaving only the barrier plan of a single pass,
    // Composite, to be timed. The largest graph is used so that the pass is looked up among many
    // others.
    const auto plan = BuildDisplayEffectPlan(LargestGraph());
    const auto name = DisplayEffectPassName(DisplayEffectPass::Composite);
    for (auto _ : state) {
        auto barrier_plan = BuildEffectPassBarrierPlan(plan.graph, name);
        benchmark::DoNotOptimize(barrier_plan);
    }
}
BENCHMARK(BM_BuildEffectPassBarrierPlan)->Unit(benchmark::kNanosecond);

void BM_DisplayPlanningOfOneTransfer(benchmark::State& state) {
    const DisplayEffectPlanInput input = LargestGraph();
    std::uint64_t passes = 0;
    for (auto _ : state) {
        // The plan and the table are rebuilt in each iteration, because their construction belongs
        // to the cost being measured.
        const auto plan = BuildDisplayEffectPlan(input);
        DisplayEffectResourceTable table;
        // The counter is eight bits wide, so kEffectResourceCount must stay at or below 255; at
        // 256 the value would wrap to 0 and the loop would not end.
        for (std::uint8_t value = 0; value < kEffectResourceCount; ++value) {
            const auto resource = static_cast<EffectResource>(value);
            // Colour resources are bound as linear, the rest with the value-initialised encoding.
            const auto encoding = IsEffectColorResource(resource) ? SceneColorEncoding::Linear : SceneColorEncoding{};
            // The two made-up ids are nonzero and distinct for each resource: value 3 gets 0x103
            // and 0x203. The eight-bit counter keeps the two ranges from meeting.
            table.BindImage(resource, 0x100 + value, 0x200 + value, 400, 240, 37, 1, encoding);
        }
        // Reset in each iteration, so the counter reports the passes of one transfer and not a
        // total that grows with the iteration count.
        passes = 0;
        for (const auto pass : kBarrierPlannedPasses) {
            if (!plan.Enabled(pass)) {
                continue;
            }
            ++passes;
            // Both steps work from the same plan: the read set from the pass's bindings, the
            // barriers from the graph and the pass name.
            auto reads = table.ResolveReads(plan.Bindings(pass));
            auto barrier_plan = BuildEffectPassBarrierPlan(plan.graph, DisplayEffectPassName(pass));
            benchmark::DoNotOptimize(reads);
            benchmark::DoNotOptimize(barrier_plan);
        }
    }
    state.counters["passes"] = static_cast<double>(passes);
}
BENCHMARK(BM_DisplayPlanningOfOneTransfer)->Unit(benchmark::kMicrosecond);

}  // namespace
